/*
 * Plays synthetic recordings, chiefly 220 Hz sines, through the sampler and checks pitch, looping,
 * reverse play, level, channel layout and the end of the data. The usual path is to build a
 * SamplerRig from a recording and its point properties, change settings, start a note and render
 * with play. Assertions read the rendered audio, the player's own fields, or both. Settings go in
 * before the note starts, so that it begins with them. The last tests compare two render block
 * sizes and count allocations.
 */
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

TEST (SamplePitch, RatiosFromRootNoteAndRates)
{
    struct Case
    {
        const char* what;
        double sourceRate, outputRate;
        int note;
        bool repitch;
        double expectedRatio;
    };
    // 48000 / 44100 = 1.0884354. Note 84 is two octaves above the root, so a ratio four times as
    // large would show that the last case had been repitched after all.
    const Case cases[] = { { "octave above the root", 44100, 44100, 72, true, 2.0 },
                           { "48k source at 44.1k", 48000, 44100, 60, true, 1.0884354 },
                           { "no repitch keeps the rate ratio", 48000, 44100, 84, false, 1.0884354 } };

    for (const auto& c : cases)
    {
        SamplerRig rig (sineWave (220, 1.0, c.sourceRate), c.sourceRate, c.outputRate, 60,
                        { { Ids::shouldRepitch, c.repitch } });
        auto* player = rig.start (c.note);
        ASSERT_NE (player, nullptr) << c.what;
        EXPECT_NEAR (player->pitchRatio, c.expectedRatio, 1e-6) << c.what;

        const auto out = rig.play ({}, 8192);
        // The recording advances `ratio` source frames per output frame.
        EXPECT_NEAR (measureFrequency (out, 0, 1000, 7000, c.outputRate),
                     220.0 * c.expectedRatio * c.outputRate / c.sourceRate, 0.5)
            << c.what;
    }
}

TEST (SamplePitch, PitchWheelBendsByTheRange)
{
    SamplerRig rig (sineWave (220, 2.0, 48000), 48000, 48000, 60);
    rig.play ({ { 0, noteOn (60) } }, 512);
    // The note was started by a MIDI event and not by rig.start, so its player has to be fetched
    // from the voice that sounds it.
    const int v = inspect::voicePlayingNote (rig.synth, 60);
    auto* player = dynamic_cast<SamplerSoundPlayer*> (rig.synth.getPointVoice (v)->getPlayers()[0].get());
    EXPECT_DOUBLE_EQ (player->getBentPitchRatio(), 1.0) << "centre is exactly unbent";

    // 16383 is the top of the 14-bit wheel. The expected bend is two semitones: 2^(2/12) = 1.1225,
    // which takes 220 Hz to about 246.9 Hz.
    const auto out = rig.play ({ { 0, juce::MidiMessage::pitchWheel (1, 16383) } }, 9600);
    EXPECT_NEAR (player->pitchRatio, std::pow (2.0, 2.0 / 12.0), 1e-9);
    EXPECT_NEAR (measureFrequency (out, 0, 1000, 8000, 48000), 220.0 * std::pow (2.0, 2.0 / 12.0), 0.5);
}

