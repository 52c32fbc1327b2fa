/*
 * Writes a SoundFont 2 file from generated sines, imports it and checks that the set plays what
 * the font assigns. Font is both the input and the yardstick: its samples and zones go into the
 * file, and its methods work out from the same zones which sample, gain and signature to expect.
 * The fixture imports preset 0:0 before each test; a test then plays that result through a
 * probe::Player, or imports again into a folder of its own to look at preset choice, naming,
 * replacement, panning or failure.
 */
#include "kit/import/ImportSet.h"
#include "kit/import/SourceReaders.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/Sf2Writer.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

namespace
{
constexpr int rate = 44100;

std::vector<float> sine (double hz, float amplitude, int frames, double phase)
{
    std::vector<float> out ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (phase + juce::MathConstants<double>::twoPi * hz * i / rate);
    return out;
}

/** A piano-like preset: irregular key splits, velocity layers that differ between splits, a
    single-key zone, attenuations at zone, global and preset level, a stereo pair and a short loop. */
struct Font
{
    std::vector<sf2test::Sample> samples;
    sf2test::Preset preset;

    Font()
    {
        const float amplitudes[] = { 0.5f, 0.3f, 0.7f, 0.2f, 0.6f, 0.1f, 0.4f, 0.8f, 0.45f, 0.45f, 0.35f };
        const int roots[] = { 30, 44, 44, 54, 61, 68, 68, 68, 83, 83, 100 };
        for (int i = 0; i < 11; ++i)
        {
            sf2test::Sample s;
            s.name = "s" + juce::String (i);
            s.root = roots[i];
            // Seven steps make an octave, so sample 7 is at 220 Hz, and the phase grows by 0.3
            // radians a sample. That keeps the first 64 frames, which serve as signatures, apart.
            s.frames = sine (110.0 * std::pow (2.0, i / 7.0), amplitudes[i], rate / 2, 0.3 * (i + 1));
            samples.push_back (s);
        }
        // Each half names the other by its sample index, which is what ties the two into a stereo
        // pair.
        samples[8].type = 4, samples[8].link = 9; // left
        samples[9].type = 2, samples[9].link = 8; // right
        samples[10].loopStart = 5000, samples[10].loopEnd = 5300;

        preset.name = "Test Grand";
        preset.globalAttenuationCb = 30;
        preset.presetAttenuationCb = 20;
        // Each row is sample, lowest and highest key, lowest and highest velocity, and attenuation
        // in centibels. Together the zones cover keys 21 to 108 at velocities 1 to 127 without
        // gaps, and only the stereo pair overlaps.
        preset.zones = { { 0, 21, 40, 0, 127, 0 },  { 1, 41, 47, 0, 70, 0 },      { 2, 41, 47, 71, 127, 0 },
                         { 3, 48, 60, 0, 127, 60 }, { 4, 61, 61, 1, 127, 0 },     { 5, 62, 75, 0, 40, 0 },
                         { 6, 62, 75, 41, 100, 0 }, { 7, 62, 75, 101, 127, 120 }, { 8, 76, 90, 0, 127, 0 },
                         { 9, 76, 90, 0, 127, 0 },  { 10, 91, 108, 0, 127, 0 } };
        preset.zones.back().loop = true;
    }

    /** Which sample the source plays for the key and velocity (the left one of the pair), or -1. */
    int assigned (int key, int vel) const
    {
        // Sample 9 is passed over because the probe identifies a recording by channel 0 alone,
        // which is the left half.
        for (const auto& z : preset.zones)
            if (z.sample != 9 && key >= z.loKey && key <= z.hiKey && vel >= z.loVel && vel <= z.hiVel)
                return z.sample;
        return -1;
    }

    float attenuationGain (int sample) const
    {
        for (const auto& z : preset.zones)
            if (z.sample == sample)
            {
                // A zone's own attenuation replaces the global one, and the preset's is added to
                // either. Sample 3 has 60 + 20 = 80 cB and sample 0 has 30 + 20 = 50; at four
                // tenths of that they play 3.2 dB and 2 dB down, gains of 0.69 and 0.79.
                const int cb = (z.attenuationCb != 0 ? z.attenuationCb : preset.globalAttenuationCb)
                               + preset.presetAttenuationCb;
                return std::pow (10.0f, -0.4f * cb / 200.0f); // as the common players apply it
            }
        return 0.0f;
    }

