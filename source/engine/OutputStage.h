#pragma once

#include "SkippedMidi.h"

#include <juce_audio_basics/juce_audio_basics.h>

class InstrumentSettings;

/** What reaches the host: the output level, ramped when it changes and never above +24 dB, and
    the MIDI of blocks rendered silent while a load held the render lock, replayed before the next
    block that renders. Audio thread only; fixed size, so nothing here allocates or locks. */
class OutputStage
{
public:
    /** How long a change of the output level takes, in samples. */
    static constexpr int rampSamples = 2000;

    explicit OutputStage (const InstrumentSettings& settings);

    /** A block rendered silent: keeps what its messages leave for the next one. */
    void skip (const juce::MidiBuffer& midi, int startSample, int numSamples) noexcept
    {
        skipped.note (midi, startSample, numSamples);
    }

    /** Hands what the skipped blocks left to the synthesizer, before a block renders. */
    template <typename Handler>
    void replaySkipped (Handler&& handle)
    {
        skipped.replay (std::forward<Handler> (handle));
    }

    /** Applies the "outputvol" setting to the range, rendered or silent. */
    void applyLevel (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

private:
    const InstrumentSettings& settings;
    juce::SmoothedValue<float> gain;
    SkippedMidi skipped;
};
