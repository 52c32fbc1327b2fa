// An import never loses a user's files: an existing set is replaced only on request and only once
// the new one is complete, in one step that a kill, a second import or a full disk never leaves
// half done; a failure touches nothing it did not create, and a staging folder left by a killed
// import is cleaned up without the instrument ever listing it. The demo keeps a set as import does.
#include "KitProcess.h"
#include "config/PluginConfig.h"
#include "kit/DemoPiano.h"
#include "kit/FolderLock.h"
#include "kit/StopPoints.h"
#include "kit/import/ImportSet.h"
#include "kit/import/SetCheck.h"
#include "loading/MappingFile.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unistd.h>

namespace
{
constexpr double rate = 44100.0;

/** Every file below the folder with its content (folders with none). */
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        juce::MemoryBlock data;
        if (f.existsAsFile())
            f.loadFileAsData (data);
        files[f.getRelativePathFrom (folder)] = data.isEmpty() ? std::string()
                                                               : std::string (static_cast<const char*> (data.getData()),
                                                                              data.getSize());
    }
    return files;
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

/** The monolith a mapping plays, as the instrument finds it. */
juce::File monolithOf (const juce::File& mappingFile)
{
    const auto xml = juce::parseXML (mappingFile);
    return xml == nullptr ? juce::File() : monolithFileFor (mappingFile, juce::ValueTree::fromXml (*xml));
}

class UserFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (kit::writeAudioFile (folder / "a.wav", fixtures::sineWave (262.0, 0.3, rate), rate, 16, error));
        (folder / "piano.sfz").replaceWithText ("<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60\n");
        (folder / "broken.sfz").replaceWithText ("<region> sample=absent.wav key=60\n");
        out.createDirectory();
    }

    bool import (const juce::String& source, bool force, kit::import::ProgressCallback progress = {})
    {
        kit::import::ImportOptions options;
        options.force = force;
        kit::import::ImportResult result;
        return kit::import::importSet (folder / source, out, options, result, error, progress);
    }

    /** A set of the user's own in the output folder, under the name the import will write. */
    void writeUsersSet()
    {
        (out.getChildFile ("piano.kmap")).replaceWithText ("<mapping monolithpath=\"piano.flac\"/>");
        (out.getChildFile ("piano.flac")).replaceWithText ("the user's own recording");
        (out.getChildFile ("notes.txt")).replaceWithText ("keep me");
    }

    juce::ScopedJuceInitialiser_GUI framework;
    TempFolder folder;
    juce::File out = folder / "out";
    juce::String error;
};

TEST_F (UserFiles, AnExistingSetIsReplacedOnlyWithForce)
{
    writeUsersSet();
    const auto before = snapshot (out);
    EXPECT_FALSE (import ("piano.sfz", false));
    EXPECT_TRUE (error.contains ("piano.kmap") && error.contains ("--force")) << error;
    EXPECT_EQ (snapshot (out), before);

    // While the new set is written, the old one stays whole.
    int checked = 0;
    ASSERT_TRUE (import ("piano.sfz", true,
                         [&] (const juce::String& stage, double fraction)
                         {
                             if (stage == "writing" && fraction == 0.0)
                             {
                                 ++checked;
                                 EXPECT_EQ ((out.getChildFile ("piano.flac")).loadFileAsString(),
                                            "the user's own recording");
                                 EXPECT_TRUE ((out.getChildFile ("piano.kmap")).existsAsFile());
                             }
                         }))
        << error;
    EXPECT_EQ (checked, 1);
    // The old monolith goes once nothing plays it; the new one has a name of its own.
    EXPECT_FALSE ((out.getChildFile ("piano.flac")).exists());
    EXPECT_TRUE (monolithOf (out.getChildFile ("piano.kmap")).existsAsFile());
    EXPECT_EQ ((out.getChildFile ("notes.txt")).loadFileAsString(), "keep me");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3); // no staging left
}

