#pragma once

/** The soft pedal's colour on one note: quieter by its depth in decibels, and as much again
    above a corner near 1 kHz (a first-order high shelf), as a hammer striking fewer strings with
    its softer felt sounds. How far the pedal was down is set when the note starts; the depth
    follows the "Soft Pedal" setting for as long as the note sounds, gliding to each new value.
    The voice passes its players' output through it. Audio thread, inside the voice. */
class SoftTone
{
public:
    /** `pedal` is how far the soft pedal is down, 0..1, and `decibels` the depth at full pedal;
        zero, negative or no number for the pedal leaves the note as it is (inactive). */
    void start (float pedal, float decibels, double sampleRate) noexcept;
    void stop() noexcept { struck = false; }

    /** The depth at full pedal now: a change glides over `glideSeconds`. */
    void follow (float decibels) noexcept;

    /** False while the note sounds as it would with the pedal up (inactive, or no depth). */
    bool isActive() const noexcept { return struck && (gain != 1.0f || remaining > 0); }

    /** Adds the coloured input into the output; a null right output takes the mono mix. */
    void addTo (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    static constexpr double cornerHz = 1000.0;
    static constexpr float deepest = 24.0f;
    static constexpr double glideSeconds = 0.02;

private:
    static float gainOf (float pedal, float decibels) noexcept;

    bool struck = false;
    float pedalShare = 0.0f, setting = 0.0f;
    float gain = 1.0f, target = 1.0f, step = 0.0f, coefficient = 0.0f;
    int remaining = 0, glideSamples = 1;
    float lowLeft = 0.0f, lowRight = 0.0f;
};
