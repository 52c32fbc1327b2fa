// The block renderer takes whole stretches at a time where nothing changes but the read position
// and the envelope; those stretches must sound like the per-sample path in every channel layout.
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

struct Layout
{
    int sourceChannels, outputChannels;
};

struct Playback
{
    const char* name;
    int loopMode, reverse;
};

/** A 44.1 kHz sine played a major third up at 48 kHz and bent half way through the hold, so
    reads fall between frames and the pitch changes between blocks, with an
    envelope whose attack, decay, sustain and release all sound within the render, loud enough that
    1e-6 is a fine tolerance. */
juce::AudioBuffer<float> playInBlocks (Layout layout, Playback playback, int blockSize, int bitsPerSample = 24,
                                       float compression = 0.0f)
{
    // Of 16-bit values, so a 24-bit monolith holds exactly what a 16-bit one does.
    auto recording = sineWave (220, 2.0, 44100, 0.5f, layout.sourceChannels, 0.7f);
    for (int ch = 0; ch < recording.getNumChannels(); ++ch)
        for (int i = 0; i < recording.getNumSamples(); ++i)
            recording.setSample (ch, i, std::round (recording.getSample (ch, i) * 32768.0f) / 32768.0f);

    SamplerRig rig (recording, 44100, 48000, 60,
                    { { Ids::loopStart, 0.3 },
                      { Ids::loopEnd, 0.6 },
                      { Ids::loopCrossfadeSeconds, 0.05 },
                      { Ids::loopMode, playback.loopMode },
                      { Ids::attack, 0.05 },
                      { Ids::decay, 0.4 },
                      { Ids::sustain, 0.3 },
                      { Ids::release, 0.3 },
                      { Ids::gain, 40.0 } },
                    nullptr, bitsPerSample);
    rig.setting (Ids::reversesamplers, playback.reverse);
    rig.setting (Ids::forwardcompressvoices, compression);
    rig.setting (Ids::reversesamplelength, 0.9);
    return render (
        rig.synth,
        { { 0, noteOn (64, 90) }, { 20000, juce::MidiMessage::pitchWheel (1, 12000) }, { 40000, noteOff (64) } }, 72000,
        blockSize, layout.outputChannels);
}

TEST (RenderPathAgreement, EveryLayoutAndLoopModeRendersLikeThePerSamplePath)
{
    const Layout layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } };
    const Playback playbacks[] = {
        { "loop off", 0, 0 }, { "forward loop", 1, 0 }, { "ping-pong loop", 2, 0 }, { "reversed", 0, 1 }
    };

    for (const int bits : { 24, 16 })
    {
        for (const auto& layout : layouts)
        {
            for (const auto& playback : playbacks)
            {
                // Blocks shorter than the steady path's minimum take the per-sample path throughout;
                // small blocks carry runs across their boundaries.
                const auto perSample = playInBlocks (layout, playback, 7, bits);
                for (const int blockSize : { 512, 64, 33 })
                {
                    const auto steady = playInBlocks (layout, playback, blockSize, bits);
                    const auto what = std::to_string (layout.sourceChannels) + " into "
                                      + std::to_string (layout.outputChannels) + " channels, " + playback.name
                                      + ", blocks of " + std::to_string (blockSize) + ", " + std::to_string (bits)
                                      + " bits";
                    EXPECT_LT (maxDifference (perSample, steady), 1e-6f) << what;
                    EXPECT_GT (peak (steady, 0, 40000), 0.1f) << what;
                }
            }
        }
    }
}

TEST (RenderPathAgreement, SixteenBitFramesSoundBitForBitAsTheirFloats)
{
    // A recording of 16-bit values, held once as 16-bit integers and once as floats of the same
    // values (a 24-bit monolith): every path renders the same floats.
    const Playback playbacks[] = { { "forward loop", 1, 0 }, { "reversed", 0, 1 } };
    for (const int channels : { 1, 2 })
        for (const auto& playback : playbacks)
            for (const int blockSize : { 512, 33, 7 })
            {
                for (const float compression : { 0.0f, 0.7f }) // the compression reads ahead sample by sample
                {
                    const auto held16 = playInBlocks ({ channels, 2 }, playback, blockSize, 16, compression);
                    const auto heldAsFloat = playInBlocks ({ channels, 2 }, playback, blockSize, 24, compression);
                    EXPECT_EQ (maxDifference (held16, heldAsFloat), 0.0f)
                        << channels << " channels, " << playback.name << ", blocks of " << blockSize << ", compression "
                        << compression;
                }
            }
}

TEST (RenderPathAgreement, ANoteCutOffInsideARunStopsAsOnThePerSamplePath)
{
    // All sound off fades the looping note out within a block that began inside a run.
    const auto play = [] (int blockSize)
    {
        SamplerRig rig (sineWave (220, 2.0, 44100, 0.5f, 2, 0.7f), 44100, 48000, 60,
                        { { Ids::loopStart, 0.3 }, { Ids::loopEnd, 0.6 }, { Ids::loopMode, 1 }, { Ids::gain, 40.0 } });
        return render (rig.synth, { { 0, noteOn (64, 90) }, { 30011, juce::MidiMessage::allSoundOff (1) } }, 36000,
                       blockSize, 2);
    };

    const auto perSample = play (7);
    for (const int blockSize : { 512, 64, 33 })
    {
        const auto steady = play (blockSize);
        EXPECT_LT (maxDifference (perSample, steady), 1e-6f) << "blocks of " << blockSize;
        EXPECT_GT (peak (steady, 29000, 1000), 0.1f) << "blocks of " << blockSize;
        EXPECT_EQ (peak (steady, 31000, 5000), 0.0f) << "blocks of " << blockSize;
    }
}
} // namespace