TEST (SampleLoop, ForwardLoopSeamHasNoClick)
{
    // A 220 Hz sine whose loop is not a whole number of periods: only the crossfade hides the seam.
    SamplerRig rig (sineWave (220, 1.0, 48000), 48000, 48000, 60,
                    { { Ids::loopStart, 0.3 },
                      { Ids::loopEnd, 0.6123 },
                      { Ids::loopCrossfadeSeconds, 0.05 },
                      { Ids::loopMode, 1 } });
    auto* player = rig.start (60);
    ASSERT_NE (player, nullptr);
    // Loop points are given in seconds and held in source frames: 14400 and 29390.4. The tolerance
    // of one frame leaves room for rounding.
    EXPECT_NEAR (player->loopStartPosition, 0.3 * 48000, 1.0);
    EXPECT_NEAR (player->loopEndPosition, 0.6123 * 48000, 1.0);

    // Three seconds from a one-second recording: whatever sounds after the first second can come
    // from the loop alone.
    const auto out = rig.play ({}, 48000 * 3);
    EXPECT_GT (peak (out, 48000 * 2, 48000), 0.0f) << "still looping after three loop lengths";

    // The steepest step of a sine is amplitude * 2 pi * f / rate, here 0.5 * 0.0288 = 0.0144 per
    // sample. A click at the seam would exceed it.
    const float sourceStep = (float) (0.5 * juce::MathConstants<double>::twoPi * 220.0 / 48000.0);
    // Playback scales the recording, so the limit is scaled by the measured peak over the recorded
    // peak of 0.5.
    const float gain = peak (out, 48000, 48000) / 0.5f;
    // The search starts at sample 2000 to leave out the note's fade-in; the factor 1.1 allows a
    // tenth more slope where the crossfade sums two stretches.
    EXPECT_LE (largestStep (out, 0, 2000, 48000 * 3), sourceStep * gain * 1.1f);
}

TEST (SampleLoop, PingPongTurnsAndReversesTheRatio)
{
    SamplerRig rig (
        sineWave (220, 1.0, 48000), 48000, 48000, 60,
        { { Ids::loopStart, 0.3 }, { Ids::loopEnd, 0.6 }, { Ids::loopCrossfadeSeconds, 0.02 }, { Ids::loopMode, 2 } });
    auto* player = rig.start (60);
    ASSERT_NE (player, nullptr);

    // 31200 frames carry the note past the loop end at 28800 and some 2400 frames back again. The
    // sign of pitchRatio is the direction of travel.
    rig.play ({}, (int) (0.65 * 48000));
    EXPECT_LT (player->pitchRatio, 0.0) << "moving backwards after the first turn";
    EXPECT_LE (player->position, player->loopEndPosition);

    // From about frame 26400, another 48000 frames go down to 14400, up to 28800, down again and
    // then about 7200 frames up, so the render stops in a forward pass. It takes in turns at both
    // ends for the step check below.
    const auto out = rig.play ({}, 48000);
    EXPECT_GT (player->pitchRatio, 0.0) << "forwards again after the second turn";
    const float sourceStep = (float) (0.5 * juce::MathConstants<double>::twoPi * 220.0 / 48000.0);
    const float gain = peak (out, 0, 48000) / 0.5f;
    EXPECT_LE (largestStep (out, 0, 0, 48000), sourceStep * gain * 1.1f);
}

TEST (SampleLoop, LoopPointsAreHeldInsideTheRegion)
{
    // The points lie at frames 24000 and 24480, 480 apart. The end stays and the start is moved
    // back to 23480 to make up the 1000.
    SamplerRig rig (sineWave (220, 1.0, 48000), 48000, 48000, 60,
                    { { Ids::loopStart, 0.5 }, { Ids::loopEnd, 0.51 }, { Ids::loopMode, 1 } });
    auto* player = rig.start (60);
    ASSERT_NE (player, nullptr);
    EXPECT_FLOAT_EQ (player->loopEndPosition, 0.51f * 48000);
    EXPECT_FLOAT_EQ (player->loopStartPosition, 0.51f * 48000 - 1000) << "a loop is at least 1000 samples long";
}

