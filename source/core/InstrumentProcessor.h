#pragma once

#include "SavedSettings.h"
#include "ValueParameterAttachment.h"
#include "config/PluginConfig.h"
#include "engine/PointSynthesizer.h"

#include <cstdint>
#include <map>
#include <optional>

// In the real-time check build the sanitizer reports every allocation, free or blocking call
// made inside a function marked this way.
#if QUELLIN_REALTIME_CHECK
 #define QUELLIN_NONBLOCKING [[clang::nonblocking]]
#else
 #define QUELLIN_NONBLOCKING
#endif

/** The instrument as the host sees it: the parameter set, the synthesizer with its instrument
    tree, and the bindings that mirror every parameter into the instrument's settings node. Its
    editor is the plug-in's to make (Sampler1AudioProcessor), so this layer sits below the editor.

    Threads. The instrument's trees, layers and points belong to the message thread: bindings,
    side effects, mapping loads and the editor change them there and nowhere else. The audio
    thread enters processBlock only and reads relaxed-atomic copies. A host may save or restore
    the state from any other thread: both work on parameter values (which are atomic) and on the
    few saved settings kept under `stateLock`; a restore made off the message thread hands its
    tree and mapping work to the message thread.

    A restore owns the parameter values it sets: it writes them on the calling thread before it
    returns, and nothing deferred carries a value that could land later. The bindings' updates
    and the restore's own message-thread work re-read each parameter when they run, and the
    framework's write-back into its own tree ignores its echo. The pending restore stays
    visible under `stateLock` until its sample set is the playing one, so a state saved from any
    thread meanwhile names the restored set; a set chosen on the message thread after the
    restore replaces the restore's set. */
class InstrumentProcessor : public juce::AudioProcessor, private juce::Timer, private juce::AsyncUpdater
{
    /** Holds the message thread still while an instance that a host destroys from another
        thread takes its bindings and trees apart. Declared first, so it is released last. */
    struct TeardownLock
    {
        std::unique_ptr<juce::MessageManagerLock> lock;
    } teardownLock;

public:
    InstrumentProcessor();
    ~InstrumentProcessor() override;

    const juce::String getName() const override { return "quellin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) QUELLIN_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    /** Any thread but the audio thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Any thread but the audio thread. Every parameter holds its restored value when this
        returns; the settings node and the state's sample set follow on the message thread (at
        once when called there). */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Loads a sample set and applies every parameter's side effect to its layers at once.
        Message thread. */
    void loadSampleSet (const MappingEntry& entry);

    /** The configuration's choice of where recordings are kept (or `storageChoice`), for the next load. */
    void applyStorageSetting();

    /** Overrides the configuration's choice of storage (tools set it). Message thread. */
    std::optional<SampleStorage> storageChoice;

    /** Every binding writes its parameter into the settings node (and reruns its side effect),
        asynchronously on the message thread. */
    void triggerAttachmentUpdates();

    /** Every binding writes its parameter into the settings node and reruns its side effect,
        now. Message thread (or a tool without a message loop, on its only thread). */
    void flushAttachmentUpdates();

    /** Stores the current settings as every new instance's starting point; false when the
        configuration file could not be written. */
    bool saveDefaultSettings();
    bool clearDefaultSettings();

    //--- The tuning's Scala files: message thread.
    /** Tunes by the scale file (.scl) in place of the temperament, keeping the keyboard mapping;
        returns why the file is not used (and nothing changes), or empty. */
    juce::String loadScale (const juce::File& file);

    /** Maps the keys to the scale's degrees by the file (.kbm); as loadScale. */
    juce::String loadKeyboardMapping (const juce::File& file);

    /** Back to the temperament: no scale and no keyboard mapping. */
    void clearScala();

    /** The Scala files in use (paths and texts). Any thread but the audio thread. */
    SavedSettings::ScalaFiles getScalaFiles() const;

    /** Why a restored scale or mapping is not used, or empty. */
    juce::String getTuningProblem() const { return tuningProblem; }

    /** Decodes the framework's binary XML wrapper; null for anything malformed. Any thread. */
    static std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

    //--- Message thread: the editor's panel choices, kept here so that they outlive the editor.
    bool settingsPanelOpen = false;
    bool dynamicsPanelOpen = false;
    bool updateCheckStarted = false;

    //--- Shared by every instance of the process; guarded by its own locks.
    juce::SharedResourcePointer<PluginConfig> config;

    //--- Parameter values are atomic (any thread); the framework's own tree is message thread.
    juce::AudioProcessorValueTreeState parameters;

    //--- Constant after construction.
    juce::StringArray hammerLayerNames { "hammers" };
    juce::StringArray pedalLayerNames { "pedal on", "pedal off" };
    juce::StringArray noiseLayerNames { "noise" };
    juce::StringArray noteLayerNames { "notes" };
    std::map<juce::String, const juce::StringArray*> layerVolumeTargets;

    //--- Trees, layers and points: message thread. Rendering: audio thread (processBlock).
    PointSynthesizer synth;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Sets every parameter to the saved value (any thread) and records what the message thread
        must still do with the settings node; then does it, when this is the message thread or
        when `applyHere` says that no other thread can know this instance yet. */
    void restore (const SavedSettings& saved, bool loadItsMapping, bool applyHere);
    void applyPendingRestore();
    void setParameterValue (const juce::Identifier& id, float value);
    SavedSettings currentSettings() const;

    void createAttachments();
    void applyDefaultSettings();
    void applyLayerVolume (const juce::String& parameterID, float decibels);
    void applyVoiceCompression();
    void applyLoopMode (float choice);
    void applyTuning();
    juce::String loadScalaFile (const juce::File& file, bool isScale);
    static bool isMessageThreadOrLocked();

    //--- Message thread.
    juce::CachedValue<float> forwardCompressAmount;
    juce::CachedValue<float> reverseCompressAmount;
    juce::OwnedArray<ValueParameterAttachment> attachments;

    //--- Message thread: the Scala texts last read, what they gave, and why one is not used.
    SavedSettings::ScalaFiles readScalaFiles;
    std::optional<Scala::Scale> scale;
    std::optional<Scala::Mapping> keyboardMapping;
    juce::String tuningProblem;

    //--- Any thread but the audio thread, under stateLock.
    struct PendingRestore
    {
        SavedSettings saved;
        MappingEntry mapping; // empty: keep the playing set
        std::uint64_t generation = 0; // tells a newer restore from the one being applied
    };
    juce::CriticalSection stateLock;
    juce::String wantedMappingName; // the last restored set's name, kept while that set is missing
    juce::var savedNoteSearchMode;
    juce::var savedGlobalADSR;
    bool hasSavedGlobalADSR = false;
    SavedSettings::ScalaFiles scalaFiles;
    std::optional<PendingRestore> pendingRestore; // the newest restore, until its set plays
    std::uint64_t restoreGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentProcessor)
};
