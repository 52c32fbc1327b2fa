/*
 * Builds GigaSampler files from synthetic waves, imports them and compares what the resulting set
 * plays or holds with the waves that went in. The first test identifies recordings across a grid
 * of keys and velocities, then opens one stereo sample and feeds the importer a broken file. The
 * second reads a long recording directly at three frames. Each test stops if its import left no
 * mapping file, because the player is built from it.
 */
#include "kit/import/ImportSet.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/DlsWriter.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

namespace
{
TEST (ImportGig, VelocitySplitsAndReleaseTriggersArrive)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    std::vector<dlstest::Wave> waves;
    for (int i = 0; i < 6; ++i)
        waves.push_back (dlstest::distinctWave (i, 0.37));
    ASSERT_TRUE (dlstest::writeGig (folder / "grand.gig", waves));

    EXPECT_EQ (probe::listingOf (folder / "grand.gig"), "0  Grand");
    auto result = probe::importCleanly (folder / "grand.gig", folder / "out");
    ASSERT_TRUE (result.mappingFile.existsAsFile());

    const auto signatures = probe::signaturesOf (waves);

    probe::Player player (result.mappingFile);
    const auto notes = probe::playedMap (player, "notes", signatures);
    const auto releases = probe::playedMap (player, "release", signatures);
    int differing = 0;
    for (int key = 40; key <= 80; ++key)
        for (int vel = 1; vel < 128; ++vel)
        {
            // Keys below 60 split between velocities 63 and 64, so key 50 expects wave 0 at 63 and
            // wave 1 at 64. Key 76 expects wave 4 alone, as a doubled recording also counts as a
            // difference.
            const int expected = key < 60 ? (vel <= 63 ? 0 : 1) : key <= 72 ? 2 : 4;
            differing += notes[(size_t) key][(size_t) vel] != std::vector<int> { expected };
            if (key >= 60 && key <= 72)
                differing += releases[(size_t) key][(size_t) vel] != std::vector<int> { 3 };
        }
    EXPECT_EQ (differing, 0);

    // The channel split arrives as one stereo recording: its right channel is the second sample.
    for (auto* layer : player.processor.synth.layers)
        if (auto point = layer->findPoint (1, 76, 0.5f); point != nullptr && layer->getName() == "notes")
        {
            auto* sampler = dynamic_cast<SamplerSoundPoint*> (point.get());
            ASSERT_NE (sampler, nullptr);
            ASSERT_EQ (sampler->sample->frames.getNumChannels(), 2);
            // Wave 5 is missing from the grid above because it sounds only as this right channel.
            EXPECT_NEAR (sampler->sample->frames.getSample (1, 20), signatures[5][20], 2e-3f);
        }

    (folder / "bad.gig").replaceWithText ("RIFF....DLS junk");
    juce::String error;
    EXPECT_FALSE (kit::import::importSet (folder / "bad.gig", folder / "bad", {}, result, error));
    EXPECT_TRUE (error.contains ("bad.gig")) << error;
}

TEST (ImportGig, LongCompressedSamplesPlayToTheirEnd)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    // Twenty seconds: libgig decompresses at most about six per read.
    dlstest::Wave wave (20 * 44100 + 1000);
    // Peaks near 12006, well inside the 16-bit range.
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (int16_t) (12000.0 * std::sin (0.01 * (double) i) + (double) (i % 7));
    ASSERT_TRUE (dlstest::writeCompressedOneToneGig (folder / "long.gig", wave));
    const auto result = probe::importCleanly (folder / "long.gig", folder / "out");
    ASSERT_TRUE (result.mappingFile.existsAsFile());

    probe::Player player (result.mappingFile);
    int checked = 0;
    for (auto* layer : player.processor.synth.layers)
        if (auto point = layer->findPoint (1, 60, 0.8f); point != nullptr)
        {
            auto* sampler = dynamic_cast<SamplerSoundPoint*> (point.get());
            ASSERT_NE (sampler, nullptr);
            const auto& frames = sampler->sample->frames;
            // Must come first: the last read below is at frame 882999.
            ASSERT_GE (frames.getNumSamples(), (int) wave.size());
            // The middle frame, 441500, already lies past six seconds (264600 frames), so a single
            // read could not reach it.
            for (const auto at : { (size_t) 1000, wave.size() / 2, wave.size() - 1 })
                EXPECT_NEAR (frames.getSample (0, (int) at), wave[at] / 32768.0f, 2e-4f) << "frame " << at;
            ++checked;
        }
    // Catches a set where no layer answers key 60, which would skip every check above.
    EXPECT_EQ (checked, 1);
}
} // namespace