TEST (SampleReverse, StartsTheLeadIntoTheSampleAndRunsBackToItsStart)
{
    struct Case
    {
        int type;
        double bpm;
        double expectedStart;
    };
    // Type 1 starts 1.5 s in. Types 2, 3 and 4 start 1, 1.5 and 1.333 beats in, where a beat at 90
    // bpm is 60 / 90 * 44100 = 29400 frames. 90.7 bpm counts as 90, because the unrounded tempo
    // would give about 29173. A tempo of 0 falls back to a beat of 22050 frames, as at 120 bpm.
    const Case cases[] = { { 1, 120.0, 1.5 * 44100 },
                           { 2, 90.7, 29400 },
                           { 3, 90.0, 29400 * 1.5 },
                           { 4, 90.0, 29400 * 1.3333334 },
                           { 2, 0.0, 22050 } };

    for (const auto& c : cases)
    {
        // Declared before the rig, which is handed its address, so that it is destroyed after the
        // rig.
        FixedTempo tempo (c.bpm);
        SamplerRig rig (sineWave (220, 2.0, 44100), 44100, 44100, 60, {}, &tempo);
        rig.synth.settings.settings.setProperty (Ids::reversesamplers, c.type, nullptr);

        auto* player = rig.start (60);
        ASSERT_NE (player, nullptr);
        EXPECT_DOUBLE_EQ (player->pitchRatio, -1.0);
        EXPECT_NEAR (player->position, c.expectedStart, 1.0) << "type " << c.type << " at " << c.bpm;
    }

    FixedTempo tempo (120);
    SamplerRig rig (sineWave (220, 2.0, 44100), 44100, 44100, 60, {}, &tempo);
    rig.synth.settings.settings.setProperty (Ids::reversesamplers, 1, nullptr);
    // Half a second is 22050 frames, so the note reaches frame 0 after as many output samples. The
    // silence check begins 10 samples later.
    rig.synth.settings.settings.setProperty (Ids::reversesamplelength, 0.5, nullptr);
    rig.start (60);
    const auto out = rig.play ({}, 44100);
    EXPECT_GT (peak (out, 1000, 10000), 0.0f);
    EXPECT_EQ (peak (out, 22050 + 10, 10000), 0.0f) << "ended at the sample's start";
    EXPECT_EQ (inspect::activeNoteVoices (rig.synth), 0);
}

TEST (SampleEnd, UnloopedSoundFadesOverItsLast200Samples)
{
    // The sign alternates but the magnitude is constant, so the absolute value of any one output
    // sample shows the gain at that point.
    juce::AudioBuffer<float> flat (1, 4800);
    for (int i = 0; i < 4800; ++i)
        flat.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);

    SamplerRig rig (flat, 48000, 48000, 60);
    rig.start (60);
    const auto out = rig.play ({}, 9600);
    const float full = std::abs (out.getSample (0, 4000));
    // Sample 4599 is the last before the 200-sample fade and must still be at full level; sample
    // 4798 is almost at its end.
    EXPECT_NEAR (std::abs (out.getSample (0, 4800 - 201)), full, full * 0.01f);
    EXPECT_LT (std::abs (out.getSample (0, 4800 - 2)), full * 0.02f);
    EXPECT_EQ (peak (out, 4800, 4800), 0.0f);
    EXPECT_EQ (inspect::activeNoteVoices (rig.synth), 0) << "ended with its data, while the envelope still sustained";
}

TEST (SampleLevel, VelocityFactorNormalisationAndGains)
{
    SamplerRig rig (sineWave (220, 1.0, 48000, 0.25f), 48000, 48000, 60);
    rig.synth.settings.settings.setProperty (Ids::velsens, 0.5, nullptr);
    auto* player = rig.start (60, 0.2f);
    ASSERT_NE (player, nullptr);
    // Half the gain is fixed and half follows the velocity: 0.5 + 0.5 * 0.2 = 0.6.
    EXPECT_FLOAT_EQ (player->velocityGainLeft, 0.6f);
    EXPECT_FLOAT_EQ (player->velocityGainRight, 0.6f);

    const auto out = rig.play ({}, 9600);
    // Normalised to an RMS of 0.01, times the velocity factor.
    EXPECT_NEAR (rms (out, 0, 2000, 7000), 0.01f * 0.6f, 0.0003f);
}

TEST (SampleLevel, SilentSampleStaysSilentAndFinite)
{
    juce::AudioBuffer<float> zeros (1, 48000);
    zeros.clear();
    SamplerRig rig (zeros, 48000, 48000, 60);
    // With an RMS of 0, normalising and compression would both divide by zero. An infinite gain
    // times a zero sample is NaN, hence the checks on the gain and on the output.
    rig.synth.settings.settings.setProperty (Ids::forwardcompressvoices, 1.0, nullptr);
    auto* player = rig.start (60);
    ASSERT_NE (player, nullptr);
    EXPECT_TRUE (std::isfinite (player->normalisingGain));
    const auto out = rig.play ({}, 9600);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (peak (out, 0, 9600), 0.0f);
}

