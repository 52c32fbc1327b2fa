/*
 * Turns a slider into a menu button for values one apart. A left press builds a menu from the
 * slider's range and shows it asynchronously, and the chosen item is written back as the value,
 * while dragging does nothing. A right press, or a press on a disabled bar, goes to the base
 * slider instead. Painting and layout also start from the base slider, then add the chevron and
 * keep the value text clear of it.
 */
#include "ChoiceSlider.h"

#include "EditorColours.h"
#include "PointSynthLookAndFeel.h"

#include <cmath>

namespace
{
// The values a menu lists; a parameter with more is no choice.
constexpr int maxChoices = 32;
} // namespace

ChoiceSlider::ChoiceSlider()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::PopupMenu ChoiceSlider::createChoiceMenu()
{
    juce::PopupMenu menu;
    const auto low = getMinimum(), high = getMaximum();
    // A range with an infinite or NaN end cannot be counted through, so its menu stays empty.
    if (! std::isfinite (low) || ! std::isfinite (high))
        return menu;

    const auto current = getValue();
    for (int i = 0; i < maxChoices && low + i <= high; ++i)
    {
        const auto value = low + i;
        // Ids start at 1 because a dismissed menu reports 0. With a range of 0 to 2, value 1 gets
        // id 2, and a current value of 1.2 ticks it.
        menu.addItem (i + 1, getTextFromValue (value), true, std::abs (current - value) < 0.5);
    }
    return menu;
}

void ChoiceSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! isEnabled())
    {
        ADSRSlider::mouseDown (e);
        return;
    }

    // The menu outlives this call, and the slider may be deleted before an item is chosen.
    const juce::Component::SafePointer<ChoiceSlider> self (this);
    auto menu = createChoiceMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [self] (int chosen)
                        {
                            if (self != nullptr && chosen > 0)
                                self->setValue (self->getMinimum() + chosen - 1, juce::sendNotificationSync);
                        });
}

juce::Rectangle<float> ChoiceSlider::getChevronArea() const
{
    return getLocalBounds()
        .removeFromRight (chevronWidth)
        .toFloat()
        .withSizeKeepingCentre ((float) chevronWidth - 4.0f, 6.0f);
}

void ChoiceSlider::paint (juce::Graphics& g)
{
    ADSRSlider::paint (g);

    const auto area = getChevronArea();
    juce::Path chevron;
    chevron.startNewSubPath (area.getX(), area.getY());
    chevron.lineTo (area.getCentreX(), area.getBottom());
    chevron.lineTo (area.getRight(), area.getY());
    const auto ink = PointSynthLookAndFeel::flag (valueLabel.getProperties(), "textDark") ? darkColour : lightColour;
    g.setColour (ink);
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
    // A faint underline, as a text field has, so the whole bar reads as one control.
    g.setColour (ink.withAlpha ((juce::uint8) 0x4C));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void ChoiceSlider::resized()
{
    ADSRSlider::resized();
    // Has to follow the base layout, whose bounds it narrows.
    valueLabel.setBounds (valueLabel.getBounds().withTrimmedRight (chevronWidth));
}
