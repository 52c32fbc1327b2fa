// Decent Sampler presets, libraries (zip archives) and bundles (folders) built here, imported and
// played through the real processor; hostile archives run through the real tool.
#include "kit/import/DecentLibrary.h"
#include "kit/import/ImportSet.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"
#include "support/ZipFixtures.h"
#include "tools/ImportProbe.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
constexpr double rate = 44100.0;

using probe::smallPiano::amplitudes;

/** As presets are written for the player: a closing tag that names another element and an entity
    nobody defined (both in its UI), the player's own surface beside the groups, attributes set
    on <groups> and <group> for the samples inside, volumes linear and in decibels. */
const char* const presetText = R"(<?xml version="1.0" encoding="UTF-8"?>
<DecentSampler pluginVersion="1">
  <ui width="812" height="375">
    <tab name="main"><label text="Soft &and; Loud"/><button x="1"><state name="a"/></control></tab>
  </ui>
  <effects><effect type="reverb" wetLevel="0.5"/></effects>
  <modulators><lfo shape="sine" frequency="2"/></modulators>
  <groups volume="-3dB" release="0.25">
    <group loNote="48" hiNote="59" hiVel="64" volume="0.5">
      <sample path="Samples/a.wav" rootNote="54"/>
      <sample path="Samples/b.wav" loNote="60" hiNote="72" rootNote="66" tuning="0.2" volume="-6dB"/>
    </group>
    <group loVel="65" volume="2">
      <sample path="Samples/c.wav" loNote="48" hiNote="60" rootNote="54"/>
      <sample path="Samples/d.wav" loNote="61" hiNote="72" rootNote="66" volume="0.5" loopEnabled="true"
              loopStart="2000" loopEnd="2399" loopCrossfade="100"/>
    </group>
    <group seqMode="round_robin" seqLength="3" loNote="73" hiNote="80" rootNote="76">
      <sample path="Samples/rr1.wav" seqPosition="1"/>
      <sample path="Samples/rr2.wav" seqPosition="2"/>
      <sample path="Samples/rr3.wav" seqPosition="3"/>
    </group>
    <group trigger="release" loNote="48" hiNote="80">
      <sample path="Samples/rel.wav" rootNote="60"/>
    </group>
    <group enabled="false" loNote="81" hiNote="90">
      <sample path="Samples/a.wav"/>
    </group>
  </groups>
</DecentSampler>
)";

/** A preset of a library, in its "Presets" folder, playing one recording over every key. */
juce::String onePreset (const char* sample)
{
    // The sample path steps out of Presets to the Samples folder beside it. The argument is pasted
    // in as it stands, so ../../lib/Samples/a makes a path that climbs out of the library, which
    // the refusal test relies on.
    return juce::String ("<DecentSampler><groups><group><sample path=\"../Samples/") + sample
           + ".wav\" rootNote=\"60\"/></group></groups></DecentSampler>";
}

// Built from a pointer and a length, because audio data holds zero bytes at which a plain C string
// would end.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString().toStdString().empty()
               ? std::string()
               : std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// Puts the small piano's recordings and presetText into lib before each test. Recordings are known