TEST (SampleCompression, AmountPullsTheLevelTowardTheSampleRms)
{
    const int frames = 96000;
    const auto square = steppedSquare (100.0, frames, 0.5f, 0.05f);

    const auto playWith = [&] (float amount)
    {
        SamplerRig rig (square, 48000, 48000, 60);
        rig.synth.settings.settings.setProperty (Ids::forwardcompressvoices, amount, nullptr);
        rig.start (60);
        // Stops 1000 frames short of the recording's end, so the note is still sounding when the
        // render finishes.
        return rig.play ({}, frames - 1000);
    };

    const auto plain = playWith (0.0f);
    const auto full = playWith (1.0f);
    const auto half = playWith (0.5f);

    // Half the recording is at 0.5 and half at 0.05, so its RMS is sqrt (0.12625) = 0.355.
    const float sampleRms = std::sqrt ((0.25f + 0.0025f) / 2.0f);
    // Dividing by the uncompressed render cancels the normalising gain and leaves the compressor's
    // own: 0.355 / 0.05 = 7.1 here, and 0.355 / 0.5 = 0.71 for the loud passage.
    const float quietRatio = rms (full, 0, 60000, 20000) / rms (plain, 0, 60000, 20000);
    EXPECT_NEAR (quietRatio, sampleRms / 0.05f, 0.1f) << "the quiet passage rises to the sample's RMS";
    // Half the amount goes half way in linear gain, not in decibels: 1 + 6.1 * 0.5 = 4.05.
    EXPECT_NEAR (rms (half, 0, 60000, 20000) / rms (plain, 0, 60000, 20000), 1.0f + (sampleRms / 0.05f - 1.0f) * 0.5f,
                 0.1f);
    EXPECT_NEAR (rms (full, 0, 10000, 20000) / rms (plain, 0, 10000, 20000), sampleRms / 0.5f, 0.02f)
        << "the loud one falls";
}

TEST (SampleChannels, MonoAndStereoSourcesIntoMonoAndStereoOutputs)
{
    SamplerRig stereo (sineWave (220, 0.5, 48000, 0.5f, 2, 0.5f), 48000, 48000, 60);
    stereo.start (60);
    const auto two = stereo.play ({}, 4800, 2);
    EXPECT_NEAR (rms (two, 1, 1000, 3000) / rms (two, 0, 1000, 3000), 0.5f, 0.01f);

    SamplerRig stereoToMono (sineWave (220, 0.5, 48000, 0.5f, 2, 0.5f), 48000, 48000, 60);
    stereoToMono.start (60);
    const auto one = stereoToMono.play ({}, 4800, 1);
    // The right channel is half the left, so the mean is (1 + 0.5) / 2 = 0.75 of the left; a plain
    // sum would give 1.5.
    EXPECT_NEAR (rms (one, 0, 1000, 3000) / rms (two, 0, 1000, 3000), 0.75f, 0.02f) << "a mono output takes the mean";

    SamplerRig mono (sineWave (220, 0.5, 48000), 48000, 48000, 60);
    mono.start (60);
    const auto both = mono.play ({}, 4800, 2);
    EXPECT_FLOAT_EQ (rms (both, 0, 1000, 3000), rms (both, 1, 1000, 3000));
}

TEST (SampleRegion, ReadsNeverLeaveTheLoadedData)
{
    // The mapping claims a region far larger than the slice that exists.
    SamplerRig rig (sineWave (220, 0.2, 48000), 48000, 48000, 60, { { Ids::endSample, 10000000 } });
    rig.synth.settings.settings.setProperty (Ids::sampleoffset, 0.199, nullptr);
    rig.start (60);
    // The recording has 9600 frames and the note starts some way into it, so rendering 9600 more
    // must run past the last one. The voice has to end there, not at the claimed end.
    const auto out = rig.play ({}, 9600);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (inspect::activeNoteVoices (rig.synth), 0);
}
} // namespace

