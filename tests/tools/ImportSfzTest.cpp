/*
 * Imports small SFZ libraries built in temporary folders and compares what comes out with what the
 * SFZ text says. The ImportSfz fixture writes the recordings and two linked SFZ texts; a test
 * passes a source to importSet, which fills an ImportResult, and gives its mappingFile to a
 * probe::Player that renders keys. The import must have succeeded before a player is built, since
 * the player loads what it wrote. Failing sources are judged by their error text and an empty
 * output folder. The last test needs no player: it runs the import as a child process and bounds
 * its peak memory.
 */
#include "kit/import/ImportSet.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"
#include "support/Sanitizers.h"
#include "tools/ImportProbe.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr double rate = 44100.0;

using probe::smallPiano::amplitudes;

// The tests know the recordings by number: a to d are 0 to 3, rr1 to rr3 are 4 to 6 and rel is 7.
// Key names count c3 as 48, so a.wav ends on e3 = 52. A new group drops the last one's limits, so
// the round robins answer to every velocity.
const char* const sfzText = R"(// a small piano
#define $REL rel.wav
<control> default_path=samples/
<global> volume=-3
<group> lovel=1 hivel=64
<region> sample=a.wav lokey=c3 hikey=e3 pitch_keycenter=d3
<region> sample=b.wav lokey=f3 hikey=72 pitch_keycenter=66 tune=20
<group> lovel=65 hivel=127 amplitude=50
<region> sample=c.wav lokey=48 hikey=60 pitch_keycenter=54 offset=100
<region> sample=d.wav lokey=61 hikey=72 pitch_keycenter=66 loop_mode=loop_continuous loop_start=2000 loop_end=2399
/* round robins */
<group> seq_length=3 lokey=73 hikey=80 pitch_keycenter=76
<region> sample=rr1.wav seq_position=1
<region> sample=rr2.wav seq_position=2
<region> sample=rr3.wav seq_position=3
#include "release.sfzh"
)";

// $REL, default_path and the global volume come from the including file, so this text only works
// when read in its place there.
const char* const releaseText = R"(<group> trigger=release lokey=48 hikey=80 cutoff=500 rt_decay=3
<region> sample=$REL pitch_keycenter=60
)";

class ImportSfz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE ((folder / "samples").createDirectory());
        juce::String error;
        ASSERT_TRUE (probe::smallPiano::write (folder / "samples", error)) << error;
        (folder / "piano.sfz").replaceWithText (sfzText);
        (folder / "release.sfzh").replaceWithText (releaseText);
    }

    // The 2 and the 100 are c.wav's number and its offset in sfzText; they must change together.
    probe::Signatures signatures() const
    {
        return probe::smallPiano::signatures (2, 100); // c.wav starts at its offset
    }

    // The 52 is the last key of a.wav; soft notes from 53 to 72 belong to b.wav.
    static std::vector<int> assigned (int key, int vel) { return probe::smallPiano::assigned (key, vel, 52); }

    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
};

TEST_F (ImportSfz, KeysVelocitiesReleasesAndRoundRobinsMatchTheSource)
{
    kit::import::ImportResult result;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (folder / "piano.sfz", folder / "out", {}, result, error)) << error;
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    // The release group's low-pass and rt_decay both play: nothing is left out.
    EXPECT_TRUE (result.warnings.isEmpty()) << result.warnings.joinIntoString ("\n");

    probe::Player player (result.mappingFile);
    const auto notes = probe::playedMap (player, "notes", signatures());
    const auto releases = probe::playedMap (player, "release", signatures());
    // Mismatches are counted over 33 keys and 127 velocities, so a broken import gives one number
    // and not thousands of messages. The release group has no velocity limits, so recording 7 is
    // expected throughout.
    int differing = 0;
    for (int key = 48; key <= 80; ++key)
        for (int vel = 1; vel < 128; ++vel)
        {
            if (notes[(size_t) key][(size_t) vel] != assigned (key, vel))
                ++differing;
            if (releases[(size_t) key][(size_t) vel] != std::vector<int> { 7 })
                ++differing;
        }
    EXPECT_EQ (differing, 0);

    // The round robin starts at position 1 and goes on in order.
    EXPECT_EQ (probe::roundRobinOrder (player, "notes", 76, 0.5f, signatures()), (std::vector<int> { 4, 5, 6 }));
}

