#pragma once

#include "OutputStage.h"
#include "PedalReading.h"
#include "PlayerPool.h"
#include "ReleaseQueue.h"
#include "SetLoading.h"
#include "SympatheticStrings.h"
#include "Synthesizer.h"
#include "TuningExchange.h"
#include "VoicePoint.h"
#include "model/InstrumentSettings.h"
#include "model/SamplerSoundPoint.h"
#include "model/SoundLayer.h"

#include <functional>

class SampleLoader;
struct StreamingOptions;

/** The instrument's synthesizer: the instrument tree (settings and layers), 2 pedal voices and
    256 note voices of which "polyphony" (64 by default) may sound at once, the sample loader and
    the render lock that shields rendering from mapping loads. Change messages announce loading
    progress. */
class PointSynthesizer : public Synthesizer, public juce::ChangeBroadcaster, private VoiceContext
{
public:
    /** Note voices built: the most the polyphony setting allows, so changing it never allocates. */
    static constexpr int maxNoteVoices = 256;
    static constexpr int numPedalVoices = 2;

    /** The play-head source gives the host's play head (tempo) while rendering; it may be empty. */
    explicit PointSynthesizer (std::function<juce::AudioPlayHead*()> playHeadSource = {});
    ~PointSynthesizer() override;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;

    /** The sustain pedal at a depth, 0 (up) .. 1 (down), for the catching and continuous modes:
        going down (from 0) is a press, reaching 0 a release, and between them key-up notes fade
        at a speed that follows the depth. */
    void handleSustainPedalDepth (int midiChannel, float depth);
    void renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi, int startSample,
                          int numSamples) override;

    /** Renders every voice, then applies the rule that concerns them all: single-instance sounds
        end when nothing else sounds. */
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    void handleMidiEvent (const juce::MidiMessage& message) override;

    /** An idle voice while fewer than "polyphony" note voices sound, else a stolen one. */
    SynthesizerVoice* findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                     bool stealIfNoneAvailable) override;

    /** The note voices "polyphony" lets sound at once, within 1..maxNoteVoices. */
    int noteVoiceLimit() const noexcept;

    /** Prepares playback at a rate; waits for the render lock, so never on the audio thread. */
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** Frees the points and samples the audio thread let go of last. Any thread but the audio
        thread; loads, rate changes and teardown call it. */
    void collectReleasedReferences();

    void startVoiceWithPoints (VoicePoint* voice, const std::vector<SoundPoint::Ptr>& points, int midiChannel,
                               int midiNoteNumber, float velocity);

    /** Rebuilds the 258 voices: the two pedal voices first, then the note voices. */
    void createVoices();

    VoicePoint* getPointVoice (int index) const noexcept { return static_cast<VoicePoint*> (voices[index]); }

    /** Releases every voice when nothing but single-instance sounds remains. */
    void releaseSingleInstancesIfAlone();

    juce::uint32 getRenderedMillis() const noexcept override;
    juce::AudioPlayHead* getPlayHead() const override { return playHeadSource ? playHeadSource() : nullptr; }
    bool mayWaitForData() const noexcept override { return offline.load (std::memory_order_relaxed); }

    /** Rendering offline: voices wait for data from disk. Set by the processor every block. */
    void setOffline (bool isOffline) noexcept { offline.store (isOffline, std::memory_order_relaxed); }

    /** Replaces the instrument with a mapping and starts loading its samples. Message thread:
        the layers and points it replaces belong to that thread. */
    void loadMapping (MappingEntry entry);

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

    /** Frames voices of the current set played silent because their data came late from disk. Any thread but the audio
     * thread. */
    std::int64_t getLateFrames() const { return loading.getLateFrames(); }

    /** True while the loader measures the levels of the streamed set's recordings, which it
        opened with none stored: notes play, at the level of their recordings' first moments.
        Any thread. */
    bool isMeasuringLevels() const { return loading.isMeasuringLevels(); }

    /** True when the current set plays from disk. Any thread but the audio thread. */
    bool isStreaming() const { return loading.isStreaming(); }

    /** What went wrong while the current set streams (its file ended early, a read failed), or
        empty. Any thread but the audio thread. */
    juce::String getStreamingProblem() const { return loading.getStreamingProblem(); }

    float getLoadingProgress() const noexcept { return loading.getProgress(); }
    void setLoadingProgress (float progress, bool notify);

    /** Called with every progress value, on the thread that sets it (the loader's, mostly), for
        tools that show a bar without a message loop. Set it before loading. */
    std::function<void (float)> onLoadingProgress;

    //--- Message thread: the trees and the layer list. The audio thread reads the settings'
    //    atomic copies, and walks `layers` only while it holds the render lock, which every change of
    //    the list holds too.
    InstrumentSettings settings;
    juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection> layers;
    juce::ValueTree mappingTree;

    std::atomic<bool> offline { false };

    //--- Lock-free between the message thread (publish) and the audio thread (acquire, current):
    //    the tables of every key's pitch, each block playing the newest one published.
    TuningExchange tuning;

    //--- Audio thread; other threads touch voices only while they hold the render lock.
    juce::MidiKeyboardState keyboardState;
    const int pedalDownVoiceIndex = 0;
    const int pedalUpVoiceIndex = 1;
    juce::uint32 noteOnCounter = 0;

    /** The output level and the MIDI of skipped blocks. */
    OutputStage output { settings };

    /** Per channel (1..16): how far the sustain pedal lifts the dampers (0 up .. 1 down; a
        switch reads only the ends), and how far the soft pedal is down (0..1). */
    std::array<float, 17> sustainDepths {};
    std::array<float, 17> softDepths {};

    /** Per channel (1..16): a continuous sustain pedal's travel (its zones and moves). */
    std::array<PedalReading::Travel, 17> pedalTravels {};

    /** The level of the pedal sound the controller being handled starts (1 but for a continuous
        pedal, which sets it by how the pedal moved). */
    float pedalSoundLevel = 1.0f;

    /** Keys above this one have no damper (the mapping's highestDamperKey). Written by a mapping
        load, which holds the render lock, as the audio thread does while it reads it. */
    int highestDamperKey = 88;

    /** Per channel (1..16): the keys whose dampers the sostenuto pedal holds up. */
    std::array<std::bitset<128>, 17> sostenutoDampers {};

    /** The strings that ring in sympathy; sized when the rate is set, under the render lock. */
    SympatheticStrings strings;
    SympatheticStrings::DamperLifts damperLifts {};

    /** The frequency of the key's string, Hz: the key as the instrument tunes its notes. */
    double stringFrequency (int key) const noexcept;

    //--- Where each key's string sits in the stereo image (see StringPlacement), by MIDI note:
    //    written by the loader thread at the end of its pass, centred by every mapping load (under
    //    the render lock), read by the audio thread.
    std::array<std::atomic<float>, 128> stringPlaces;

    /** Points and samples whose last reference a player or voice gave up. */
    ReleaseQueue releases { 1024 };

    /** Every player of every voice: each voice's ring holds at most maxPlayers, plus room for the
        one being placed and for players held outside the voices (tools, tests). */
    PlayerPool playerPool { (maxNoteVoices + numPedalVoices + 1) * VoicePoint::maxPlayers, releases };

    /** The mapping load, the render lock and the sample loader. */
    SetLoading loading { settings, layers, releases, [this] (float progress) { loaderProgressed (progress); } };

    /** The render lock (see SetLoading). */
    juce::CriticalSection& getRenderLock() noexcept { return loading.getRenderLock(); }