// by index: 0 to 3 are a to d, 4 to 6 the round robins, 7 the release. The lists of numbers the
// tests expect are these indices.
class ImportDecentSampler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE ((folder / "lib/Samples").createDirectory());
        juce::String error;
        ASSERT_TRUE (probe::smallPiano::write (samples(), error)) << error;
        (folder / "lib/piano.dspreset").replaceWithText (presetText);
    }

    juce::File samples() const { return folder / "lib/Samples"; }

    static probe::Signatures signatures() { return probe::smallPiano::signatures(); }

    // 59 is the hiNote a.wav takes from its group in presetText; b.wav starts at 60, while in the
    // louder group c.wav still holds key 60 and d.wav starts at 61.
    static std::vector<int> assigned (int key, int vel) { return probe::smallPiano::assigned (key, vel, 59); }

    // Failures are recorded with EXPECT, since ASSERT cannot stand in a function that returns a
    // value. The import may thus have failed when this returns, and a caller that needs the file
    // has to test for it.
    juce::File import (const juce::File& source, kit::import::ImportResult& result, bool clean = true)
    {
        juce::String error;
        kit::import::ImportOptions options;
        options.force = true;
        EXPECT_TRUE (kit::import::importSet (source, folder / "out", options, result, error)) << error;
        EXPECT_TRUE (! clean || result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
        return result.mappingFile;
    }

    /** The presets "Soft" (a.wav) and "Loud" (c.wav) in "Presets", their samples in "Samples". */
    void writeTwoPresets (const juce::File& top)
    {
        // A failed ASSERT leaves this helper, not the test that called it. Creating Presets also
        // creates top, so top need not exist beforehand.
        ASSERT_TRUE (top.getChildFile ("Presets").createDirectory());
        top.getChildFile ("Presets/Soft.dspreset").replaceWithText (onePreset ("a"));
        top.getChildFile ("Presets/Loud.dspreset").replaceWithText (onePreset ("c"));
        ASSERT_TRUE (samples().copyDirectoryTo (top.getChildFile ("Samples")));
    }

    // Members are built in this order and destroyed in reverse, so the JUCE framework is up before
    // the sandbox and the folder and outlives both, along with whatever the test body makes.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
};

TEST_F (ImportDecentSampler, KeysVelocitiesReleasesAndRoundRobinsMatchThePreset)
{
    kit::import::ImportResult result;
    const auto mapping = import (folder / "lib/piano.dspreset", result);
    ASSERT_TRUE (mapping.existsAsFile());
    EXPECT_EQ (mapping.getFileName(), "piano.kmap");

    // The player's own surface, named once.
    ASSERT_EQ (result.warnings.size(), 1);
    for (const auto* part : { "<ui>", "<effects>", "<modulators>" })
    {
        EXPECT_TRUE (result.warnings[0].contains (part)) << result.warnings[0];
        EXPECT_EQ (result.warnings[0].indexOf (part), result.warnings[0].lastIndexOf (part));
    }

    probe::Player player (mapping);
    const auto notes = probe::playedMap (player, "notes", signatures());
    const auto releases = probe::playedMap (player, "release", signatures());
    // Mismatches are counted and checked once, as 33 keys by 127 velocities with two comparisons
    // each could otherwise report 8382 failures. Velocity starts at 1 because a MIDI note-on of
    // velocity 0 means note-off.
    int differing = 0;
    for (int key = 48; key <= 80; ++key)
        for (int vel = 1; vel < 128; ++vel)
        {
            // At key 60, for example, velocity 40 belongs to b.wav and velocity 100 to c.wav,
            // while the release recording is expected whatever the velocity.
            differing += notes[(size_t) key][(size_t) vel] != assigned (key, vel);
            differing += releases[(size_t) key][(size_t) vel] != std::vector<int> { 7 };
        }
    EXPECT_EQ (differing, 0);
    // The disabled group's keys play what the nearest keys play, never its sample.
    EXPECT_EQ (notes[85][100], (std::vector<int> { 4, 5, 6 }));

    // The round robin in the preset's order.
    EXPECT_EQ (probe::roundRobinOrder (player, "notes", 76, 0.5f, signatures()), (std::vector<int> { 4, 5, 6 }));

    for (auto* layer : player.processor.synth.layers)
        if (layer->getName() == "notes")
        {
            // The loop and its crossfade; the sample without one plays once.
            auto* looped = dynamic_cast<SamplerSoundPoint*> (layer->findPoint (1, 66, 100 / 127.0f).get());
            // Key 66 at velocity 100 falls in the group with loVel 65, whose d.wav carries the
            // loop; key 54 at that velocity reaches c.wav, which sets none.
            ASSERT_NE (looped, nullptr);
            EXPECT_EQ (looped->loopMode.get(), LoopMode::loopOn);
            // Whole periods of the preset's 400-frame loop (a short loop is written out several times).
            const auto periods = (looped->loopEnd.get() - looped->loopStart.get()) * rate / 400.0;
            // Zero would also pass as a whole number below. This line catches an end point read as
            // exclusive too: frames 2000 to 2399 are 400 counted inclusively, and 399 / 400 =
            // 0.9975 would get through the rounding check.
            EXPECT_GE (periods, 1.0);
            EXPECT_NEAR (periods, std::round (periods), 0.01);
            EXPECT_NEAR (looped->loopCrossfadeSeconds.get(), 100 / rate, 1e-6);
            auto* once = dynamic_cast<SamplerSoundPoint*> (layer->findPoint (1, 54, 100 / 127.0f).get());
            ASSERT_NE (once, nullptr);
            EXPECT_EQ (once->loopMode.get(), LoopMode::loopOff);
        }
}

