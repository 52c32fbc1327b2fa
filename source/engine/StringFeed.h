#pragma once

#include "SympatheticStrings.h"
#include "model/SamplerSoundPoint.h"

#include <array>
#include <atomic>

class InstrumentSettings;
class PedalModel;
class TuningExchange;

/** The strings that ring in sympathy with what the voices play: their dampers lifted as the
    pedal model says, tuned as the instrument tunes its notes, placed where the set's keys sit in
    the stereo image, and fed the voices' sound in chunks, each lifted key's own note apart.
    Audio thread, but for `prepare` (holding the render lock) and the placement (below). */
class StringFeed
{
public:
    StringFeed (const InstrumentSettings& settings, const TuningExchange& tuning, const PedalModel& pedals);

    /** Sizes the strings for the rate; under the render lock. */
    void prepare (double sampleRate) { strings.prepare (sampleRate); }

    /** Renders the voices through `renderVoices (buffer, start, count, StringFeed*)` (which
        returns whether a player ended): at once when the resonance is off, else in chunks the
        strings take, with each lifted key's note handed to them apart, then the strings' sound.
        True when a player ended. */
    template <typename RenderVoices>
    bool render (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples, RenderVoices&& renderVoices)
    {
        const auto level = resonanceLevel();
        if (! strings.isEngaged (level))
            return renderVoices (outputAudio, startSample, numSamples, nullptr);

        prepareBlock();

        bool anyEnded = false;
        for (int done = 0; done < numSamples; done += SympatheticStrings::chunkSamples)
        {
            const int n = juce::jmin (SympatheticStrings::chunkSamples, numSamples - done);
            anyEnded = renderVoices (outputAudio, startSample + done, n, this) || anyEnded;
            strings.process (outputAudio, startSample + done, n, damperLifts, level);
        }
        return anyEnded;
    }

    /** The key's string is lifted: its note is the string's own sound. */
    bool isLifted (int note) const noexcept
    {
        return juce::isPositiveAndBelow (note, 128) && damperLifts[(size_t) note] > 0.0f;
    }

    void beginNote (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        strings.beginNote (buffer, startSample, numSamples);
    }

    void endNote (int note, const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        strings.endNote (note, buffer, startSample, numSamples);
    }

    int activeStrings() const noexcept { return strings.activeStrings(); }

    //--- Where each key's string sits in the stereo image (see StringPlacement), by MIDI note:
    //    measured by the loader thread at the end of its pass, centred by every mapping load
    //    (under the render lock), read by the audio thread.

    /** Measures where the loaded set's keys sit. */
    void place (const std::vector<SamplerSoundPoint::Ptr>& points);
    void centre();

private:
    float resonanceLevel() const noexcept;

    /** Lifts, tunes and places the strings for the block. */
    void prepareBlock() noexcept;

    /** The frequency of the key's string, Hz: the key as the instrument tunes its notes. */
    double stringFrequency (int key) const noexcept;

    const InstrumentSettings& settings;
    const TuningExchange& tuning;
    const PedalModel& pedals;

    //--- Audio thread; `strings` is sized under the render lock.
    SympatheticStrings strings;
    SympatheticStrings::DamperLifts damperLifts {};

    //--- Relaxed atomics: the loader thread and mapping loads write, the audio thread reads.
    std::array<std::atomic<float>, 128> stringPlaces;
};