    probe::Signatures signatures() const
    {
        probe::Signatures out;
        for (const auto& s : samples)
            out.emplace_back (s.frames.begin(), s.frames.begin() + 64);
        return out;
    }
};

kit::import::ImportOptions withPreset (const char* preset)
{
    kit::import::ImportOptions options;
    options.preset = preset;
    return options;
}

class ImportSf2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running. The file holds two presets, so
        // the import is told which one to take.
        ASSERT_TRUE (sf2test::write (folder / "Test Grand.sf2", font.samples, { font.preset, otherPreset() }));
        juce::String error;
        ASSERT_TRUE (
            kit::import::importSet (folder / "Test Grand.sf2", folder / "out", withPreset ("0:0"), result, error))
            << error;
    }

    // Plays sample 0 on all keys, so taking it for the first preset would show from key 41 up.
    static sf2test::Preset otherPreset()
    {
        sf2test::Preset p;
        p.name = "Other";
        p.bank = 8;
        p.program = 4;
        p.zones = { { 0, 0, 127, 0, 127, 0 } };
        return p;
    }

    // Declared first so that JUCE is up before the other members are made and shuts down after
    // they are gone.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    Font font;
    kit::import::ImportResult result;
};

TEST_F (ImportSf2, EveryKeyAndVelocityPlaysTheRecordingTheSourceAssigns)
{
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    probe::Player player (result.mappingFile);
    const auto played = probe::playedMap (player, "notes", font.signatures());

    int compared = 0, differing = 0;
    for (int key = 21; key <= 108; ++key)
        for (int vel = 1; vel < 128; ++vel)
        {
            // Braces make a vector holding the one index; parentheses would make a vector of that
            // length.
            const std::vector<int> expected { font.assigned (key, vel) };
            ++compared;
            if (played[(size_t) key][(size_t) vel] != expected)
            {
                // Reports the first nine of 11176 possible differences. In the message -2 means
                // that nothing plays, while -1 stands for a recording that matches no signature.
                if (++differing < 10)
                    ADD_FAILURE() << "key " << key << " velocity " << vel << " plays "
                                  << (played[(size_t) key][(size_t) vel].empty()
                                          ? -2
                                          : played[(size_t) key][(size_t) vel][0])
                                  << ", the source assigns " << expected[0];
            }
        }
    EXPECT_EQ (differing, 0) << "of " << compared << " key/velocity pairs";
}

TEST_F (ImportSf2, LevelsBetweenKeysAreThoseOfTheRecordingsAndTheirAttenuation)
{
    probe::Player player (result.mappingFile);
    std::vector<probe::ExpectedLevel> expected;
    // One probe for each zone but the right half's, each at its sample's root key, so that nothing
    // is repitched. Key 54 at velocity 100 expects amplitude 0.2 at a gain of 0.69 times 0.62,
    // which is -24.3 dB.
    const int probes[][2] = { { 30, 100 }, { 44, 50 }, { 44, 120 }, { 54, 100 }, { 61, 100 },
                              { 68, 20 },  { 68, 80 }, { 68, 127 }, { 83, 100 }, { 100, 100 } };
    for (const auto& [key, vel] : probes)
    {
        const int sample = font.assigned (key, vel);
        const auto& frames = font.samples[(size_t) sample].frames;
        const float peakAmplitude = *std::max_element (frames.begin(), frames.end());
        // The source's attenuation, and the format's default velocity curve.
        expected.push_back (
            { key, vel,
              probe::sineLevelDb (peakAmplitude, font.attenuationGain (sample) * std::pow (vel / 127.0, 2.0)) });
    }
    // A gain shared by all the notes cancels out, so only the balance between them is held to 1
    // dB.
    const auto spread = probe::heldLevelSpread (player, expected);
    std::printf ("per-key level difference spread: %.3f dB\n", spread);
    EXPECT_LT (spread, 1.0);
}