// Plays one note per recording and compares its level with a prediction that adds the decibels of
// all three volume attributes to the sine's own level.
TEST_F (ImportDecentSampler, LevelsFollowTheVolumesOfGroupsGroupAndSampleLinearOrInDecibels)
{
    kit::import::ImportResult result;
    probe::Player player (import (folder / "lib/piano.dspreset", result));

    // A linear 2 is about +6.02 dB and 0.5 about -6.02 dB, so these terms differ slightly from the
    // plain 6.0 of b.wav's -6dB.
    const double six = juce::Decibels::gainToDecibels (2.0);
    // The volumes add up to about -9.02, -15.02, +3.02 and -3 dB; in the last one the group's
    // factor 2 and the sample's 0.5 cancel. The index has to name the recording that key and
    // velocity select.
    const struct
    {
        int key, vel, index;
        double volumeDb; // <groups> -3 dB, then the group's and the sample's
    } probes[] = { { 50, 40, 0, -3.0 - six },
                   { 66, 40, 1, -3.0 - six - 6.0 },
                   { 54, 100, 2, -3.0 + six },
                   { 66, 100, 3, -3.0 + six - six } };
    std::vector<probe::ExpectedLevel> expected;
    for (const auto& p : probes) // in proportion to the velocity, as the player's default ampVelTrack plays it
        expected.push_back ({ p.key, p.vel, probe::sineLevelDb (amplitudes[p.index], p.vel / 127.0) + p.volumeDb });
    const auto spread = probe::heldLevelSpread (player, expected);
    std::printf ("Decent Sampler level difference spread: %.3f dB\n", spread);
    EXPECT_LT (spread, 1.0);
}

