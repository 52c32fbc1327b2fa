#pragma once

/** The colour of a damper's felt on a key-up note at half pedal: the partials above a corner near
    1 kHz fade faster than the rest (a first-order high shelf that closes as the note is damped).
    The voice passes its players' output through it while it is active. Audio thread, inside the
    voice. */
class DampingTone
{
public:
    /** Inactive: the note's colour as recorded. */
    void reset() noexcept;

    /** Closes the shelf by `decibelsPerSecond` from where it is; 0 (or no number) holds it there. */
    void close (double decibelsPerSecond, double sampleRate) noexcept;

    bool isActive() const noexcept { return active; }

    /** Colours the stereo pair in place. */
    void process (float* left, float* right, int numSamples) noexcept;

    static constexpr double cornerHz = 1000.0;
    static constexpr float shutGain = 1.0e-3f; // the shelf closes no further than -60 dB

private:
    bool active = false;
    float highGain = 1.0f, factor = 1.0f, coefficient = 0.0f;
    float lowLeft = 0.0f, lowRight = 0.0f;
};
