#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

struct TuningTable;

/** Sympathetic resonance: one string per piano key (A0..C8), each a feedback delay tuned to its
    key, so it rings at every harmonic of the key. The instrument's output excites the strings
    whose dampers are lifted (a key held down, or the sustain pedal) and what they ring is added
    back to the output. A string whose damper is down takes no input and rings out within a
    fraction of a second; strings that are silent and damped cost nothing.

    Threads: `prepare` (it allocates) on a thread that holds the render lock; everything else on
    the audio thread. */
class SympatheticStrings
{
public:
    static constexpr int lowestNote = 21, highestNote = 108;
    static constexpr int numStrings = highestNote - lowestNote + 1;
    static constexpr int chunkSamples = 256;

    /** Samples a string runs at a time with no wrap of its delay line: the line is this much
        longer than the string, so what a stretch writes never overlaps what it reads and the
        stretch vectorises. */
    static constexpr int stretchSamples = 64;

    /** Sizes every string for the rate and silences them. */
    void prepare (double sampleRate);

    /** Tunes every string to its key's pitch in the table, when the table is one they are not in
        yet. A ringing string keeps ringing, at its new pitch. */
    void tune (const TuningTable& table) noexcept;

    /** A string's pitch: its key's in the table, moved by octaves into the room its line has (an
        octave below the key's equal-tempered pitch to a quarter of the rate). */
    static double frequencyOf (int note, const TuningTable& table, double sampleRate) noexcept;

    /** How far each key's damper is lifted, 0 (down) .. 1 (up), indexed by MIDI note. */
    using DamperLifts = std::array<float, 128>;

    /** Adds the strings' ringing, excited by what the buffer holds in the range, at `level`
        (0..1). With level 0 nothing is added and every string falls silent at once. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const DamperLifts& lifts,
                  float level) noexcept;

    /** Strings currently ringing or lifted (those that cost time). */
    int activeStrings() const noexcept;

    /** Ring time to -60 dB of an undamped string, seconds: long in the bass, short in the treble. */
    static double undampedSeconds (int note) noexcept;

    /** Ring time of a string whose damper is down. */
    static constexpr double dampedSeconds = 0.08;

    /** What a full level adds: a string driven at its own pitch rings back at this share. */
    static constexpr float fullLevel = 0.25f;

private:
    struct String
    {
        int offset = 0, length = 0, write = 0; // its delay line in `memory`
        int whole = 0;                         // the delay's whole samples
        float fraction = 0.0f;                 // and its fraction
        float undampedLoss = 0.0f, dampedLoss = 0.0f; // nepers per period
        bool active = false;
        float loudest = 0.0f;                  // of the last chunk: when to stop
    };

    void runString (String& s, float lift, const float* input, float* wet, int numSamples) noexcept;

    /** One stretch of samples: none of the line's indices wraps inside it. */
    static void runStretch (const float* ahead, const float* behind, float* written, const float* in, float* out, int count,
                            float feedback, float aheadWeight, float behindWeight, float drive) noexcept;
    void silence (String& s) noexcept;
    void setPitch (String& s, int note, double frequency) noexcept;

    std::vector<float> memory;
    std::array<String, numStrings> strings;
    std::array<float, chunkSamples> input {}, wet {};
    bool prepared = false;
    double rate = 0.0;
    bool tuned = false;            // to the table whose serial is `tunedSerial`
    std::uint32_t tunedSerial = 0;
};