TEST_F (ImportSf2, ShortLoopsArriveLongEnoughAndKeepTheNoteSoundingWhateverLoopTailsSays)
{
    probe::Player player (result.mappingFile);
    SamplerSoundPoint* looped = nullptr;
    for (auto* layer : player.processor.synth.layers)
        if (auto point = layer->findPoint (1, 100, 0.8f))
            looped = dynamic_cast<SamplerSoundPoint*> (point.get());
    ASSERT_NE (looped, nullptr);
    // The loop points are in seconds, hence the sample rate. The source's loop has 300 frames, so
    // the smallest length that passes both checks below is 1200, four rounds of it.
    const double frames = (looped->loopEnd.get() - looped->loopStart.get()) * looped->sourceSampleRate.get();
    EXPECT_GE (frames, 1000.0);
    EXPECT_EQ (std::fmod (std::round (frames), 300.0), 0.0) << "a whole number of the source's loops";
    EXPECT_EQ (looped->loopCrossfadeSeconds.get(), 0.0f) << "the source's loop is seamless as it is";

    for (const float loopTails : { 0.0f, 2.0f })
    {
        probe::setParameter (player, "loop", loopTails);
        // Has the parameter change carried through before the point's loop mode is read.
        player.processor.flushAttachmentUpdates();
        EXPECT_EQ (looped->loopMode.get(), LoopMode::loopOn) << "the recording's own loop";
        const auto held = probe::playNote (player, 100, 100, 10.0);
        // Measures the last of the ten seconds, long after the recording itself has run out, so a
        // sound here has to come from looping.
        EXPECT_GT (held.getRMSLevel (0, held.getNumSamples() - rate, rate), 0.01f)
            << "still sounding after 10 s of a 0.5 s recording, Loop Tails " << loopTails;
    }
}

TEST_F (ImportSf2, ListsPresetsAndPicksByNameOrNumber)
{
    EXPECT_EQ (probe::listingOf (folder / "Test Grand.sf2"), "000:000  Test Grand|008:004  Other");

    juce::String error;
    kit::import::ImportResult other;
    // The preset is called "Other", so this also needs the name matched without regard to case.
    ASSERT_TRUE (
        kit::import::importSet (folder / "Test Grand.sf2", folder / "other", withPreset ("other"), other, error))
        << error;
    EXPECT_EQ (readMappingFile (other.mappingFile, folder.get()).mapping["name"].toString(), "Other");
    EXPECT_FALSE (
        kit::import::importSet (folder / "Test Grand.sf2", folder / "none", withPreset ("9:9"), other, error));
    EXPECT_TRUE (error.contains ("9:9")) << error;
}

TEST_F (ImportSf2, EachPresetOfOneFileIsASetOfItsOwnInOneFolder)
{
    kit::import::ImportResult grand, other;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (folder / "Test Grand.sf2", folder / "sets", withPreset ("0:0"), grand, error))
        << error;
    ASSERT_TRUE (kit::import::importSet (folder / "Test Grand.sf2", folder / "sets", withPreset ("8:4"), other, error))
        << error;
    EXPECT_EQ (grand.mappingFile.getFileName(), "Test Grand - Test Grand.kmap");
    EXPECT_EQ (other.mappingFile.getFileName(), "Test Grand - Other.kmap");
    EXPECT_EQ ((folder / "sets").findChildFiles (juce::File::findFiles, false, "*.kmap").size(), 2);
    EXPECT_EQ (readMappingFile (other.mappingFile, folder.get()).mapping["name"].toString(), "Other");

    // Only the same preset again needs --force, and replaces that preset's set alone.
    const auto otherText = other.mappingFile.loadFileAsString();
    EXPECT_FALSE (
        kit::import::importSet (folder / "Test Grand.sf2", folder / "sets", withPreset ("0:0"), grand, error));
    EXPECT_TRUE (error.contains ("Test Grand - Test Grand.kmap") && error.contains ("--force")) << error;
    auto forced = withPreset ("0:0");
    forced.force = true;
    ASSERT_TRUE (kit::import::importSet (folder / "Test Grand.sf2", folder / "sets", forced, grand, error)) << error;
    EXPECT_EQ (other.mappingFile.loadFileAsString(), otherText);
}