TEST_F (UserFiles, AFailedImportTouchesNothingItDidNotCreate)
{
    writeUsersSet();
    (out.getChildFile ("other.kmap")).replaceWithText ("<mapping/>");
    const auto before = snapshot (out);

    // A broken source, with and without --force.
    for (const bool force : { false, true })
    {
        (folder / "piano.sfz").replaceWithText ("<region> sample=absent.wav key=60\n");
        EXPECT_FALSE (import ("piano.sfz", force));
        EXPECT_EQ (snapshot (out), before) << error;
    }

    // A folder in the way of the new mapping, beside the user's own monolith: never replaced.
    (folder / "piano.sfz").replaceWithText ("<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60\n");
    (out.getChildFile ("piano.kmap")).deleteFile();
    (out.getChildFile ("piano.kmap")).createDirectory();
    (out.getChildFile ("piano.kmap/inside.txt")).replaceWithText ("mine");
    const auto blocked = snapshot (out);
    for (const bool force : { false, true })
    {
        EXPECT_FALSE (import ("piano.sfz", force));
        EXPECT_TRUE (error.contains ("in the way")) << error;
        EXPECT_EQ (snapshot (out), blocked);
    }
}

TEST_F (UserFiles, AKilledImportsStagingIsCleanedAndNeverListed)
{
    ConfigSandbox sandbox;
    out = sandbox.sampleFolder();
    sandbox.writeSet ("Own");

    // What an import killed while writing leaves, beside a folder of the user's that looks alike.
    const auto abandoned = out.getChildFile (".import-999999-piano");
    ASSERT_TRUE (abandoned.createDirectory());
    (abandoned.getChildFile (".quellin-import-staging")).create();
    sandbox.writeSet ("piano", abandoned);
    const auto running = out.getChildFile (".import-" + juce::String ((int) getpid()) + "-other");
    ASSERT_TRUE (running.createDirectory());
    (running.getChildFile (".quellin-import-staging")).create();
    (out.getChildFile (".import-notes")).createDirectory();
    (out.getChildFile (".import-notes/mine.txt")).replaceWithText ("mine");

    {
        PluginConfig config;
        ASSERT_EQ (config.getMappings().size(), 1u);
        EXPECT_EQ (config.getMappings()[0].mapping[Ids::relativepath].toString(), "Own.kmap");
    }

    ASSERT_TRUE (import ("piano.sfz", false)) << error;
    EXPECT_FALSE (abandoned.exists());
    EXPECT_TRUE (running.isDirectory());
    EXPECT_EQ ((out.getChildFile (".import-notes/mine.txt")).loadFileAsString(), "mine");
}
/** A set "piano" already in the output folder, and a second source of that name that sounds
    different, each with the monolith its import writes. */
class Replacing : public UserFiles
{
protected:
    void SetUp() override
    {
        UserFiles::SetUp();
        const auto second = folder / "second";
        ASSERT_TRUE (second.createDirectory());
        ASSERT_TRUE (kit::writeAudioFile (second.getChildFile ("b.wav"), fixtures::sineWave (440.0, 0.4, rate), rate,
                                          16, error));
        (second.getChildFile ("piano.sfz")).replaceWithText ("<region> sample=b.wav lokey=0 hikey=127 pitch_keycenter=60\n");
        (folder / "other.sfz").replaceWithText ("<region> sample=a.wav key=64\n");

        oldMonolith = importedMonolith ("piano.sfz", folder / "reference-old");
        newMonolith = importedMonolith ("second/piano.sfz", folder / "reference-new");
        ASSERT_NE (oldMonolith, newMonolith);
        ASSERT_TRUE (import ("piano.sfz", false)) << error;
        oldMapping = bytesOf (mapping());
    }

    std::string importedMonolith (const juce::String& source, const juce::File& into)
    {
        kit::import::ImportResult result;
        EXPECT_TRUE (kit::import::importSet (folder / source, into, {}, result, error)) << error;
        return bytesOf (monolithOf (result.mappingFile));
    }

    juce::File mapping() const { return out.getChildFile ("piano.kmap"); }

