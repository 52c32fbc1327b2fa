/*
 * Shows one of two length sliders, or neither, depending on the reverse mode parameter. A mode
 * change updates the visibility, repeats the layout and then calls onChange; a length change only
 * calls onChange. Both sliders share the same bounds, so switching between them moves nothing.
 */
#include "ReverseSlider.h"

#include "EditorColours.h"
#include "PanelHelpers.h"
#include "TextFunctions.h"
#include "core/InstrumentProcessor.h"

using namespace PanelHelpers;

ReverseSlider::ReverseSlider (InstrumentProcessor& p) : processor (p)
{
    attachAll (processor.parameters,
               { { Ids::reversesamplelength, &lengthSlider },
                 { Ids::reversesamplelengthbpm, &lengthBpmSlider },
                 { Ids::reversesamplers, &modeButton } },
               attachments);

    for (auto* slider : { &lengthSlider, &lengthBpmSlider })
        makeBar (*slider, this, -1);

    lengthSlider.textFromValueFunction = [] (double v) { return TextFunctions::timeTextFromValue (v); };
    lengthSlider.valueFromTextFunction = [] (const juce::String& t) { return TextFunctions::timeValueFromText (t); };

    addAndMakeVisible (modeButton);
    addAndMakeVisible (lengthSlider);
    addAndMakeVisible (lengthBpmSlider);
    updateVisibility();

    modeButton.onValueChange = [this]
    {
        updateVisibility();
        resized();
        if (onChange)
            onChange();
    };
    lengthSlider.onValueChange = [this]
    {
        if (onChange)
            onChange();
    };
    lengthBpmSlider.onValueChange = [this]
    {
        if (onChange)
            onChange();
    };
}

ReverseSlider::~ReverseSlider()
{
    // Popping from the back fixes the order of removal, which clear() on a vector does not
    // promise.
    while (! attachments.empty()) // the mode first, as always
        attachments.pop_back();
}

void ReverseSlider::updateVisibility()
{
    auto* parameter = processor.parameters.getParameter (Ids::reversesamplers.toString());
    const auto value = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
    // The float is limited before the cast, since converting an out-of-range float to int is
    // undefined. A value that is not finite, or a parameter that is not found, gives mode 0.
    const auto mode = std::isfinite (value) ? juce::jlimit (0, 4, (int) juce::jlimit (0.0f, 4.0f, value)) : 0;

    const auto show = [this] (PianoSlider& slider, bool visible)
    {
        // A hidden slider is also disabled and loses its value popup, so it cannot react in place
        // of the one shown.
        slider.setEnabled (visible);
        slider.setAlpha (visible ? 1.0f : 0.0f);
        slider.setPopupDisplayEnabled (visible, visible, this, -1);
        slider.setVisible (visible);
    };

    // Mode 0 hides both sliders, yet activeSlider still points to lengthSlider, so it is never
    // null here.
    show (lengthSlider, mode == 1);
    show (lengthBpmSlider, mode >= 2);
    activeSlider = mode >= 2 ? &lengthBpmSlider : &lengthSlider;
}

void ReverseSlider::resized()
{
    const int t = juce::jmin (getHeight(), 50);
    modeButton.setBounds (0, 2, getWidth(), t);
    // At a height of 260 the slider area starts at 60 and is 200 high.
    const juce::Rectangle<int> sliderArea (0, t + 10, getWidth(), juce::jmax (0, getHeight() - t - 10));
    lengthSlider.setBounds (sliderArea);
    lengthBpmSlider.setBounds (sliderArea);

    // The parent may call setBounds on this component in turn; that ends there, because JUCE calls
    // resized() only when the size has changed.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void ReverseSlider::paint (juce::Graphics& g)
{
    // These bounds serve for either slider, and the frame is drawn even when both are hidden.
    const auto b = lengthSlider.getBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    g.setColour (lightColour.withAlpha ((juce::uint8) 0xB2));

    const auto dashes = [&] (int span, auto drawDash)
    {
        // Dashes of 2 with gaps of 2; the last is cut to fit, so a span of 5 gives lengths 2 and
        // 1.
        for (int offset = 0; offset < span; offset += 4)
            drawDash (offset, juce::jmin (2, span - offset));
    };

    const int innerH = juce::jmax (0, h - 2), innerW = juce::jmax (0, w - 2);
    dashes (innerH,
            [&] (int o, int len)
            {
                g.fillRect (x + 1, y + 1 + o, 1, len);
                g.fillRect (x + juce::jmax (0, w - 2), y + 1 + o, 1, len);
            });
    dashes (innerW,
            [&] (int o, int len)
            {
                g.fillRect (x + 1 + o, y + 1, len, 1);
                g.fillRect (x + 1 + o, y + juce::jmax (0, h - 2), len, 1);
            });
}