namespace
{
TEST (SampleRenderPaths, SteadyStretchesRenderLikeTheFullPath)
{
    // Blocks shorter than the steady path's minimum take the full per-sample path throughout.
    const auto playInBlocks = [] (int blockSize, int loopMode, int reverse)
    {
        // The short decay and low sustain keep the envelope moving for part of the note, so the
        // render has changing stretches as well as steady ones.
        SamplerRig rig (sineWave (220, 1.0, 48000, 0.5f, 2, 0.7f), 48000, 48000, 60,
                        { { Ids::loopStart, 0.3 },
                          { Ids::loopEnd, 0.6 },
                          { Ids::loopCrossfadeSeconds, 0.05 },
                          { Ids::loopMode, loopMode },
                          { Ids::decay, 1.0 },
                          { Ids::sustain, 0.3 } });
        rig.setting (Ids::reversesamplers, reverse);
        rig.setting (Ids::reversesamplelength, 0.9);
        // Note 64 reads at 2^(4/12) = 1.26 frames per sample, so positions fall between frames.
        // Unlooped, the recording runs out after about 38100 samples; looped, the note lives on to
        // its release at 60000.
        return render (rig.synth, { { 0, noteOn (64, 90) }, { 60000, noteOff (64) } }, 96000, blockSize);
    };

    for (const int mode : { 0, 1, 2, 3 })
    {
        // Modes 0 to 2 give loop modes 0 to 2 forwards; mode 3 gives loop mode 0 with reverse on.
        const int loopMode = mode % 3, reverse = mode / 3; // the last one runs backwards
        const auto full = playInBlocks (7, loopMode, reverse);
        const auto steady = playInBlocks (512, loopMode, reverse);
        EXPECT_LT (maxDifference (full, steady), 1e-6f)
            << "loop mode " << loopMode << (reverse != 0 ? ", reversed" : "");
        // Two silent renders would also match, so this makes sure there was something to compare.
        EXPECT_GT (peak (steady, 0, 96000), 0.0f);
    }
}
} // namespace

#include "support/AllocationCounter.h"

namespace
{
TEST (SampleRealtime, SampleVoicesRenderWithoutAllocating)
{
    SamplerRig rig (sineWave (220, 1.0, 48000, 0.5f, 2), 48000, 48000, 60,
                    { { Ids::loopStart, 0.3 },
                      { Ids::loopEnd, 0.6 },
                      { Ids::loopCrossfadeSeconds, 0.05 },
                      { Ids::loopMode, 2 },
                      { Ids::release, 0.02 } });
    rig.synth.settings.settings.setProperty (Ids::forwardcompressvoices, 0.7, nullptr);
    for (int n = 0; n < 16; ++n)
        rig.start (48 + n);

    juce::AudioBuffer<float> block (2, 512);
    // The MIDI buffers are filled before any counter exists, because adding events may allocate.
    juce::MidiBuffer none, bendAndRelease;
    bendAndRelease.addEvent (juce::MidiMessage::pitchWheel (1, 3000), 0);
    for (int n = 0; n < 16; ++n)
        bendAndRelease.addEvent (noteOff (48 + n), 100 + n);

    for (int i = 0; i < 120; ++i)
    {
        block.clear();
        // Made anew for each block and after the clear, so the count covers the render call alone.
        AllocationCounter counter;
        // Block 60 bends the pitch and releases the 16 notes. The 59 blocks after it last about
        // 0.63 s against a release of 0.02 s, so the voices also end under the counter.
        rig.synth.renderNextBlock (block, i == 60 ? bendAndRelease : none, 0, 512);
        ASSERT_EQ (counter.count(), 0u) << "block " << i;
    }
    EXPECT_EQ (inspect::activeNoteVoices (rig.synth), 0);
}
} // namespace
