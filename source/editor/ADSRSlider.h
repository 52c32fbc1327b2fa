#pragma once

#include "PianoSlider.h"

/** A horizontal bar dragged vertically, with its value written over it. */
class ADSRSlider : public PianoSlider
{
public:
    ADSRSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label valueLabel;
    float dragStartValue = 0.0f;
};
