// An import never loses a user's files: an existing set is replaced only on request and only once
// the new one is complete, a failure touches nothing it did not create, and a staging folder left
// by a killed import is cleaned up without the instrument ever listing it.
#include "config/PluginConfig.h"
#include "kit/import/ImportSet.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>
#include <map>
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

class UserFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (kit::writeAudioFile (folder / "a.wav", fixtures::sineWave (262.0, 0.3, rate), rate, 16, error));
        (folder / "piano.sfz").replaceWithText ("<region> sample=a.wav key=60\n");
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
                                 EXPECT_EQ ((out.getChildFile ("piano.flac")).loadFileAsString(), "the user's own recording");
                                 EXPECT_TRUE ((out.getChildFile ("piano.kmap")).existsAsFile());
                             }
                         }))
        << error;
    EXPECT_EQ (checked, 1);
    EXPECT_NE ((out.getChildFile ("piano.flac")).loadFileAsString(), "the user's own recording");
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
    (folder / "piano.sfz").replaceWithText ("<region> sample=a.wav key=60\n");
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
} // namespace
