#pragma once

#include "ValueParameterAttachment.h"
#include "config/PluginConfig.h"
#include "engine/PointSynthesizer.h"

#include <map>

/** The instrument as the host sees it: the parameter set, the synthesizer with its instrument
    tree, and the bindings that mirror every parameter into the instrument's settings node. */
class Sampler1AudioProcessor : public juce::AudioProcessor, private juce::Timer, private juce::AsyncUpdater
{
public:
    Sampler1AudioProcessor();
    ~Sampler1AudioProcessor() override;

    const juce::String getName() const override { return "quellin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Every binding writes its parameter into the settings node (and reruns its side effect),
        asynchronously on the message thread. */
    void triggerAttachmentUpdates();

    /** Runs the pending binding updates now: for hosts and tools without a message loop. */
    void flushAttachmentUpdates();

    /** Stores the current settings as every new instance's starting point; false when the
        configuration file could not be written. */
    bool saveDefaultSettings();
    bool clearDefaultSettings();

    /** Decodes the framework's binary XML wrapper; null for anything malformed. */
    static std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

    bool settingsPanelOpen = false;
    bool dynamicsPanelOpen = false;
    bool updateCheckStarted = false;
    juce::SharedResourcePointer<PluginConfig> config;
    juce::AudioProcessorValueTreeState parameters;
    juce::StringArray hammerLayerNames { "hammers" };
    juce::StringArray pedalLayerNames { "pedal on", "pedal off" };
    juce::StringArray noiseLayerNames { "noise" };
    juce::StringArray noteLayerNames { "notes" };
    std::map<juce::String, const juce::StringArray*> layerVolumeTargets;
    PointSynthesizer synth;
    juce::CachedValue<float> forwardCompressAmount;
    juce::CachedValue<float> reverseCompressAmount;
    juce::OwnedArray<ValueParameterAttachment> attachments;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override {}

    void createAttachments();
    void applyDefaultSettings();
    void applyLayerVolume (const juce::String& parameterID, float decibels);
    void applyVoiceCompression();
    void applyLoopMode (float choice);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sampler1AudioProcessor)
};
