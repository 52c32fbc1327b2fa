#pragma once

#include "Synthesizer.h"
#include "VoicePoint.h"
#include "model/SoundLayer.h"

class InstrumentSettings;
class PedalModel;
class StringFeed;
class TuningExchange;

/** Notes to voices: which layers' points a note-on plays, the voice it gets (an idle one while
    fewer than "polyphony" note voices sound, else a stolen one), how a voice begins, the voices
    beyond a lowered polyphony let go, single-instance sounds ended when nothing else sounds, and
    the voices rendered. The voices are the synthesizer's: two pedal voices first, then the note
    voices. Audio thread, or a thread holding the render lock; the lists here are reserved once,
    so routing never allocates. */
class NoteRouter
{
public:
    /** Note voices built: the most the polyphony setting allows, so changing it never allocates. */
    static constexpr int maxNoteVoices = 256;
    static constexpr int numPedalVoices = 2;

    NoteRouter (Synthesizer& synth, VoiceContext& voiceContext, const InstrumentSettings& settings,
                const juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& layers,
                const TuningExchange& tuning, const PedalModel& pedals);

    /** The "midichannel" setting lets the channel play (0: every channel). */
    bool acceptsChannel (int midiChannel) const noexcept;

    /** Starts a voice for the points of every layer the note plays (a key the keyboard mapping
        leaves out, or a filtered channel, plays nothing). */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity);

    /** Begins the voice (cutting what it played) with the points, as the pedals and the key's
        damper stand now. Does nothing without a voice or points. */
    void startVoice (VoicePoint* voice, const std::vector<SoundPoint::Ptr>& points, int midiChannel, int midiNoteNumber,
                     float velocity);

    /** An idle voice while fewer than "polyphony" note voices sound, else a stolen one. */
    SynthesizerVoice* findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber, bool stealIfNoneAvailable);

    /** The note voices "polyphony" lets sound at once, within 1..maxNoteVoices. */
    int noteVoiceLimit() const noexcept;

    /** Rebuilds the voices: the two pedal voices first, then the note voices. */
    void createVoices();

    /** When the polyphony went down: the voices beyond it, as stealing would choose them, fade out
        (the 5 ms stop fade a stolen note gets) instead of being cut. */
    void letSurplusVoicesGo();

    /** Releases every voice when nothing but single-instance sounds remains. */
    void releaseSingleInstancesIfAlone();

    /** Renders the voices into the range; true when a player ended. With the strings, each note
        whose string is lifted is handed to them apart (the range at most their chunk). */
    bool renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples, StringFeed* strings);

    VoicePoint* getVoice (int index) const noexcept { return static_cast<VoicePoint*> (synth.voices[index]); }

private:
    /** Note voices sounding; with `leaving`, those fading out for a lowered polyphony too. */
    int countNoteVoices (bool leaving) const noexcept;

    /** A single-instance layer's point, unless one of its instances sounds still. */
    void startSingleInstance (SoundLayer& layer, int midiChannel, int midiNoteNumber, int lookupNote, float velocity);

    Synthesizer& synth;
    VoiceContext& context;
    const InstrumentSettings& settings;
    const juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& layers;
    const TuningExchange& tuning;
    const PedalModel& pedals;

    std::vector<SoundPoint::Ptr> notePoints;
    std::vector<SoundPoint::Ptr> singlePoint;
    juce::uint32 noteOnCounter = 0;
    int appliedVoiceLimit;

    /** Voices beyond this one have not sounded since they were built: rendering stops short of
        them, so idle voices cost nothing. A free voice is the first idle one, so at 64 voices
        the count never passes 66. */
    int voicesInUse = numPedalVoices;

    JUCE_DECLARE_NON_COPYABLE (NoteRouter)
};
