/*
 * Overrides the JUCE drawing hooks so that controls are styled by properties set on each component
 * instead of by subclasses. PianoPanel owns one instance and sets it on itself, from where child
 * components inherit it, and clears it again in its destructor.
 */
#pragma once

#include "PointSynthLookAndFeel.h"

/** The panel's look: flat buttons, bar sliders, framed value bubbles and square call-out boxes. */
class PianoLookAndFeel : public PointSynthLookAndFeel
{
public:
    PianoLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOver,
                               bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    /* Plain bars are drawn from sliderPos, a pixel coordinate; centred bars ignore it and use the
       slider's own value. The minimum and maximum positions are unused. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override;
};
