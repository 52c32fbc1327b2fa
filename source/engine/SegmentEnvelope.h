#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** An attack-decay-sustain-release envelope that behaves, value for value, like juce::ADSR
    (same rates, same float arithmetic, same state changes), and can also hand out a straight
    segment of itself: a renderer then adds the increment per sample in its own loop instead of
    calling getNextSample, and writes the reached level back. */
class SegmentEnvelope
{
public:
    using Parameters = juce::ADSR::Parameters;

    SegmentEnvelope() noexcept { recalculateRates(); }

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        ++revision;
    }

    /** The shape of a recorded instrument's fade instead of straight lines: after `holdSeconds` at
        full level the decay falls in decibels at a steady rate, `decay` seconds per 100 dB, down
        to the sustain level, and the release falls `release` seconds per 100 dB until 100 dB
        down. Segments then follow it in short straight pieces. Set before noteOn. */
    void setDecibelDecay (bool shouldFallInDecibels, float holdSeconds) noexcept;
    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }
    bool fallsInDecibels() const noexcept { return decibelDecay; }

    bool isActive() const noexcept { return state != State::idle; }
    void reset() noexcept;
    void noteOn() noexcept;
    void noteOff() noexcept;
    float getNextSample() noexcept;

    /** How fast the release runs, 0..1: 1 as set, 0 holds the level where it is (a damper lifted
        again by the pedal), between them slower. Any other value, NaN included, reads as 1. */
    void setReleaseSpeed (float speed) noexcept;
    float getReleaseSpeed() const noexcept { return releaseSpeed; }

    /** Makes the release fall `decibelsPerSecond` dB per second (in short straight pieces, as a
        decibel release), whatever its own shape: a damper's felt touching the string. 0 holds;
        setReleaseSpeed returns the release to its own shape. A negative or no number holds too. */
    void setReleaseDamping (double decibelsPerSecond) noexcept;

    /** A stretch of samples over which getNextSample would return level + increment, then that
        plus the increment again, and so on, in float, without changing state. */
    struct Segment
    {
        float level;     // the value before the first sample of the stretch
        float increment; // added once per sample (a falling stage's rate, negated)
        int length;      // samples certainly inside the stage; 0 near its end or when idle
    };

    Segment currentSegment() const noexcept;

    /** The level the last sample reached (a segment's `level`). */
    float currentLevel() const noexcept { return envelopeVal; }

    /** Changes with every call that moves the envelope, except continueFrom: a renderer that
        finds it unchanged knows its segment still holds. */
    unsigned int getRevision() const noexcept { return revision; }

    /** After rendering `samples` (at most `length`) samples of a segment: the level its last
        sample reached. */
    void continueFrom (float reachedLevel, int samples) noexcept
    {
        envelopeVal = reachedLevel;
        pieceLeft -= samples;
    }

private:
    enum class State
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    void recalculateRates() noexcept;
    void goToNextState() noexcept;
    void enterDecay() noexcept;
    void startDecibelPiece (double factorPerSample) noexcept;

    /** Steps of `rate` that certainly stay short of `distance`, allowing for the rounding of
        every float addition on values up to `magnitude`. */
    static int stepsWithin (double distance, float rate, float magnitude) noexcept;

    State state = State::idle;
    unsigned int revision = 0;
    Parameters parameters;
    double sampleRate = 44100.0;
    float envelopeVal = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    float releaseSpeed = 1.0f;

    bool damped = false;
    double dampingFactorPerSample = 1.0;

    /** The release's fall per sample at the current speed. */
    float releaseStep() const noexcept { return releaseSpeed == 1.0f ? releaseRate : releaseRate * releaseSpeed; }

    // The decibel decay runs in straight pieces of this many samples, or the hold's rest.
    static constexpr int pieceSamples = 256;
    bool decibelDecay = false;
    float holdSeconds = 0.0f;
    double decayFactorPerSample = 1.0, releaseFactorPerSample = 1.0;
    static constexpr float decibelFloor = 1.0e-5f; // where a decibel release ends: 100 dB down
    juce::int64 holdLeft = 0;
    int pieceLeft = 0;
    float pieceIncrement = 0.0f;
};
