#pragma once

/** The soft pedal's colour on one note: quieter by its depth in decibels, and as much again
    above a corner near 1 kHz (a first-order high shelf), as a hammer striking fewer strings with
    its softer felt sounds. Set when the note starts; the voice passes its players' output through
    it. Audio thread, inside the voice. */
class SoftTone
{
public:
    /** Depth in dB; zero, negative or no number leaves the note as it is (inactive). */
    void start (float decibels, double sampleRate) noexcept;
    void stop() noexcept { active = false; }
    bool isActive() const noexcept { return active; }

    /** Adds the coloured input into the output; a null right output takes the mono mix. */
    void addTo (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    static constexpr double cornerHz = 1000.0;
    static constexpr float deepest = 24.0f;

private:
    bool active = false;
    float gain = 1.0f, highGain = 1.0f, coefficient = 0.0f;
    float lowLeft = 0.0f, lowRight = 0.0f;
};
