#pragma once

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** Sympathetic resonance: one string per piano key (A0..C8), each a feedback delay tuned to its
    key, so it rings at every harmonic of the key, the higher ones dying sooner (a gentle low-pass
    in the loop). The instrument's output excites the strings whose dampers are lifted (a key held
    down, or the sustain pedal) and what they ring is added back, each string where its key sits
    in the stereo image. A key whose note sounds is excited by everything but its own note: its
    recording is that string already, and what the others make it ring comes on top. A string
    whose damper is down takes no input and rings out within a fraction of a second; strings that
    are silent, damped or with nothing to drive them, cost nothing.

    Threads: `prepare` (it allocates) on a thread that holds the render lock; everything else on
    the audio thread. */
class SympatheticStrings
{
public:
    static constexpr int lowestNote = 21, highestNote = 108;
    static constexpr int numStrings = highestNote - lowestNote + 1;

    /** The most samples `process` takes at once with the notes' own signals apart. */
    static constexpr int chunkSamples = 256;

    /** Sizes every string for the rate, tunes it to equal temperament at A = 440 Hz, centres it
        and silences it. */
    void prepare (double sampleRate);

    /** Lowest a string can be tuned: this far below its key at A = 440 Hz (a little over the
        Detune's octave). */
    static constexpr double lowestTuningRatio = 1.0 / 2.1;

    /** Tunes the key's string; a frequency its line cannot hold is moved by octaves into its
        room (the nearest it can hold, for one that is not a frequency). */
    void tune (int note, double hz) noexcept;

    /** Places the key's string in the stereo image: `rightShare` of its power on the right,
        0 (left) .. 1 (right), 0.5 in the centre. */
    void place (int note, float rightShare) noexcept;

    /** How far each key's damper is lifted, 0 (down) .. 1 (up), indexed by MIDI note. */
    using DamperLifts = std::array<float, 128>;

    /** True while the strings have something to do at this level (0..1): ringing, or fading in
        or out. False means `process` would change nothing and no own signal is wanted. */
    bool isEngaged (float level) const noexcept;

    /** A note's own signal: call `beginNote` before a voice of the key renders into the range
        (at most chunkSamples) and `endNote` after; its string is then excited by the rest only. */
    void beginNote (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void endNote (int note, const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Adds the strings' ringing, excited by what the buffer holds in the range, at `level`
        (0..1), to which it glides over `levelGlideSeconds`. Once the level reaches 0 every string
        falls silent. The notes' own signals apply to a range of at most chunkSamples. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const DamperLifts& lifts,
                  float level) noexcept;

    /** Strings currently ringing or lifted and driven (those that cost time). */
    int activeStrings() const noexcept;

    /** Ring time to -60 dB of an undamped string's fundamental, seconds: long in the bass, short
        in the treble. */
    static double undampedSeconds (int note) noexcept;

    /** Ring time of a string whose damper is down. */
    static constexpr double dampedSeconds = 0.08;

    /** What a full level adds: a string driven at its own pitch rings back at this share. */
    static constexpr float fullLevel = 0.25f;

    /** How long a change of level takes. */
    static constexpr double levelGlideSeconds = 0.05;

    /** The loop's low-pass, [c, 1 - 2c, c]: it takes about `lossAt1kHz` nepers a second from a
        partial at 1 kHz, and (f / 1 kHz)² as much at f, whatever the string; at most this c (a
        zero at the Nyquist frequency), which the strings below C4 reach and keep; less where it
        would shorten a string's fundamental by more than `fundamentalShare`. */
    static constexpr double lossAt1kHz = 1.1;
    static constexpr double lowPassAtMost = 0.25;
    static constexpr double fundamentalShare = 0.7;

private:
    struct String
    {
        int offset = 0, length = 0, write = 0; // its delay line in `memory`
        double hz = 0.0, lowestHz = 0.0;
        int whole = 1;                                // the delay's whole samples
        std::array<float, 4> taps {};                 // fractional delay and low-pass in one
        float undampedLoss = 0.0f, dampedLoss = 0.0f; // nepers per period at the fundamental
        float filterLoss = 0.0f;                      // of those, what the taps take there
        float rightShare = 0.5f, leftGain = 1.0f, rightGain = 1.0f;
        float lift = -1.0f, feedback = 0.0f, drive = 0.0f; // the loop at the last lift it ran with
        bool active = false, ownSignal = false;
    };

    /** Runs the string over the range; `driven` says whether anything came in. */
    void runString (String& s, float lift, bool driven, const float* input, float* left, float* right,
                    int numSamples) noexcept;

    /** One stretch of samples: none of the line's indices wraps inside it, and it reads nothing
        it writes, so it vectorises. */
    static void runStretch (const float* ahead, float* written, const float* in, float* left, float* right, int count,
                            const std::array<float, 4>& taps, float feedback, float drive, float leftGain,
                            float rightGain) noexcept;

    /** Samples a string runs at a time with no wrap of its delay line: the line is this much
        longer than the longest string it holds, so what a stretch writes never overlaps what it
        reads. */
    static constexpr int stretchSamples = 64;
    void silence (String& s) noexcept;

    std::vector<float> memory;
    std::array<String, numStrings> strings;
    std::vector<float> own; // each string's own notes, chunkSamples a string
    std::array<float, chunkSamples> input {}, excitation {}, levels {}, wetLeft {}, wetRight {}, beforeLeft {},
        beforeRight {};
    double rate = 0.0;
    float currentLevel = 0.0f, targetLevel = 0.0f, levelStep = 0.0f;
    int glideSamples = 1;
    bool prepared = false, anyOwn = false;
};
