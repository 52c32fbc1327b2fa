#pragma once

#include "ADSRSlider.h"
#include "ChoiceSlider.h"
#include "PanelHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InstrumentProcessor;

/** The settings panel's tuning column: reference pitch, temperament and its key, stretch, and the
    Scala scale and keyboard mapping that replace the temperament, each a labelled row, with a
    line that names the scale in use or says why a file is not. Message thread. */
class TuningControls : public juce::Component, private juce::Timer
{
public:
    explicit TuningControls (InstrumentProcessor& processor);
    ~TuningControls() override;

    void resized() override;

    /** Loads the file as the scale (or the keyboard mapping) and shows what came of it. */
    void loadScale (const juce::File& file);
    void loadKeyboardMapping (const juce::File& file);

    /** Shows the files in use and the temperament rows as replaced or not. */
    void refresh();

    InstrumentProcessor& processor;
    juce::Label referenceLabel, temperamentLabel, keyLabel, stretchLabel, scaleLabel, mappingLabel, status;
    ADSRSlider referenceSlider, stretchSlider;
    ChoiceSlider temperamentSlider, keySlider;
    juce::TextButton scaleButton, mappingButton, clearButton { "clear" };
    PanelHelpers::SliderAttachments attachments;
    std::vector<juce::Component*> rows;
    std::vector<juce::Label*> rowLabels;

private:
    void timerCallback() override { refresh(); }
    void choose (bool scale);

    std::unique_ptr<juce::FileChooser> chooser;
    juce::String problem; // of the last file chosen, until another is
};