TEST_F (ImportSfz, ADefinesValueIsOneWordAndTheRestOfItsLineIsRead)
{
    // As libraries write them, and as sfizz reads them: a #define, then a header and opcodes.
    (folder / "defines.sfz")
        .replaceWithText ("#define $KEY 48 <region> sample=samples/a.wav key=$KEY\n"
                          "#define $KEY 60 #define $VEL 64 <region> sample=samples/b.wav key=$KEY hivel=$VEL\n");
    kit::import::ImportResult result;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (folder / "defines.sfz", folder / "out", {}, result, error)) << error;

    probe::Player player (result.mappingFile);
    const auto notes = probe::playedMap (player, "notes", signatures());
    // If a define took the rest of its line as its value, both regions would be lost. The second
    // line also sets $KEY anew, from 48 to 60.
    EXPECT_EQ (notes[48][100], std::vector<int> { 0 });
    EXPECT_EQ (notes[60][40], std::vector<int> { 1 });
}

TEST_F (ImportSfz, LevelsFollowVolumeAmplitudeAndTheRecordings)
{
    kit::import::ImportResult result;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (folder / "piano.sfz", folder / "out", {}, result, error)) << error;
    probe::Player player (result.mappingFile);

    std::vector<probe::ExpectedLevel> expected;
    const int probes[][3] = { { 50, 40, 0 }, { 66, 40, 1 }, { 54, 100, 2 }, { 66, 100, 3 } };
    for (const auto& [key, vel, index] : probes)
    {
        // The global volume takes 3 dB off all four regions; amplitude=50 halves the gain of c and
        // d, 20 log10 (0.5) = -6.02 dB.
        const double sourceDb = -3.0 + (index >= 2 ? -6.0206 : 0.0);
        // The default velocity response is the square of vel / 127: velocity 40 gives a gain of
        // 0.099, about 20 dB down, and velocity 100 one of 0.62, about 4 dB down.
        expected.push_back (
            { key, vel, probe::sineLevelDb (amplitudes[index], std::pow (vel / 127.0, 2.0)) + sourceDb });
    }
    const auto spread = probe::heldLevelSpread (player, expected);
    std::printf ("SFZ per-key level difference spread: %.3f dB\n", spread);
    EXPECT_LT (spread, 1.0); // velocity points sit within half a decibel of every velocity
}

TEST_F (ImportSfz, TheVelocityResponseCanBeChosenAtImport)
{
    // A source that plays every velocity at one level; the choice replaces its response.
    (folder / "flat.sfz").replaceWithText ("<region> sample=samples/a.wav pitch_keycenter=60 amp_veltrack=0\n");
    using Velocity = kit::import::ImportOptions::Velocity;
    const struct
    {
        Velocity choice;
        // Negative means softer: from 127 to 16 the linear response falls 18 dB and the soundfont
        // one 36 dB.
        double softerByDb; // velocity 16 against 127
    } cases[] = { { Velocity::asSource, 0.0 },
                  { Velocity::linear, -20.0 * std::log10 (127.0 / 16.0) },
                  { Velocity::soundfont, -40.0 * std::log10 (127.0 / 16.0) } };

    for (const auto& c : cases)
    {
        kit::import::ImportOptions options;
        options.velocity = c.choice;
        // All three imports write to the same out folder, which already holds a set from the
        // second one on.
        options.force = true;
        kit::import::ImportResult result;
        juce::String error;
        ASSERT_TRUE (kit::import::importSet (folder / "flat.sfz", folder / "out", options, result, error)) << error;
        probe::Player player (result.mappingFile);
        // Both velocities play the same recording on the same key, so its own level cancels out.
        const auto difference = probe::heldLevelDb (player, 60, 16) - probe::heldLevelDb (player, 60, 127);
        EXPECT_NEAR (difference, c.softerByDb, 1.0) << (int) c.choice;
    }
}

