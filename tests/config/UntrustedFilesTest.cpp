/*
 * Feeds damaged and hostile files to the mapping scan and to the configuration file, both through
 * PluginConfig. Bad mappings must drop out of the list without taking a good one with them. A
 * configuration that cannot be read must be moved aside byte for byte before a new one takes its
 * place, and a readable one must stay where it is.
 */
#include "config/PluginConfig.h"
#include "support/ConfigSandbox.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
TEST (UntrustedFiles, HostileMappingFilesInTheSampleFolderAreLeftOut)
{
    ConfigSandbox sandbox;
    // The one valid set shows that the scan ran to its end and did not simply give up at the first
    // bad file.
    sandbox.writeSet ("Good");
    const auto folder = sandbox.sampleFolder();

    int n = 0;
    for (const auto& c : hostile::xmlCases ("mapping", "monolithpath=\"Good.flac\""))
    {
        const auto file = folder.getChildFile ("Hostile" + juce::String (++n) + ".kmap");
        // Written as raw bytes, since a text writer could change or drop content that is not valid
        // text.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size())) << c.what;
    }

    // One that never returned from the framework's parser, and one that would block any reader.
    const auto found = hostile::fuzzFoundMapping();
    ASSERT_TRUE (folder.getChildFile ("Found.kmap").replaceWithData (found.data(), found.size()));
    // Opening a named pipe for reading waits for a writer, and none ever comes here. A scan that
    // opened it would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.kmap").getFullPathName().toRawUTF8(), 0600), 0);

    const juce::SharedResourcePointer<PluginConfig> config;
    ASSERT_EQ (config->getMappings().size(), 1u);
    EXPECT_EQ (config->getMappings().front().mapping[Ids::relativepath].toString(), "Good.kmap");
}
} // namespace

namespace
{
TEST (UntrustedFiles, AnUnreadableConfigurationFileIsKeptAsideNotOverwritten)
{
    // The third case gives its length because it starts with a zero byte; built from a plain C
    // string it would be empty.
    const std::pair<const char*, std::string> cases[] = {
        { "cut short", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"defaultSettings\" val=\"&lt;settings release=&quot;5" },
        { "not a properties document", "<settings release=\"5\"/>" },
        { "not text", std::string ("\x00\xff\x10\x80", 4) },
        { "100,000-deep nesting", "<PROPERTIES>" + hostile::deepNesting (100000) + "</PROPERTIES>" },
        { "a value the framework would parse on saving", "<PROPERTIES><VALUE name=\"x\" val=\"&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/></PROPERTIES>" },
    };

    for (const auto& [what, bytes] : cases)
    {
        ConfigSandbox sandbox;
        const auto config = PluginConfig::getSettingsFolder().getChildFile ("config");
        ASSERT_TRUE (config.replaceWithData (bytes.data(), bytes.size()));

        PluginConfig::getSampleFolder(); // reads and writes the file

        juce::MemoryBlock kept;
        EXPECT_TRUE (config.getSiblingFile ("config.unreadable").loadFileAsData (kept)) << what;
        // Compares the whole content, so a copy that was shortened or re-encoded on the way fails.
        EXPECT_EQ (kept, juce::MemoryBlock (bytes.data(), bytes.size())) << what;
        // The key can only come from the new file, which shows that the configuration works again
        // after the old one was set aside.
        EXPECT_TRUE (PluginConfig::openConfigFile()->containsKey ("samplepath")) << what;
    }
}

TEST (UntrustedFiles, AReadableConfigurationFileStays)
{
    ConfigSandbox sandbox;
    {
        // The inner scope destroys the file object, which writes the value before the lookup below
        // opens the file again.
        auto file = PluginConfig::openConfigFile();
        file->setValue ("defaultSettings", "<settings release=\"5\"/>");
    }
    PluginConfig::getSampleFolder();
    EXPECT_FALSE (PluginConfig::getSettingsFolder().getChildFile ("config.unreadable").exists());
    EXPECT_EQ (PluginConfig::openConfigFile()->getValue ("defaultSettings"), "<settings release=\"5\"/>");
}
} // namespace
