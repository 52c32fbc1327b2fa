#pragma once

#include "SynthesizerVoice.h"

#include <bitset>

/** The generic voice manager: voice list, per-channel pedal and pitch-wheel state, MIDI
    dispatch, block splitting at MIDI events, free-voice search and stealing. It has no lock:
    rendering and MIDI run on the audio thread, and whoever changes voices or the rate from
    another thread must first keep the audio thread out (PointSynthesizer's render lock). */
class Synthesizer
{
public:
    Synthesizer();
    virtual ~Synthesizer();

    virtual void noteOn (int midiChannel, int midiNoteNumber, float velocity) {}
    virtual void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) {}
    virtual void allNotesOff (int midiChannel, bool allowTailOff);
    virtual void handlePitchWheel (int midiChannel, int wheelValue);
    virtual void handleController (int midiChannel, int controllerNumber, int controllerValue);
    virtual void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue);
    virtual void handleChannelPressure (int midiChannel, int channelPressureValue);
    virtual void handleSustainPedal (int midiChannel, bool isDown);
    virtual void handleSostenutoPedal (int midiChannel, bool isDown);
    virtual void handleSoftPedal (int midiChannel, bool isDown) {}
    virtual void handleProgramChange (int midiChannel, int programNumber) {}
    virtual void setCurrentPlaybackSampleRate (double newRate);
    virtual void renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi,
                                  int startSample, int numSamples);
    virtual void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples);
    virtual SynthesizerVoice* findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                             bool stealIfNoneAvailable);
    virtual SynthesizerVoice* findVoiceToSteal (SoundPoint* sound, int midiChannel, int midiNoteNumber);

    /** The sounding voice stealing would take, among those not already leaving; null when none. */
    SynthesizerVoice* findVoiceToLetGo();
    virtual void handleMidiEvent (const juce::MidiMessage& message);

    /** Appends a voice (taking ownership) at the synthesizer's sample rate. */
    SynthesizerVoice* addVoice (SynthesizerVoice* newVoice);
    void clearVoices();
    int getNumVoices() const noexcept { return voices.size(); }
    SynthesizerVoice* getVoice (int index) const noexcept { return voices[index]; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Output samples rendered (or skipped) since construction: the synthesizer's clock. */
    juce::int64 getSampleClock() const noexcept { return sampleClock.load (std::memory_order_relaxed); }

    juce::OwnedArray<SynthesizerVoice> voices;
    std::bitset<17> sustainPedalsDown;
    int lastPitchWheelValues[16];
    double sampleRate = 0.0;
    int minimumSubBlockSize = 32;
    bool subBlockSubdivisionIsStrict = false;
    bool shouldStealNotes = true;

protected:
    /** Renders the range, splitting it at MIDI events. */
    void processBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& midiData,
                       int startSample, int numSamples);

    /** Advances the clock; the audio thread is its only writer, other threads only read it. */
    void advanceSampleClock (int numSamples) noexcept
    {
        sampleClock.store (sampleClock.load (std::memory_order_relaxed) + numSamples, std::memory_order_relaxed);
    }

private:
    SynthesizerVoice* pickVoiceToSteal (SoundPoint* sound, bool includeLeaving);

    std::atomic<juce::int64> sampleClock { 0 };
    std::vector<SynthesizerVoice*> stealCandidates;

    JUCE_DECLARE_NON_COPYABLE (Synthesizer)
};
