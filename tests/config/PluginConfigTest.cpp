/*
 * Checks how the configuration finds its sample folder, lists the mappings in it and compares
 * version texts. Each folder test opens a ConfigSandbox first, so that the files it reads and
 * writes belong to that test. It then puts files in place, calls PluginConfig and compares both
 * the answer and what is left on disk. Looking up the sample folder has side effects these tests
 * rely on: it writes the configuration file and may consume the hand-over file.
 */
#include "config/PluginConfig.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray listedNames (const PluginConfig& config)
{
    juce::StringArray names;
    for (const auto& e : config.getMappings())
        names.add (e.mapping[Ids::relativepath].toString());
    return names;
}

TEST (PluginConfig, FirstRunWritesTheDefaultSampleFolder)
{
    ConfigSandbox sandbox;
    // Must run before the checks below, because this lookup is what creates the settings folder
    // and the configuration file they look for.
    const auto folder = PluginConfig::getSampleFolder();

    EXPECT_EQ (folder, sandbox.programs().getChildFile ("corvane/quellin/samples"));
    EXPECT_TRUE (sandbox.userData().getChildFile ("corvane/quellin").isDirectory());
    EXPECT_EQ (PluginConfig::openConfigFile()->getValue ("samplepath"), folder.getFullPathName());
    EXPECT_TRUE (sandbox.userData().getChildFile ("corvane/quellin/config").existsAsFile());
}

TEST (PluginConfig, HandOverFileIsConsumedAndAdoptedOnlyWithMappings)
{
    ConfigSandbox sandbox;
    const auto settings = PluginConfig::getSettingsFolder();
    const auto handOver = settings.getChildFile ("samplepath.txt");

    const auto empty = sandbox.userData().getChildFile ("empty");
    empty.createDirectory();
    handOver.replaceWithText (empty.getFullPathName());
    // The lookup reads the hand-over file. The folder it names exists but holds no mapping, so the
    // file is used up and the folder still refused.
    const auto before = PluginConfig::getSampleFolder();
    EXPECT_FALSE (handOver.exists());
    EXPECT_NE (before, empty) << "a folder without mappings is not adopted";

    const auto withSet = sandbox.userData().getChildFile ("pianos");
    sandbox.writeSet ("Grand", withSet);
    handOver.replaceWithText (withSet.getFullPathName());
    EXPECT_EQ (PluginConfig::getSampleFolder(), withSet);
    EXPECT_FALSE (handOver.exists());
    EXPECT_EQ (PluginConfig::getSampleFolder(), withSet) << "kept once adopted";
}

TEST (PluginConfig, HandOverFileIsReadWithoutItsLineEndAndKeptWhenItNamesNoFolder)
{
    // The flag says whether the text still names the folder once its white space is gone.
    // "/nowhere" is appended to the path, giving a subfolder of pianos that does not exist.
    const std::pair<const char*, bool> endings[] = { { "\n", true }, { "\r\n", true }, { "  \t\n\n", true }, { "/nowhere\n", false } };

    for (const auto& [ending, names] : endings)
    {
        ConfigSandbox sandbox;
        const auto handOver = PluginConfig::getSettingsFolder().getChildFile ("samplepath.txt");
        const auto pianos = sandbox.userData().getChildFile ("pianos");
        sandbox.writeSet ("Grand", pianos);
        const auto before = PluginConfig::getSampleFolder();

        // The leading space must be trimmed too. The null line-feed argument makes JUCE write the
        // line ends as they are; its default would turn a lone \n into \r\n, and the cases would
        // no longer differ.
        handOver.replaceWithText (" " + pianos.getFullPathName() + ending, false, false, nullptr);
        const auto after = PluginConfig::getSampleFolder();

        EXPECT_EQ (after, names ? pianos : before) << juce::String (ending).quoted();
        EXPECT_EQ (handOver.exists(), ! names) << "kept for the user to correct: " << juce::String (ending).quoted();
    }
}

TEST (PluginConfig, ScanSortsByNameAndSkipsHiddenBrokenAndNested)
{
    ConfigSandbox sandbox;
    const auto folder = sandbox.sampleFolder();
    for (const auto* name : { "b", "A", "a2" })
        sandbox.writeSet (name);
    sandbox.writeSet ("secret", folder, true);
    sandbox.writeSet ("nested", folder.getChildFile ("sub"));
    folder.getChildFile ("broken.kmap").replaceWithText ("<mapping");

    // Taken only after the files are written, so that they are there whenever the folder is
    // scanned. A shared pointer held elsewhere would hand back an object made earlier.
    const juce::SharedResourcePointer<PluginConfig> config;
    EXPECT_EQ (listedNames (*config), (juce::StringArray { "A.kmap", "a2.kmap", "b.kmap" }));

    EXPECT_FALSE (config->findMapping ("a2.kmap").isEmpty());
    EXPECT_TRUE (config->findMapping ("A2.kmap").isEmpty()) << "relative paths compare exactly";
    EXPECT_TRUE (config->findMapping ("secret.kmap").isEmpty());
}

TEST (PluginConfig, HiddenZeroIsListed)
{
    ConfigSandbox sandbox;
    sandbox.writeSet ("shown");
    auto file = sandbox.sampleFolder().getChildFile ("shown.kmap");
    auto xml = juce::parseXML (file);
    // The attribute is present but off, so its value has to decide and not its presence.
    xml->setAttribute ("hidden", "0");
    xml->writeTo (file);

    const juce::SharedResourcePointer<PluginConfig> config;
    EXPECT_EQ (config->getMappings().size(), 1u);
}

TEST (VersionComparison, NewerOnlyWhenAComponentIsGreater)
{
    struct Case
    {
        const char* published;
        bool newer;
    };
    // Components compare as numbers, so 10.0 beats 2.0 although its text sorts first. An extra
    // component counts as greater even when it is zero: 2.0.0 is newer than 2.0, while the shorter
    // 2 is not.
    const Case cases[] = { { "2.1", true },    { "3", true },      { "2.0.1", true }, { "2.0.0", true },  { "2.0", false },
                           { "2", false },     { "1.9.9", false }, { "", false },     { "2.1beta", true }, { "10.0", true },
                           { "2.0.0.1", true }, { "x", false },    { " 3", true } };

    for (const auto& c : cases)
        EXPECT_EQ (PluginConfig::isNewerVersion (c.published, "2.0"), c.newer) << c.published;
}
} // namespace
