/*
 * Writes a GigaSampler file with libgig that uses three kinds of dimension, imports it and checks
 * which sample answers at each key and velocity. Samples 0 and 1 are the velocity layers, 2 and 3
 * the sustained and release sounds, 4 and 5 the two channels of a stereo pair. The test
 * regenerates the same tones as signatures and compares them with what the "notes" and "release"
 * layers play. A last step feeds the importer a broken file.
 */
#include "kit/import/ImportSet.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

#include <gig.h>

namespace
{
constexpr int frames = 22050;

// Phase steps of 0.7 radians and pitches from 120 Hz up to 222 Hz for index 5 make the first 64
// frames enough to identify a tone.
std::vector<int16_t> tone (int index)
{
    std::vector<int16_t> out (frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = (int16_t) (12000.0
                                     * std::sin (0.7 * index
                                                 + juce::MathConstants<double>::twoPi * 120.0 * (1.0 + 0.17 * index) * i
                                                       / 44100.0));
    return out;
}

/** A GigaSampler file written with libgig: a velocity split on the low keys, a release-trigger
    dimension on the high keys. */
bool writeGig (const juce::File& path)
{
    gig::File file;
    file.pInfo->Name = "Test Gig";
    std::vector<gig::Sample*> samples;
    for (int i = 0; i < 6; ++i)
    {
        auto* s = file.AddSample();
        s->pInfo->Name = "tone" + std::to_string (i);
        s->Channels = 1;
        s->BitDepth = 16;
        s->FrameSize = 2;
        s->SamplesPerSecond = 44100;
        s->Resize (frames);
        samples.push_back (s);
    }

    auto* instrument = file.AddInstrument();
    instrument->pInfo->Name = "Grand";

    auto* low = instrument->AddRegion();
    low->SetKeyRange (40, 59);
    // One bit gives two zones, and a zone size of 64 splits the 128 velocities in the middle.
    gig::dimension_def_t velocity { gig::dimension_velocity, 1, 2, gig::split_type_normal, 64.0f };
    low->AddDimension (&velocity);
    // AddDimension has to come first: a new region has a single dimension region, and the two-zone
    // dimension adds the second one that is filled in here.
    for (int z = 0; z < 2; ++z)
    {
        auto* dr = low->pDimensionRegions[z];
        dr->pSample = samples[(size_t) z];
        dr->UnityNote = 50;
        // The limits are inclusive: velocity 63 belongs to zone 0 and 64 to zone 1.
        dr->DimensionUpperLimits[0] = z == 0 ? 63 : 127;
        dr->VelocityUpperLimit = z == 0 ? 63 : 127;
    }

    auto* high = instrument->AddRegion();
    high->SetKeyRange (60, 72);
    gig::dimension_def_t release { gig::dimension_releasetrigger, 1, 2, gig::split_type_bit, 64.0f };
    high->AddDimension (&release);
    // Zone 0 sounds while the key is held, zone 1 when it is let go, so sample 3 must turn up only
    // among the releases.
    for (int z = 0; z < 2; ++z)
    {
        high->pDimensionRegions[z]->pSample = samples[(size_t) z + 2];
        high->pDimensionRegions[z]->UnityNote = 66;
    }

    auto* stereo = instrument->AddRegion();
    stereo->SetKeyRange (73, 80);
    gig::dimension_def_t channel { gig::dimension_samplechannel, 1, 2, gig::split_type_bit, 64.0f };
    stereo->AddDimension (&channel);
    // Zone 0 is the left channel and zone 1 the right.
    for (int z = 0; z < 2; ++z)
    {
        stereo->pDimensionRegions[z]->pSample = samples[(size_t) z + 4];
        stereo->pDimensionRegions[z]->UnityNote = 76;
    }

    file.Save (path.getFullPathName().toStdString());
    // The sample data can be written only once Save has made room for it in the file.
    for (int i = 0; i < 6; ++i)
    {
        auto data = tone (i);
        samples[(size_t) i]->Write (data.data(), frames);
    }
    return true;
}

TEST (ImportGig, VelocitySplitsAndReleaseTriggersArrive)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    ASSERT_TRUE (writeGig (folder / "grand.gig"));

    juce::StringArray lines;
    juce::String error;
    ASSERT_TRUE (kit::import::listSource (folder / "grand.gig", lines, error)) << error;
    EXPECT_EQ (lines.joinIntoString ("|"), "0  Grand");

    kit::import::ImportResult result;
    ASSERT_TRUE (kit::import::importSet (folder / "grand.gig", folder / "out", {}, result, error)) << error;
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");

    probe::Signatures signatures;
    for (int i = 0; i < 6; ++i)
    {
        const auto t = tone (i);
        signatures.emplace_back();
        for (int f = 0; f < 64; ++f)
            signatures.back().push_back (t[(size_t) f] / 32768.0f);
    }

    probe::Player player (result.mappingFile);
    const auto notes = probe::playedMap (player, "notes", signatures);
    const auto releases = probe::playedMap (player, "release", signatures);
    int differing = 0;
    for (int key = 40; key <= 80; ++key)
        for (int vel = 1; vel < 128; ++vel)
        {
            // Key 76 expects 4 because the stereo recording is known by its left channel; sample 5
            // never counts as a recording of its own and is looked at separately below.
            const int expected = key < 60 ? (vel <= 63 ? 0 : 1) : key <= 72 ? 2 : 4;
            differing += notes[(size_t) key][(size_t) vel] != std::vector<int> { expected };
            // Keys 60 to 72 alone have a release zone, so the release map is compared just there.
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
            // At frame 20 sample 5 is about -0.31 and sample 4 about -0.08, so a left channel
            // copied to the right would miss the tolerance by far.
            EXPECT_NEAR (sampler->sample->frames.getSample (1, 20), signatures[5][20], 2e-3f);
        }

    (folder / "bad.gig").replaceWithText ("RIFF....DLS junk");
    // The text begins like a RIFF file but has no valid structure; the import must return false
    // and name the file.
    EXPECT_FALSE (kit::import::importSet (folder / "bad.gig", folder / "bad", {}, result, error));
    EXPECT_TRUE (error.contains ("bad.gig")) << error;
}
} // namespace