TEST_F (ImportSf2, BothHalvesOfADualMonoDrumSound)
{
    // A kit's drum as two unlinked mono samples on one key, panned hard left and hard right.
    std::vector<sf2test::Sample> samples (2);
    for (int i = 0; i < 2; ++i)
    {
        samples[(size_t) i].name = i == 0 ? "Kick L" : "Kick R";
        samples[(size_t) i].root = 36;
        samples[(size_t) i].frames = sine (150.0 + 50.0 * i, 0.5f, rate / 2, 0.0);
    }
    sf2test::Preset kit;
    kit.name = "Kit";
    kit.bank = 128;
    kit.zones = { { 0, 36, 36, 0, 127, 0 }, { 1, 36, 36, 0, 127, 0 } };
    // Generator 17 is pan in tenths of a percent, so -500 and 500 are the two ends of its range.
    kit.zones[0].generators = { { 17, -500 } };
    kit.zones[1].generators = { { 17, 500 } };
    ASSERT_TRUE (sf2test::write (folder / "Kit.sf2", samples, { kit }));

    kit::import::ImportResult drums;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (folder / "Kit.sf2", folder / "kit", {}, drums, error)) << error;
    EXPECT_EQ (drums.mappingFile.getFileName(), "Kit.kmap") << "a file of one preset keeps its name";

    probe::Player player (drums.mappingFile);
    const auto held = probe::playNote (player, 36, 100, 0.3);
    const int from = rate / 10, length = held.getNumSamples() - from;
    const auto db = [&] (int ch)
    { return juce::Decibels::gainToDecibels (held.getRMSLevel (ch, from, length), -200.0f); };
    // Needed beside the comparison, because two silent channels, both at -200 dB, would also count
    // as equally loud.
    EXPECT_GT (db (0), -40.0f);
    EXPECT_NEAR (db (1), db (0), 0.5f) << "the right half plays as loud as the left";
}

TEST_F (ImportSf2, DamagedFilesFailNamingTheFileAndLeaveNothing)
{
    const auto damaged = folder / "damaged.sf2";
    damaged.replaceWithText ("RIFF\x10\x00\x00\x00sfbkjunk");
    kit::import::ImportResult r;
    juce::String error;
    EXPECT_FALSE (kit::import::importSet (damaged, folder / "broken", {}, r, error));
    EXPECT_TRUE (error.contains ("damaged.sf2")) << error;
    EXPECT_EQ (
        (folder / "broken").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
        0);
    // Hidden entries count here, so a leftover temporary file would show. A folder that was never
    // made gives 0 as well.
    EXPECT_EQ ((folder / "broken").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
} // namespace

namespace
{
TEST_F (ImportSf2, RecordingsAreReadWhenTheSetComesToThemNotWithTheSource)
{
    kit::import::SourceInstrument source;
    juce::String error;
    ASSERT_TRUE (kit::import::readSource (folder / "Test Grand.sf2", withPreset ("0:0"), source, error)) << error;
    ASSERT_FALSE (source.recordings.empty());
    for (const auto& recording : source.recordings)
    {
        // Reading the source yields descriptions without frames. These come when read is called,
        // and must then agree with the frame and channel counts the description gave beforehand.
        EXPECT_EQ (recording.audio.getNumSamples(), 0) << recording.name;
        ASSERT_TRUE (recording.read != nullptr) << recording.name;
        juce::AudioBuffer<float> audio;
        ASSERT_TRUE (recording.read (audio, error)) << error;
        EXPECT_EQ (audio.getNumSamples(), recording.numFrames()) << recording.name;
        EXPECT_EQ (audio.getNumChannels(), recording.numChannels()) << recording.name;
        // The quietest sample peaks at 0.1, so each recording clears 0.05 while silence does not.
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.05f) << recording.name;
    }
}
} // namespace
