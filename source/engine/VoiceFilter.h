#pragma once

#include "model/PointFilter.h"

#include <array>

/** One voice's low-pass as an SFZ player runs it (sfizz 1.2's lpf_2p and lpf_1p): the cutoff set
    per note by the key and velocity, moved by its own envelope, recomputed every controlInterval
    frames. The two-pole is the bilinear-transform resonant low-pass whose gain at the cutoff is
    the resonance; the one-pole is y = (1 - p) x + p y' with p = e^-w, 3 dB down at the cutoff.
    Runs in double: a cutoff of a few tens of hertz at 48 kHz puts the poles too close to 1 for
    float. Audio thread, inside the player that owns it; nothing allocates. */
class VoiceFilter
{
public:
    static constexpr int controlInterval = 16;
    static constexpr int maxChannels = 8;

    /** Starts a note: its state silent, its envelope at the beginning. A shape that is not on
        leaves the filter off (isOn false). `velocity` is 0..1. */
    void start (const FilterShape& shape, int key, float velocity, double sampleRate) noexcept;

    /** The note was let go: the envelope releases from where it is. */
    void release() noexcept;

    void stop() noexcept { on = false; }
    bool isOn() const noexcept { return on; }

    /** Filters the channels in place (each its own state, up to maxChannels; any further ones
        pass unchanged). */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The cutoff the frames just processed ran at, in hertz. */
    double currentCutoffHz() const noexcept { return cutoffHz; }

private:
    void tick() noexcept; // the envelope moves on controlInterval frames; the coefficients follow
    void setCutoff (double hz) noexcept;

    enum class Stage
    {
        delay,
        attack,
        hold,
        decay,
        sustain,
        release,
        done
    };

    bool on = false;
    FilterShape shape;
    double rate = 44100.0;
    double baseCutoffHz = 0.0, cutoffHz = 0.0, highestHz = 0.0;
    double halfOverQ = 0.5; // of the two-pole, set per note

    // The envelope, its stages in frames.
    Stage stage = Stage::done;
    double level = 0.0, stageFrames = 0.0;
    double attackStep = 1.0, decayFactor = 0.0, releaseFactor = 0.0; // per control interval
    int untilTick = 0;                                               // frames left of this interval

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    std::array<std::array<double, 2>, maxChannels> state {};
};
