/*
 * Declares the panel that owns the five sound controls, their labels and their parameter bindings,
 * together with the lists that pair them for layout.
 */
#pragma once

#include "PanelHelpers.h"
#include "PianoSlider.h"
#include "PianoToggleButton.h"
#include "ReverseSlider.h"
#include "SampleSetList.h"

/** Always shown: sample set, start offset with the loop button, tone shift, reverse, volume. */
class PianoSoundEditorPanel : public juce::Component
{
public:
    explicit PianoSoundEditorPanel (InstrumentProcessor& processor);
    ~PianoSoundEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    SampleSetList sampleSetList;
    PianoSlider toneSlider;
    ReverseSlider reverseSlider;
    juce::Component startGroup;
    PianoSlider startSlider;
    LoopButton loopButton;
    PianoSlider volumeSlider;
    juce::Label samplesetLabel, startLabel, toneshiftLabel, reverseLabel, outputvolLabel;
    /* Non-owning pointers to the members above, in left-to-right order; each index matches the
       same index in labels. */
    std::vector<juce::Component*> columns;
    std::vector<juce::Label*> labels;
    /* Declared last, so it is destroyed before the sliders. */
    PanelHelpers::SliderAttachments attachments;
};
