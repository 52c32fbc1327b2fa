#pragma once

#include "PianoPanel.h"
#include "PointSynthLookAndFeel.h"

/** The instrument's window: one panel that fills it, 430 pixels high, 500 to 1150 wide. */
class Sampler1AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit Sampler1AudioProcessorEditor (InstrumentProcessor& processor);
    ~Sampler1AudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    InstrumentProcessor& processor;
    PianoPanel panel;
    PointSynthLookAndFeel lookAndFeel;
};
