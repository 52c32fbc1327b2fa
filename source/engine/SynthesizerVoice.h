#pragma once

#include "model/SoundPoint.h"

/** The generic voice interface the synthesizer manages. What the voice plays and what holds it
    (its key, the sustain and sostenuto pedals) are read through the getters and changed only
    through the calls below, so a voice's state never changes behind its back. */
class SynthesizerVoice
{
public:
    /* Virtual because the synthesizer's OwnedArray deletes voices through this base type. */
    virtual ~SynthesizerVoice() = default;

    virtual bool canPlaySound (SoundPoint* sound) = 0;
    virtual void startNote (int midiNoteNumber, float velocity, SoundPoint* sound, int currentPitchWheelPosition) = 0;
    virtual void stopNote (float velocity, bool allowTailOff) = 0;
    virtual bool isVoiceActive() const { return currentlyPlayingSound != nullptr; }
    virtual void pitchWheelMoved (int newPitchWheelValue) {}
    virtual void controllerMoved (int controllerNumber, int newControllerValue) {}
    virtual void aftertouchChanged (int newAftertouchValue) {}
    virtual void channelPressureChanged (int newChannelPressureValue) {}
    virtual void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) = 0;
    virtual void setCurrentPlaybackSampleRate (double newRate) { currentSampleRate = newRate; }

    /** An idle voice (channel 0) answers every channel; it holds nothing, so that is harmless. */
    virtual bool isPlayingChannel (int midiChannel) const
    {
        return currentPlayingMidiChannel == midiChannel || currentPlayingMidiChannel == 0;
    }

    /** Sounding, but held by neither key, sustain nor sostenuto. */
    bool isPlayingButReleased() const
    {
        return isVoiceActive() && ! (keyIsDown || sustainPedalDown || sostenutoPedalDown);
    }

    /* Voices with equal times are not before one another, so the steal sort leaves them in list
       order. */
    bool wasStartedBefore (const SynthesizerVoice& other) const noexcept { return noteOnTime < other.noteOnTime; }

    int getCurrentlyPlayingNote() const noexcept { return currentlyPlayingNote; }

    /** The channel of the note; 0 once the voice has let it go. */
    int getPlayingChannel() const noexcept { return currentPlayingMidiChannel; }

    /** Which note-on started the voice: later ones count higher. */
    juce::uint32 getStartOrder() const noexcept { return noteOnTime; }
    double getSampleRate() const noexcept { return currentSampleRate; }
    bool isKeyDown() const noexcept { return keyIsDown; }
    bool isSustainPedalDown() const noexcept { return sustainPedalDown; }
    bool isSostenutoPedalDown() const noexcept { return sostenutoPedalDown; }

    /** Fading out because fewer voices may sound now; held by nothing, it is stolen first. */
    bool isLeaving() const noexcept { return leaving; }

    /** Takes a note: its key down, the sustain pedal holding it if `sustained`, not leaving. */
    void beginNote (int midiNoteNumber, int midiChannel, juce::uint32 startOrder, bool sustained) noexcept
    {
        currentlyPlayingNote = midiNoteNumber;
        currentPlayingMidiChannel = midiChannel;
        noteOnTime = startOrder;
        keyIsDown = true;
        sostenutoPedalDown = false;
        sustainPedalDown = sustained;
        leaving = false;
    }

    void setKeyDown (bool isNowDown) noexcept { keyIsDown = isNowDown; }
    void setSustainPedalDown (bool isNowDown) noexcept { sustainPedalDown = isNowDown; }
    void setSostenutoPedalDown (bool isNowDown) noexcept { sostenutoPedalDown = isNowDown; }

    /** Let go for a lowered polyphony: held by nothing from now on. */
    void leave() noexcept
    {
        leaving = true;
        keyIsDown = sustainPedalDown = sostenutoPedalDown = false;
    }

protected:
    int currentlyPlayingNote = -1;
    int currentPlayingMidiChannel = 0;
    juce::uint32 noteOnTime = 0;
    double currentSampleRate = 44100.0;
    SoundPoint::Ptr currentlyPlayingSound;
    bool keyIsDown = false;
    bool sustainPedalDown = false;
    bool sostenutoPedalDown = false;
    bool leaving = false;
};