    juce::StringArray importArgs (const juce::String& source) const
    {
        return { "import", (folder / source).getFullPathName(), out.getFullPathName(), "--force" };
    }

    /** The set "piano" is whole (its mapping checks clean); returns which it is: the old one
        untouched, the second source's, or the first source's written anew. */
    juce::String setNow() const
    {
        EXPECT_EQ (kit::import::checkSet (mapping()), juce::StringArray());
        const auto monolith = bytesOf (monolithOf (mapping()));
        if (monolith == oldMonolith)
            return bytesOf (mapping()) == oldMapping ? "old" : "reimported";
        return monolith == newMonolith ? "new" : "neither";
    }

    /** Nothing in the folder but each set's mapping and the monolith it plays. */
    void expectOnlySets (const juce::StringArray& names) const
    {
        std::set<juce::String> expected;
        for (const auto& name : names)
        {
            const auto kmap = out.getChildFile (name + ".kmap");
            expected.insert (kmap.getFileName());
            expected.insert (monolithOf (kmap).getFileName());
        }
        std::set<juce::String> found;
        for (const auto& f : out.findChildFiles (juce::File::findFilesAndDirectories, false))
            found.insert (f.getFileName());
        EXPECT_EQ (found, expected);
    }

    std::string oldMonolith, newMonolith, oldMapping;
};

TEST_F (Replacing, AKillAtAnyStepLeavesTheOldSetOrTheNewWholeAndTheNextImportCleansUp)
{
    const struct
    {
        const char* step;
        const char* set;
    } cases[] = { { "staged", "old" }, { "monolith-in", "old" }, { "switched", "new" }, { "retired", "new" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        kitprocess::Setup stopped;
        stopped.environment = { { "QUELLIN_KIT_STOP_AT", c.step } };
        EXPECT_EQ (kitprocess::run (importArgs ("second/piano.sfz"), stopped).exitCode, kit::stoppedExitStatus);
        EXPECT_EQ (setNow(), c.set);

        // The next import into the folder, of another set, takes away what the killed one left.
        ASSERT_TRUE (import ("other.sfz", false)) << error;
        EXPECT_EQ (setNow(), c.set);
        expectOnlySets ({ "piano", "other" });

        // Back to the old set for the next case.
        out.getChildFile ("other.kmap").deleteFile();
        out.getChildFile ("other.flac").deleteFile();
        ASSERT_TRUE (import ("piano.sfz", true)) << error;
        oldMapping = bytesOf (mapping());
    }
}

TEST_F (Replacing, TwoImportsAtOnceTakeTurnsAndLeaveOneWholeSet)
{
    kit::FolderLock held;
    ASSERT_TRUE (held.take (out, error)) << error;
    kitprocess::Running first (QUELLIN_KIT, importArgs ("piano.sfz")),
        second (QUELLIN_KIT, importArgs ("second/piano.sfz"));

    // Both have built their set and wait for the folder.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while ((! first.errorSoFar().contains ("waiting") || ! second.errorSoFar().contains ("waiting"))
           && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);
    EXPECT_TRUE (first.errorSoFar().contains ("pid " + juce::String ((int) getpid()))) << first.errorSoFar();
    EXPECT_TRUE (second.errorSoFar().contains ("waiting")) << second.errorSoFar();
    held.release();

    EXPECT_EQ (first.wait().exitCode, 0);
    EXPECT_EQ (second.wait().exitCode, 0);
    // Whichever went second replaced the other's set.
    const auto set = setNow();
    EXPECT_TRUE (set == "new" || set == "reimported") << set;
    expectOnlySets ({ "piano" });
}

