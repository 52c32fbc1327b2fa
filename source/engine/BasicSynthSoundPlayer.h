/*
 * Declares the pooled player for oscillator points, whose phase, step and level are set at each
 * start and used by the render loop.
 */
#pragma once

#include "SoundPlayer.h"
#include "model/BasicSynthSoundPoint.h"

/** Plays an oscillator point: a sine at the note's pitch, or white noise. */
class BasicSynthSoundPlayer : public SoundPlayer
{
public:
    BasicSynthSoundPlayer (BasicSynthSoundPoint& point, VoicePoint& voice);

    void startNote (int note, float velocity, int pitchWheel) override;
    void startDeferred (int note, float velocity, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, int pitchWheel) override;

    juce::Random noiseSource;
    /* The same point the base class is given. */
    BasicSynthSoundPoint& synthPoint;
    /* Phase in radians, advanced by angleDelta per sample. */
    double currentAngle = 0.0;
    double angleDelta = 0.0;
    double level = 0.0;

private:
    void start (int note, float velocity, bool withTranspose);
};
