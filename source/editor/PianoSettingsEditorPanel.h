#pragma once

#include "ADSRSlider.h"
#include "ChoiceSlider.h"
#include "PanelHelpers.h"
#include "SettingsButton.h"
#include "TuningControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InstrumentProcessor;

/** Shown on demand: detune, pitch-bend range, voice compression (forward and reversed), velocity sensitivity, velocity
    curve, the sustain pedal's mode, the soft pedal's depth, resonance and polyphony (side by side),
    MIDI channel and the default-settings buttons, one labelled row each; beside them, the tuning's
    column. */
class PianoSettingsEditorPanel : public juce::Component
{
public:
    explicit PianoSettingsEditorPanel (InstrumentProcessor& processor);
    ~PianoSettingsEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label detuneLabel, velocityLabel, pitchBendLabel, compressVoicesLabel, midiChannelLabel, settingsLabel;
    juce::Label pedalLabel, softPedalLabel, resonanceLabel, velocityCurveLabel, reverseCompressLabel;
    juce::Label polyphonyLabel;
    ADSRSlider detuneSlider, velocitySlider, pitchBendSlider;
    ADSRSlider forwardCompressSlider, reverseCompressSlider;
    ADSRSlider velocityCurveSlider;
    ChoiceSlider pedalSlider;
    ADSRSlider softPedalSlider, resonanceSlider;
    ADSRSlider midiChannelSlider;
    ADSRSlider polyphonySlider;
    SettingsButton settingsButton;
    PanelHelpers::SliderAttachments attachments;
    std::vector<juce::Component*> rows;
    std::vector<juce::Label*> rowLabels;

    /** Per row, a labelled control that shares it, each taking half its width; null for none. */
    std::vector<std::pair<juce::Label*, juce::Component*>> rowPartners;

    /** Every value text of the panel is this high. */
    static constexpr int valueTextHeight = 14;

    /** Between two controls that share a row. */
    static constexpr int partnerGap = 6;

    //--- The tuning: a column of its own, right of the rows above.
    TuningControls tuning;
    static constexpr int columnWidth = 150;
    static constexpr int width = 2 * columnWidth;
};
