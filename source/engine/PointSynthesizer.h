#pragma once

#include "NoteRouter.h"
#include "OutputStage.h"
#include "PedalModel.h"
#include "PlayerPool.h"
#include "ReleaseQueue.h"
#include "SetLoading.h"
#include "StringFeed.h"
#include "Synthesizer.h"
#include "TuningExchange.h"
#include "VoicePoint.h"
#include "model/InstrumentSettings.h"
#include "model/SoundLayer.h"
#include "streaming/StreamedMonolith.h"

#include <functional>

struct StreamingOptions;

/** The instrument's synthesizer: the instrument tree (settings and layers), 2 pedal voices and
    256 note voices of which "polyphony" (64 by default) may sound at once. It hands each job to
    a part: notes to voices (NoteRouter), the pedals and dampers (PedalModel), the sympathetic
    strings (StringFeed), loading a set behind the render lock (SetLoading) and the output level
    (OutputStage); what is left here is the order in which a block, a message and a load visit
    them. Change messages announce loading progress. */
class PointSynthesizer : public Synthesizer, public juce::ChangeBroadcaster, private VoiceContext
{
public:
    static constexpr int maxNoteVoices = NoteRouter::maxNoteVoices;
    static constexpr int numPedalVoices = NoteRouter::numPedalVoices;
    static constexpr int pedalDownVoiceIndex = PedalModel::pedalDownVoiceIndex;
    static constexpr int pedalUpVoiceIndex = PedalModel::pedalUpVoiceIndex;

    /** The play-head source gives the host's play head (tempo) while rendering; it may be empty. */
    explicit PointSynthesizer (std::function<juce::AudioPlayHead*()> playHeadSource = {});
    ~PointSynthesizer() override;

    //--- Audio thread (or a thread holding the render lock): MIDI and rendering.
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;