TEST_F (Replacing, AFailedWriteLeavesTheOldSetWholeAndNothingElse)
{
    const auto newSize = (long long) newMonolith.size();
    // A set under the demo's name, as an earlier demo wrote it: what a failed demo must keep.
    const auto demo = juce::String (kit::demoBaseName);
    ASSERT_TRUE (monolithOf (mapping()).copyFileTo (out.getChildFile (demo + ".flac")));
    out.getChildFile (demo + ".kmap")
        .replaceWithText (mapping().loadFileAsString().replace (monolithOf (mapping()).getFileName(), demo + ".flac"));
    ASSERT_EQ (kit::import::checkSet (out.getChildFile (demo + ".kmap")), juce::StringArray());
    const auto before = snapshot (out);
    const struct
    {
        const char* command;
        long long fileSizeBytes;
    } cases[] = { { "import", 1 }, { "import", newSize / 2 }, { "import", newSize - 1 }, { "demo", 100000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command) + " " + juce::String (c.fileSizeBytes));
        kitprocess::Setup full;
        full.fileSizeBytes = c.fileSizeBytes;
        const auto args = juce::String (c.command) == "import"
                              ? importArgs ("second/piano.sfz")
                              : juce::StringArray { "demo", out.getFullPathName(), "--force" };
        const auto outcome = kitprocess::run (args, full);
        EXPECT_EQ (outcome.exitCode, 1) << outcome.err;
        EXPECT_EQ (snapshot (out), before);
        EXPECT_EQ (setNow(), "old");
    }
}

TEST_F (Replacing, TheOldMonolithGoesOnlyWhenNoOtherMappingPlaysIt)
{
    for (const bool shared : { true, false })
    {
        SCOPED_TRACE (shared ? "shared" : "not shared");
        const auto monolith = out.getChildFile ("recordings.flac");
        ASSERT_TRUE (monolithOf (mapping()).copyFileTo (monolith));
        mapping().replaceWithText (
            mapping().loadFileAsString().replace (monolithOf (mapping()).getFileName(), monolith.getFileName()));
        ASSERT_EQ (monolithOf (mapping()), monolith);
        const auto twin = out.getChildFile ("twin.kmap");
        if (shared)
        {
            ASSERT_TRUE (mapping().copyFileTo (twin));
        }
        else
            twin.deleteFile();

        ASSERT_TRUE (import ("second/piano.sfz", true)) << error;
        EXPECT_EQ (setNow(), "new");
        EXPECT_EQ (monolith.existsAsFile(), shared);
        EXPECT_EQ (kit::import::checkSet (twin).isEmpty(), shared);
    }
}

TEST_F (UserFiles, TheInstrumentListsAReplacedSetWithItsNewMonolith)
{
    ConfigSandbox sandbox;
    out = sandbox.sampleFolder();
    ASSERT_TRUE (import ("piano.sfz", false)) << error;
    ASSERT_TRUE (import ("piano.sfz", true)) << error;
    const auto monolith = monolithOf (out.getChildFile ("piano.kmap"));
    EXPECT_NE (monolith.getFileName(), "piano.flac");

    PluginConfig config;
    ASSERT_EQ (config.getMappings().size(), 1u);
    EXPECT_EQ (config.getMappings()[0].mapping[Ids::relativepath].toString(), "piano.kmap");
    EXPECT_EQ (config.getMappings()[0].monolithPath, monolith.getFullPathName());
}

TEST_F (UserFiles, TheDemoKeepsASetOfItsNameAsImportDoes)
{
    const auto kmap = out.getChildFile (juce::String (kit::demoBaseName) + ".kmap");
    kmap.replaceWithText ("<mapping monolithpath=\"own.flac\"/>");
    out.getChildFile ("own.flac").replaceWithText ("the user's own recording");
    const auto before = snapshot (out);

    const auto refused = kitprocess::run ({ "demo", out.getFullPathName() }, 60.0);
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.err,
               "quellin-kit: " + kmap.getFullPathName() + " already exists: add --force to replace the set\n");
    EXPECT_EQ (snapshot (out), before);

    const auto replaced = kitprocess::run ({ "demo", out.getFullPathName(), "--force" }, 60.0);
    EXPECT_EQ (replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ (kit::import::checkSet (kmap), juce::StringArray());
    EXPECT_FALSE (out.getChildFile ("own.flac").exists());
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}
} // namespace