TEST_F (ImportSfz, MonoAndStereoRegionsKeepTheirLevelFromHardLeftToHardRight)
{
    juce::String error;
    ASSERT_TRUE (kit::writeAudioFile ((folder / "samples").getChildFile ("stereo.wav"),
                                      fixtures::sineWave (300.0, 0.5, rate, 0.4f, 2), rate, 24, error))
        << error;
    // Each placement becomes a region of its own, told apart by key. The ranges in keys cover 0 to
    // 127 without gap or overlap, and key is also the pitch centre, so the files play
    // untransposed.
    struct Placement
    {
        const char* sample;
        int pan, key;
        const char* keys;
    };
    // Each file hard left, in the middle (the reference) and hard right.
    const Placement placements[] = { { "a.wav", -100, 60, "lokey=0 hikey=60" },
                                     { "a.wav", 0, 61, "key=61" },
                                     { "a.wav", 100, 62, "key=62" },
                                     { "stereo.wav", -100, 63, "key=63" },
                                     { "stereo.wav", 0, 64, "key=64" },
                                     { "stereo.wav", 100, 65, "lokey=65 hikey=127" } };
    juce::String sfz;
    for (const auto& p : placements)
        sfz << "<region> sample=samples/" << p.sample << " pitch_keycenter=" << p.key << " " << p.keys
            << " pan=" << p.pan << "\n";
    ASSERT_TRUE ((folder / "panned.sfz").replaceWithText (sfz));

    kit::import::ImportResult result;
    ASSERT_TRUE (kit::import::importSet (folder / "panned.sfz", folder / "out", {}, result, error)) << error;
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");

    // The level over both channels, as the instrument renders each placement.
    probe::Player player (result.mappingFile);
    // The reference for a file is known only after its hard-left region has been played, so the
    // comparison waits for a second loop.
    std::map<juce::String, double> middle;
    std::vector<double> levels;
    for (const auto& p : placements)
    {
        const auto held = probe::playNote (player, p.key, 100, 0.3);
        const int from = (int) (0.1 * rate), length = held.getNumSamples() - from;
        // The powers of both sides are added: 0.707 on each side counts as much as 1.0 on one, so
        // panning must not change the sum.
        const double left = held.getRMSLevel (0, from, length), right = held.getRMSLevel (1, from, length);
        levels.push_back (juce::Decibels::gainToDecibels (std::sqrt (left * left + right * right), -200.0));
        if (p.pan == 0)
            middle[p.sample] = levels.back();
        else
        {
            EXPECT_LT (p.pan < 0 ? right : left, 1.0e-6) << p.sample << " at pan " << p.pan << ": the far side";
        }
    }
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], middle[placements[i].sample], 0.5)
            << placements[i].sample << " at pan " << placements[i].pan;
}

TEST_F (ImportSfz, MissingSamplesFailNamingThemAndLeaveNothing)
{
    (folder / "broken.sfz").replaceWithText ("<region> sample=samples/absent.wav key=60\n");
    kit::import::ImportResult result;
    juce::String error;
    EXPECT_FALSE (kit::import::importSet (folder / "broken.sfz", folder / "out", {}, result, error));
    EXPECT_TRUE (error.contains ("absent.wav") && error.contains ("broken.sfz")) << error;
    // Counts files and folders at any depth, so a half-written set would show.
    EXPECT_EQ ((folder / "out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    (folder / "garbled.sfz").replaceWithText ("<region sample=a.wav\n");
    EXPECT_FALSE (kit::import::importSet (folder / "garbled.sfz", folder / "out", {}, result, error));
    EXPECT_TRUE (error.contains ("garbled.sfz") && error.contains ("line 1")) << error;
}
} // namespace

namespace
{
TEST (ImportSfzMemory, RecordingsAreReadWhenTheSetComesToThem)
{
    // 16 stereo recordings of 10 s: 56 MB as floats. Read up front they would all be held at once;
    // read as the set comes to them, the import holds about one.
    TempFolder folder;
    constexpr double rate = 44100.0;
    juce::String sfz;
    for (int i = 0; i < 16; ++i)
    {
        juce::String error;
        const auto name = "s" + juce::String (i) + ".wav";
        // As floats one recording takes 441000 samples * 2 channels * 4 bytes, about 3.5 MB.
        ASSERT_TRUE (kit::writeAudioFile (folder / name, fixtures::sineWave (110.0 * (i + 1), 10.0, rate, 0.3f, 2),
                                          rate, 16, error))
            << error;
        // The edge recordings serve the keys beyond them, as a piano's do.
        sfz << "<region> sample=" << name << " pitch_keycenter=" << juce::String (48 + i)
            << " lokey=" << juce::String (i == 0 ? 0 : 48 + i) << " hikey=" << juce::String (i == 15 ? 127 : 48 + i)
            << (i % 2 == 0 ? " pan=40" : "") << "\n";
    }
    ASSERT_TRUE ((folder / "piano.sfz").replaceWithText (sfz));

    // The import gets a process of its own, so that its peak isn't mixed with the memory this test
    // used to build the recordings.
    const auto outcome = kitprocess::run (
        { "import", (folder / "piano.sfz").getFullPathName(), (folder / "out").getFullPathName() }, 60.0);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    std::printf ("import peak %ld KB (counting from the test's size at the fork, at most %ld KB)\n",
                 outcome.peakKilobytes, outcome.inheritedKilobytes);
    // Skipped only after the exit code has been checked, so the import itself is still tested
    // under a sanitizer.
    if (testing_support::underSanitizer)
        GTEST_SKIP() << "a sanitizer keeps freed memory in quarantine: peaks say nothing here";
    // The child's count starts from the size it inherits, so that is added to the limit. The 12 MB
    // on top leave room for about three recordings, far from all 16.
    EXPECT_LT (outcome.peakKilobytes, outcome.inheritedKilobytes + 12 * 1024);
}
} // namespace
