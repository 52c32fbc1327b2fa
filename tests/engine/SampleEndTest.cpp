/*
 * Plays a constant recording to its end at several pitches and output rates, and checks that the
 * closing fade keeps its length in output samples and is practically silent when the player stops.
 */
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

namespace
{
TEST (SampleEnd, UnloopedFadeReachesSilenceBeforeTheLastFrameAtEveryPitch)
{
    // A constant recording: the output is the fade itself.
    juce::AudioBuffer<float> level (1, 24000);
    juce::FloatVectorOperations::fill (level.getWritePointer (0), 0.5f, level.getNumSamples());

    for (const double outputRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int note : { 60, 72, 84, 96 })
        {
            SamplerRig rig (level, 48000, outputRate, 60);
            const SoundPlayer::Ptr player = rig.start (note);
            ASSERT_NE (player, nullptr);

            // One-sample blocks, so the last sample the player rendered is known.
            std::vector<float> out;
            juce::AudioBuffer<float> one (2, 1);
            const juce::MidiBuffer none;
            // The longest case, note 60 at 96 kHz, takes about 48000 samples, so the cap only
            // stops a player that never finishes.
            while (! player->isFinished && out.size() < 100000)
            {
                one.clear();
                rig.synth.renderNextBlock (one, none, 0, 1);
                out.push_back (one.getSample (0, 0));
            }
            ASSERT_TRUE (player->isFinished) << note << " at " << outputRate;

            const auto n = out.size();
            // The shortest case lasts about 2756 samples, so its middle lies clear of both the
            // fade-in and the closing fade.
            const float full = out[n / 2];
            float tail = 0.0f;
            for (size_t i = n - 8; i < n; ++i)
                tail = juce::jmax (tail, std::abs (out[i]));

            EXPECT_LT (tail, full * 0.001f) << "note " << note << " at " << outputRate;
            EXPECT_NEAR (out[n - 201], full, full * 0.01f) << "note " << note << " at " << outputRate << ": the fade takes the last 200 samples";
        }
    }
}
} // namespace
