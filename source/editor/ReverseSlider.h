#pragma once

#include "PianoSlider.h"
#include "PianoToggleButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Sampler1AudioProcessor;

/** The reverse-samples control: a mode button (off, time, note, dotted, triplet) over a length
    slider in seconds (time) or in beats (the synced modes). */
class ReverseSlider : public juce::Component
{
public:
    explicit ReverseSlider (Sampler1AudioProcessor& processor);
    ~ReverseSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateVisibility();

    std::function<void()> onChange;
    Sampler1AudioProcessor& processor;
    PianoSlider lengthSlider;
    PianoSlider lengthBpmSlider;
    PianoToggleButton modeButton;
    std::unique_ptr<juce::SliderParameterAttachment> lengthAttachment, lengthBpmAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> modeAttachment;
    PianoSlider* activeSlider = &lengthSlider;
};
