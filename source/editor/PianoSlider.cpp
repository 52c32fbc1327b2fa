/*
 * Adds typed entry to a slider. A right click opens a call-out box whose field copies each edit
 * into textValue, and applyTypedValue() turns that text into a value when the field is confirmed
 * or loses focus. The box lives on its own and may close before or after the slider, so both sides
 * hold safe pointers to each other.
 */
#include "PianoSlider.h"

#include "EditorColours.h"

PianoSlider::~PianoSlider()
{
    // The pointer is null if the box has already closed, and deleting null does nothing.
    delete valueBox.getComponent();
}

void PianoSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (isEnabled())
            showValueEditor (e);
        // A right click ends here even when the slider is disabled, so it never starts a drag.
        return;
    }

    juce::Slider::mouseDown (e);

    if (auto* parent = getParentComponent())
        parent->resized();
}

void PianoSlider::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (auto* parent = getParentComponent())
        parent->modifierKeysChanged (modifiers);
}

void PianoSlider::applyTypedValue()
{
    const auto text = textValue.toString();
    if (text.isEmpty() || ! valueFromTextFunction)
        return;

    const auto value = valueFromTextFunction (text);
    if (std::isfinite (value))
        setValue (value, juce::sendNotificationAsync);
}

double PianoSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    return std::isfinite (attemptedValue) ? juce::Slider::snapValue (attemptedValue, dragMode) : getValue();
}

void PianoSlider::showValueEditor (const juce::MouseEvent& e)
{
    auto editor = std::make_unique<ValueTextEditor> (textValue);
    auto* field = editor.get();
    const juce::Component::SafePointer<PianoSlider> self (this);

    // The field may outlive the slider, so each callback checks self first. The raw field pointer
    // is fine because the field owns these callbacks.
    field->onTextChange = [self, field] { if (self != nullptr) self->textValue = field->getText(); };

    const auto applyAndClose = [self, field]
    {
        if (self != nullptr)
            self->applyTypedValue();
        if (auto* box = field->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    field->onReturnKey = applyAndClose;
    // Escape applies the text just as Return does; it does not cancel.
    field->onEscapeKey = applyAndClose;
    field->onFocusLost = [self] { if (self != nullptr) self->applyTypedValue(); };

    field->setFont (field->getFont().withHeight (18.0f));
    field->setBorder ({ 0, 0, 0, 0 });
    field->setJustification (juce::Justification::centred);
    field->setSize (80, 30);
    field->setLookAndFeel (&getLookAndFeel());

    const bool dark = (bool) getProperties().getWithDefault ("isDark", false);
    field->getProperties().set ("isDark", dark);
    field->setColour (juce::TextEditor::textColourId, dark ? darkColour : lightColour);
    field->setColour (juce::CaretComponent::caretColourId, dark ? darkColour : lightColour);

    const auto screen = getScreenBounds();
    // A 10-pixel-wide target centred on the slider: at screen x 200 and width 110 it starts at
    // 250.
    const juce::Rectangle<int> area (screen.getX() + (getWidth() - 10) / 2, e.getScreenY() - 50, 10, 30);

    // Ownership of the field passes to the box, which deletes itself once dismissed.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (editor), area, nullptr);
    box.setArrowSize (0.0f);
    box.setLookAndFeel (&getLookAndFeel());
    valueBox = &box;
}