    /** The sustain pedal at a depth, 0 (up) .. 1 (down); see PedalModel::sustainDepth. */
    void handleSustainPedalDepth (int midiChannel, float depth);
    void renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi, int startSample,
                          int numSamples) override;

    /** Renders every voice (through the strings when they ring), then applies the rule that
        concerns them all: single-instance sounds end when nothing else sounds. */
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    void handleMidiEvent (const juce::MidiMessage& message) override;

    /** An idle voice while fewer than "polyphony" note voices sound, else a stolen one. */
    SynthesizerVoice* findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                     bool stealIfNoneAvailable) override;

    /** The note voices "polyphony" lets sound at once, within 1..maxNoteVoices. */
    int noteVoiceLimit() const noexcept { return router.noteVoiceLimit(); }

    VoicePoint* getPointVoice (int index) const noexcept { return router.getVoice (index); }

    /** The level of each channel pair of many-channel recordings (see ChannelPairGains). */
    ChannelPairGains& getChannelPairGains() noexcept { return channelPairs; }

    juce::uint32 getRenderedMillis() const noexcept override;
    juce::AudioPlayHead* getPlayHead() const override { return playHeadSource ? playHeadSource() : nullptr; }
    bool mayWaitForData() const noexcept override { return offline.load (std::memory_order_relaxed); }

    /** Rendering offline: voices wait for data from disk. Set by the processor every block. */
    void setOffline (bool isOffline) noexcept { offline.store (isOffline, std::memory_order_relaxed); }

    //--- Not the audio thread.

    /** Prepares playback at a rate; waits for the render lock. */
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** Frees the points and samples the audio thread let go of last. Loads, rate changes and
        teardown call it. */
    void collectReleasedReferences() { releases.collect(); }

    /** Replaces the instrument with a mapping and starts loading its samples. Message thread:
        the layers and points it replaces belong to that thread. */
    void loadMapping (MappingEntry entry);

    /** The render lock (see SetLoading): held by loads, rate changes and voice rebuilds; the
        audio thread only tries it. */
    juce::CriticalSection& getRenderLock() noexcept { return loading.getRenderLock(); }

    //--- What the load reports (see SetLoading for each one's threads).

    /** Relative path of the loaded mapping; empty before the first load. Any thread. */
    juce::String getLoadedMappingName() const { return loading.getLoadedMappingName(); }

    /** Waits until the loader has finished the current pass (every point filled or given up,
        the monolith released, progress reported); true when it has. Not the loader thread. */
    bool waitForLoader (int timeoutMilliseconds) const { return loading.waitForPass (timeoutMilliseconds); }

    /** Current mapping's monolith path. Any thread. */
    juce::String getMonolithPath() const { return loading.getMonolithPath(); }

    /** Why the current mapping's recordings were not loaded (its monolith too large for the
        memory that can be had, past the frame limit, unreadable), or empty. Complete once the
        loader's pass is (progress 1). Any thread. */
    juce::String getLoadProblem() const { return loading.getProblem(); }

    /** What the current set lacks although it loaded (its monolith ends early or some of its
        frames do not decode; see SampleLoader::getDamage): it plays on, silent there. Complete
        once the loader's pass is. Any thread. */
    juce::String getLoadDamage() const { return loading.getDamage(); }

    /** Where the next loads keep their recordings (in memory, from disk, or chosen per set).
        Not the audio thread. */
    void setStreaming (const StreamingOptions& options) { loading.setStreaming (options); }

    /** Frames voices of the current set played silent because their data came late from disk.
        Any thread but the audio thread. */
    std::int64_t getLateFrames() const { return loading.getLateFrames(); }

    /** True while the loader measures the levels of the streamed set's recordings, which it
        opened with none stored: notes play, at the level of their recordings' first moments.
        Any thread. */
    bool isMeasuringLevels() const { return loading.isMeasuringLevels(); }

    /** True when the current set plays from disk. Any thread but the audio thread. */
    bool isStreaming() const { return loading.isStreaming(); }

    /** The current set's monolith when it plays from disk (its disk thread's figures), or null.
        Any thread but the audio thread. */
    StreamedMonolith::Ptr getStreamedMonolith() const { return loading.getStreamedMonolith(); }

    /** What went wrong while the current set streams (its file ended early, a read failed), or
        empty. Any thread but the audio thread. */
    juce::String getStreamingProblem() const { return loading.getStreamingProblem(); }

    float getLoadingProgress() const noexcept { return loading.getProgress(); }
    void setLoadingProgress (float progress, bool notify);

    /** Called with every progress value, on the thread that sets it (the loader's, mostly), for
        tools that show a bar without a message loop. Set it before loading. */
    std::function<void (float)> onLoadingProgress;

    //--- Message thread: the trees and the layer list. The audio thread reads the settings'
    //    atomic copies, and walks `layers` only while it holds the render lock, which every
    //    change of the list holds too.
    InstrumentSettings settings;
    juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection> layers;
    juce::ValueTree mappingTree;

    //--- Lock-free between the message thread (publish) and the audio thread (acquire, current):
    //    the tables of every key's pitch, each block playing the newest one published.
    TuningExchange tuning;

    /** Points and samples whose last reference a player or voice gave up. */
    ReleaseQueue releases { 1024 };

    /** Every player of every voice: each voice's ring holds at most maxPlayers, plus room for the
        one being placed and for players held outside the voices (tools, tests). */
    PlayerPool playerPool { (maxNoteVoices + numPedalVoices + 1) * VoicePoint::maxPlayers, releases };

    /** The strings that ring in sympathy (a part, public for what tests and benchmarks read of
        them); sized when the rate is set, under the render lock. */
    StringFeed strings { settings, tuning, pedals };

private:
    const InstrumentSettings& getSettings() const noexcept override { return settings; }
    PlayerPool& getPlayerPool() noexcept override { return playerPool; }
    const TuningTable& getTuning() const noexcept override { return tuning.current(); }
    ReleaseQueue& getReleases() noexcept override { return releases; }

    /** Once a block, before any voice renders: what its players' settings read of ours. */
    void takeBlockInputs (const TuningTable& table) noexcept;

    /** Rebuilds the voices, holding the render lock. */
    void createVoices();

    /** The loader's thread: at the end of its pass the strings are placed, then it is reported. */
    void loaderProgressed (float progress);

    std::function<juce::AudioPlayHead*()> playHeadSource;
    std::atomic<bool> offline { false };

    //--- The parts. Audio thread, or a thread holding the render lock; SetLoading and the
    //    strings' placement say where other threads come in.
    NoteRouter router { *this, *this, settings, layers, tuning, pedals };
    PedalModel pedals { *this, settings, layers, router };

    OutputStage output { settings };
    SetLoading loading { settings, layers, releases, [this] (float progress) { loaderProgressed (progress); } };

    JUCE_DECLARE_NON_COPYABLE (PointSynthesizer)
};