// Each case writes a one-group preset into lib, where its relative sample paths resolve, imports
// it and hands the loaded player and the warnings to its own check.
TEST_F (ImportDecentSampler, KeyTrackingVelocityTrackingTriggersAndNamesFollowThePreset)
{
    const auto wrap = [] (const char* samples)
    { return juce::String ("<DecentSampler><groups>") + samples + "</groups></DecentSampler>"; };
    const struct
    {
        const char* what;
        const char* fileName;
        juce::String text;
        // A failed ASSERT in one of these lambdas leaves just the lambda, and the loop goes on
        // with the next case.
        std::function<void (probe::Player&, const juce::StringArray& warnings)> check;
        // The set checks clean; a flat velocity response does not: velocities below about 3 need
        // more gain than a point holds, and the check says so.
        bool clean = true;
    } cases[] = {
        { "pitchKeyTrack=0 plays each key at the recorded pitch", "unpitched.dspreset",
          wrap (R"(<group><sample path="Samples/a.wav" rootNote="60" pitchKeyTrack="0"/></group>)"),
          [] (probe::Player& player, const juce::StringArray&)
          {
              for (auto* layer : player.processor.synth.layers)
                  if (layer->getName() == "notes")
                      for (const int key : { 58, 60, 62 })
                      {
                          auto* point = dynamic_cast<SamplerSoundPoint*> (layer->findPoint (1, key, 0.8f).get());
                          ASSERT_NE (point, nullptr);
                          // A point whose root is the key itself is not transposed, so keys 58, 60
                          // and 62 each need a root of their own although the preset says 60.
                          EXPECT_EQ (point->rootMidiNote.get(), key);
                      }
          } },
        { "ampVelTrack=0 plays every velocity alike", "flat.dspreset",
          wrap (R"(<group ampVelTrack="0"><sample path="Samples/a.wav" rootNote="60"/></group>)"),
          [] (probe::Player& player, const juce::StringArray&)
          { EXPECT_NEAR (probe::heldLevelDb (player, 60, 16), probe::heldLevelDb (player, 60, 127), 1.0); },
          false },
        { "ampVelTrack left out follows the velocity", "tracked.dspreset",
          wrap (R"(<group><sample path="Samples/a.wav" rootNote="60"/></group>)"),
          [] (probe::Player& player, const juce::StringArray&)
          {
              // Level in proportion to velocity puts 16 about 18 dB below 127, since 20 * log10
              // (16 / 127) = -17.99.
              EXPECT_NEAR (probe::heldLevelDb (player, 60, 16) - probe::heldLevelDb (player, 60, 127),
                           20.0 * std::log10 (16.0 / 127.0), 1.0);
          } },
        { "trigger=first plays, trigger=legato is left out and named", "legato.dspreset",
          wrap (R"(<group><sample path="Samples/a.wav" rootNote="60" trigger="first"/>
                   <sample path="Samples/b.wav" rootNote="60" trigger="legato"/></group>)"),
          [] (probe::Player& player, const juce::StringArray& warnings)
          {
              // Both samples cover the same keys, so b.wav would add index 1 here if the legato
              // sample were let in.
              EXPECT_EQ (probe::playedMap (player, "notes", signatures())[60][100], std::vector<int> { 0 });
              EXPECT_TRUE (warnings.size() == 1 && warnings[0].contains ("trigger=first")
                           && warnings[0].contains ("trigger=legato"))
                  << warnings.joinIntoString ("\n");
          } },
        { "a path written in another case, in a preset named .xml", "preset.xml",
          wrap (R"(<group><sample path="samples/C.WAV" rootNote="60"/></group>)"),
          [] (probe::Player& player, const juce::StringArray& warnings)
          {
              // Index 2 is c.wav, found although the preset spells its folder and file name in
              // another case than the disk does.
              EXPECT_EQ (probe::playedMap (player, "notes", signatures())[60][100], std::vector<int> { 2 });
              EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto source = (folder / "lib").getChildFile (c.fileName);
        source.replaceWithText (c.text);
        kit::import::ImportResult result;
        const auto mapping = import (source, result, c.clean);
        ASSERT_TRUE (mapping.existsAsFile());
        probe::Player player (mapping);
        c.check (player, result.warnings);
    }
}

TEST_F (ImportDecentSampler, ALibraryListsItsPresetsAndImportsTheOneChosen)
{
    const auto top = folder / "staging";
    writeTwoPresets (top);
    // Named as a plain zip: it is known by its content.
    const auto library = folder / "Piano Library.zip";
    {
        // The third argument is the name stored for the entry. It keeps the Presets and Samples
        // folders, without which the presets' ../Samples paths would lead nowhere.
        juce::ZipFile::Builder builder;
        for (const auto* path : { "Presets/Soft.dspreset", "Presets/Loud.dspreset", "Samples/a.wav", "Samples/c.wav" })
            builder.addFile (top.getChildFile (path), 6, path);
        // The stream closes at the end of this block, so the archive is complete on disk before
        // another process opens it.
        juce::FileOutputStream out (library);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    const auto listed = kitprocess::run ({ "import", library.getFullPathName(), "--list" });
    EXPECT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_TRUE (listed.out.contains ("Soft") && listed.out.contains ("Loud")) << listed.out;

    // Samples are inflated into a temporary folder that goes when the import is done.
    const auto temporary = folder / "tmp";
    ASSERT_TRUE (temporary.createDirectory());
    // TMPDIR is set for this one child process, so whatever lies in the folder afterwards was left
    // by the import.
    kitprocess::Setup setup;
    setup.environment = { { "TMPDIR", temporary.getFullPathName().toStdString() } };
    const auto out = folder / "sets";
    const auto imported = kitprocess::run (
        { "import", library.getFullPathName(), out.getFullPathName(), "--preset", "soft" }, setup);
    ASSERT_EQ (imported.exitCode, 0) << imported.err;
    // Folders count along with files, so even an empty one left behind fails the test.
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // The archive's name and the preset's together name the mapping, which keeps two presets of
    // one library apart in the same folder.
    const auto mapping = out.getChildFile ("Piano Library - Soft.kmap");
    ASSERT_TRUE (mapping.existsAsFile()) << imported.out;
    probe::Player player (mapping);
    EXPECT_EQ (probe::playedMap (player, "notes", signatures())[60][100], std::vector<int> { 0 });

    const auto missing = kitprocess::run (
        { "import", library.getFullPathName(), out.getFullPathName(), "--preset", "Medium" });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.err.contains ("no preset \"Medium\"") && missing.err.contains ("Loud")) << missing.err;
}

TEST_F (ImportDecentSampler, ABundleIsAFolderOfTheSame)
{
    const auto bundle = folder / "Piano.dsbundle";
    writeTwoPresets (bundle);
    kit::import::ImportOptions options;
    options.preset = "Loud";
    kit::import::ImportResult result;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (bundle, folder / "out", options, result, error)) << error;
    EXPECT_EQ (result.mappingFile.getFileName(), "Piano - Loud.kmap");
    probe::Player player (result.mappingFile);
    EXPECT_EQ (probe::playedMap (player, "notes", signatures())[60][100], std::vector<int> { 2 });

    // One of its presets on its own still reaches the bundle's samples.
    kit::import::ImportResult single;
    // The sample path climbs from Presets to its sibling Samples, so the preset's own folder is
    // too narrow a bound for what it may read.
    ASSERT_TRUE (
        kit::import::importSet (bundle.getChildFile ("Presets/Soft.dspreset"), folder / "out", {}, single, error))
        << error;
}

// Runs the tool on one malformed source per case and expects exit code 1, an error that gives the
// reason and the source's file name, and no output folder.
TEST_F (ImportDecentSampler, HostileLibrariesAreRefusedWithAClearError)
{
    const auto preset = onePreset ("a").toStdString();
    const auto wav = bytesOf (samples().getChildFile ("a.wav"));
    const auto bundle = folder / "Evil.dsbundle";
    ASSERT_TRUE (bundle.getChildFile ("Presets").createDirectory());
    const auto library = [this] (const char* name, const juce::MemoryBlock& zip)
    {
        const auto file = folder / (juce::String (name) + ".dslibrary");
        file.replaceWithData (zip.getData(), zip.getSize());
        return file;
    };
    const struct
    {
        const char* what;
        // Sources are built when their case runs. The last two share one bundle and rewrite its
        // preset, so building all of them up front would leave both with the later contents.
        std::function<juce::File()> build;
        const char* expected;
    } cases[] = {
        { "an entry outside the library",
          [&] {
              return library ("escape", zipfixture::archive ({ { "p.dspreset", preset }, { "../../evil.wav", wav } }));
          },
          "outside the library" },
        { "an absolute entry",
          [&] {
              return library ("absolute", zipfixture::archive ({ { "p.dspreset", preset }, { "/tmp/evil.wav", wav } }));
          },
          "outside the library" },
        { "a bomb",
          [&]
          {
              // The entry claims 3LL << 29 = 1,610,612,736 bytes, or 1.5 GiB, for data of 10,000
              // zero bytes, so the fixture stays small while the claimed size is huge.
              zipfixture::Entry bomb { "Samples/a.wav", std::string (10000, '\0'), true, 3LL << 29 };
              return library ("bomb", zipfixture::archive ({ { "p.dspreset", preset }, bomb }));
          },
          "zip bomb" },
        { "a preset inflating to more than its entry says",
          [&]
          {
              // The preset is padded with 20 << 20 = 20,971,520 spaces while its entry declares
              // 1000 bytes. The declared size is modest, so the excess has to be noticed while
              // inflating.
              zipfixture::Entry liar { "p.dspreset", preset + std::string (20 << 20, ' '), true, 1000 };
              return library ("liar", zipfixture::archive ({ liar }));
          },
          "more than the archive's directory says" },
        { "100,000 entries", [&] { return library ("many", zipfixture::manyEntries (100000)); },
          "more than 20000 entries" },
        { "a link entry",
          [&]
          {
              zipfixture::Entry link { "Samples/a.wav", "/etc/passwd" };
              link.link = true;
              return library ("link", zipfixture::archive ({ { "p.dspreset", preset }, link }));
          },
          "holds a link" },
        { "a sample path leaving the bundle",
          [&]
          {
              // From Presets this reads ../Samples/../../lib/Samples/a.wav, which is the real
              // recording in lib next to the bundle. The file exists, so the refusal is about the
              // path and not about a missing sample.
              bundle.getChildFile ("Presets/p.dspreset").replaceWithText (onePreset ("../../lib/Samples/a"));
              return bundle;
          },
          "leaves the library" },
        { "a link in a bundle to a file outside",
          [&]
          {
              // Now the written path stays inside the bundle, but Samples/a.wav is a link to the
              // recording in lib, so checking the path's text alone would let it through.
              bundle.getChildFile ("Presets/p.dspreset").replaceWithText (onePreset ("a"));
              bundle.getChildFile ("Samples").createDirectory();
              samples().getChildFile ("a.wav").createSymbolicLink (bundle.getChildFile ("Samples/a.wav"), true);
              return bundle;
          },
          "leads outside" },
    };
    for (const auto& c : cases)
    {
        const auto source = c.build();
        const auto started = std::chrono::steady_clock::now();
        // A separate process keeps a crash in the import from taking the test program down with
        // it. The time taken is printed and not checked.
        const auto outcome = kitprocess::run (
            { "import", source.getFullPathName(), (folder / "out").getFullPathName() });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::printf ("%s: refused in %.3f s: %s", c.what, took.count(), outcome.err.toRawUTF8());
        EXPECT_EQ (outcome.exitCode, 1) << c.what;
        EXPECT_TRUE (outcome.err.contains (c.expected) && outcome.err.contains (source.getFileName()))
            << c.what << ": " << outcome.err;
    }
    // The cases all name the same out folder, so one look at the end shows that none of them
    // created it.
    EXPECT_FALSE ((folder / "out").exists());
}

// pathInside joins a sample path to the folder of the preset naming it and gives the result
// relative to the library's root, with forward slashes.
TEST (DecentLibraryPaths, StayInsideTheLibrary)
{
    const struct
    {
        // From Presets, ../Samples/a.wav goes up one level and down again to Samples/a.wav, while
        // ../../a.wav ends one level above the root. Absolute paths appear in both the Unix and
        // the drive-letter form.
        const char *folder, *path, *expected;
    } cases[] = { { "Presets", "../Samples/a.wav", "Samples/a.wav" },
                  { "", "Samples\\a.wav", "Samples/a.wav" },
                  { "", "./a/./b.wav", "a/b.wav" },
                  { "Presets", "../../a.wav", "" },
                  { "", "/etc/passwd", "" },
                  { "", "C:/a.wav", "" },
                  { "", "", "" } };
    for (const auto& c : cases)
        EXPECT_EQ (kit::import::decent::pathInside (c.folder, c.path), juce::String (c.expected)) << c.path;
}

// The budget covers the sum: two entries of 600 bytes make 1200 against a limit of 1000, though
// either alone would fit.
TEST (DecentLibraryPaths, AnArchiveBeyondTheBudgetIsRefusedBeforeAnythingIsInflated)
{
    const auto zip = zipfixture::archive ({ { "a.wav", std::string (600, 'x') }, { "b.wav", std::string (600, 'y') } });
    kit::import::decent::ZipLimits limits;
    limits.maxTotalBytes = 1000;
    kit::import::decent::ZipLibrary library;
    juce::String error;
    // The stream reads zip in place instead of copying it, so zip has to outlive the library; it
    // does, being declared first.
    EXPECT_FALSE (library.open (std::make_unique<juce::MemoryInputStream> (zip, false), error, limits));
    EXPECT_TRUE (error.contains ("inflates to more than")) << error;
    // The same object opens the archive again under the default limits, and its list of names
    // shows nothing doubled by the refused attempt.
    EXPECT_TRUE (library.open (std::make_unique<juce::MemoryInputStream> (zip, false), error)) << error;
    EXPECT_EQ (library.names(), juce::StringArray ({ "a.wav", "b.wav" }));
}
} // namespace
