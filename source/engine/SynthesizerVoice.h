#pragma once

#include "model/SoundPoint.h"

/** The generic voice interface the synthesizer manages. */
class SynthesizerVoice
{
public:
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
    bool isPlayingButReleased() const { return isVoiceActive() && ! (keyIsDown || sustainPedalDown || sostenutoPedalDown); }

    bool wasStartedBefore (const SynthesizerVoice& other) const noexcept { return noteOnTime < other.noteOnTime; }

    int currentlyPlayingNote = -1;
    int currentPlayingMidiChannel = 0;
    juce::uint32 noteOnTime = 0;
    double currentSampleRate = 44100.0;
    SoundPoint::Ptr currentlyPlayingSound;
    bool keyIsDown = false;
    bool sustainPedalDown = false;
    bool sostenutoPedalDown = false;

    /** Fading out because fewer voices may sound now; held by nothing, it is stolen first. */
    bool leaving = false;
};
