#pragma once

#include "PanelHelpers.h"
#include "PianoSlider.h"
#include "PianoToggleButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InstrumentProcessor;

/** The reverse-samples control: a mode button (off, time, note, dotted, triplet) over a length
    slider in seconds (time) or in beats (the synced modes). */
class ReverseSlider : public juce::Component
{
public:
    explicit ReverseSlider (InstrumentProcessor& processor);
    ~ReverseSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateVisibility();

    std::function<void()> onChange;
    InstrumentProcessor& processor;
    PianoSlider lengthSlider;
    PianoSlider lengthBpmSlider;
    PianoToggleButton modeButton;
    PanelHelpers::SliderAttachments attachments; // length, synced length, mode
    PianoSlider* activeSlider = &lengthSlider;
};