private:
    const InstrumentSettings& getSettings() const noexcept override { return settings; }
    PlayerPool& getPlayerPool() noexcept override { return playerPool; }
    const TuningTable& getTuning() const noexcept override { return tuning.current(); }
    ReleaseQueue& getReleases() noexcept override { return releases; }

    /** The loader's thread: at the end of its pass the strings are placed, then it is reported. */
    void loaderProgressed (float progress);
    bool acceptsChannel (int midiChannel) const noexcept;

    /** Catching and continuous modes: notes fading on the channel are held again by the pedal. */
    void catchFadingNotes (int midiChannel);

    /** Key-up notes held by the pedal fade at the speed of its depth: held where they are at
        full depth, faster the less it is down. */
    void dampKeyUpNotes (int midiChannel);
    void dampKeyUpNote (VoicePoint& voice, int midiChannel);

    /** The channel's sustain pedal as it lifts the dampers, 0..1, in every mode. */
    float sustainLift (int midiChannel) const noexcept;

    /** Renders the voices into the range; true when a player ended. Keeping own notes, each
        note whose string is lifted is handed to the strings apart (the range at most a chunk). */
    bool renderVoiceRange (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples, bool keepOwnNotes);

    /** Lifts, tunes and places the strings for the block. */
    void prepareStrings() noexcept;

    /** Measures where the loaded set's keys sit; the loader thread, when its pass is complete. */
    void placeStrings();

    /** Note voices sounding; with `leaving`, those fading out for a lowered polyphony too. */
    int countNoteVoices (bool leaving) const noexcept;

    /** When the polyphony went down: the voices beyond it, as stealing would choose them, fade out
        (the 5 ms stop fade a stolen note gets) instead of being cut. */
    void letSurplusVoicesGo();

    std::function<juce::AudioPlayHead*()> playHeadSource;
    std::vector<SoundPoint::Ptr> notePoints;
    std::vector<SoundPoint::Ptr> singlePoint;
    int appliedVoiceLimit = InstrumentSettings::defaultPolyphony; // audio thread

    /** Voices beyond this one have not sounded since they were built: rendering stops short of
        them, so idle voices cost nothing. A free voice is the first idle one, so at 64 voices
        the count never passes 66. Audio thread, or whoever holds the render lock. */
    int voicesInUse = numPedalVoices;

    JUCE_DECLARE_NON_COPYABLE (PointSynthesizer)
};
