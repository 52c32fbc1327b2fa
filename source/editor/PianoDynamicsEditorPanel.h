#pragma once

#include "ADSRSlider.h"
#include "PanelHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InstrumentProcessor;

/** A drawing of the global envelope's shape, following its four parameters. */
class GlobalADSRViewer : public juce::Component,
                         private juce::AudioProcessorValueTreeState::Listener,
                         private juce::AsyncUpdater
{
public:
    explicit GlobalADSRViewer (InstrumentProcessor& processor);
    ~GlobalADSRViewer() override;

    void paint (juce::Graphics&) override;

    /** The marker positions the last paint used: attack peak, decay end, release end. */
    juce::Point<float> attackMarker, decayMarker, releaseMarker;

    InstrumentProcessor& processor;
    juce::NormalisableRange<float> attackRange, decayRange, sustainRange, releaseRange;

private:
    void parameterChanged (const juce::String&, float) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { repaint(); }
    float valueOf (const juce::Identifier& id) const;
};

/** Shown on demand: layer volumes (hammers, pedal, noise, notes) and the envelope. Columns of
    layers the loaded set lacks are dimmed and disabled. */
class PianoDynamicsEditorPanel : public juce::Component, private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    explicit PianoDynamicsEditorPanel (InstrumentProcessor& processor);
    ~PianoDynamicsEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateLayerVolumeSliders();

    InstrumentProcessor& processor;
    juce::Label attackLabel, decayLabel, sustainLabel, releaseLabel, hammerLabel, pedalLabel, noiseLabel, notesLabel;
    ADSRSlider attackSlider, decaySlider, sustainSlider, releaseSlider;
    PianoSlider hammerSlider, pedalSlider, noiseSlider, notesSlider;
    GlobalADSRViewer viewer;
    PanelHelpers::SliderAttachments attachments;
    std::vector<ADSRSlider*> envelopeSliders;
    std::vector<juce::Label*> envelopeLabels;
    std::vector<PianoSlider*> volumeSliders;
    std::vector<juce::Label*> volumeLabels;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void handleAsyncUpdate() override { updateLayerVolumeSliders(); }

    juce::ValueTree presetTree, settingsTree;
};
