#pragma once

#include "ADSRSlider.h"
#include "SettingsButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Sampler1AudioProcessor;

/** Shown on demand: detune, pitch-bend range, voice compression, velocity sensitivity, MIDI
    channel and the default-settings buttons, one row each. */
class PianoSettingsEditorPanel : public juce::Component
{
public:
    explicit PianoSettingsEditorPanel (Sampler1AudioProcessor& processor);
    ~PianoSettingsEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label detuneLabel, velocityLabel, pitchBendLabel, compressVoicesLabel, midiChannelLabel, settingsLabel;
    ADSRSlider detuneSlider, velocitySlider, pitchBendSlider;
    ADSRSlider forwardCompressSlider, reverseCompressSlider;
    juce::Component compressGroup;
    ADSRSlider midiChannelSlider;
    SettingsButton settingsButton;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> attachments;
    std::vector<juce::Component*> rows;
    std::vector<juce::Label*> rowLabels;
};
