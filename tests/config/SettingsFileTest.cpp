/*
 * Checks that SettingsFile and JUCE's PropertiesFile can read each other's files, and that saving
 * happens only when there is something to save. One table of awkward values goes through both
 * classes in both directions. The other test follows the unsaved state through an untouched file,
 * a changed one, a missing parent folder and a path that cannot be written.
 */
#include "config/SettingsFile.h"
#include "support/SampleFixtures.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
// Covers markup characters, runs of spaces, an empty value and two values that are XML documents
// themselves. PropertiesFile stores a value that parses as XML as a child element and not as an
// attribute, so those two take another path through the file.
const std::pair<const char*, const char*> values[] = {
    { "samplepath", "/home/user/Pianos <old> & \"new\"" },
    { "defaultSettings", "<settings release=\"5\" volume=\"0.5\" mapping=\"Grand &amp; Felt\"/>" },
    { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:0\"><MIDIINPUT name=\"a\"/></DEVICESETUP>" },
    { "filterState", "VkMyIU0CAAA8P3htZyAuMCIyOUYtOCI" },
    { "spaces", "  kept  as  they  are  " },
    { "empty", "" },
};

/** Files of earlier versions were written by the framework's properties file; both directions
    must give every value back exactly. */
TEST (SettingsFile, ReadsAndWritesWhatTheFrameworksPropertiesFileDoes)
{
    TempFolder folder;
    {
        juce::PropertiesFile earlier (folder / "earlier", juce::PropertiesFile::Options());
        for (const auto& [key, value] : values)
            earlier.setValue (key, value);
        ASSERT_TRUE (earlier.save());
    }
    {
        const SettingsFile ours (folder / "earlier");
        // The fallback text tells a lost key from the stored empty value, which must come back as
        // empty.
        for (const auto& [key, value] : values)
            EXPECT_EQ (ours.getValue (key, "missing"), value) << key;
    }
    {
        // Nothing saves explicitly here: the end of this scope does, and the framework's reader
        // below depends on it.
        SettingsFile ours (folder / "ours");
        for (const auto& [key, value] : values)
            ours.setValue (key, value);
    }
    const juce::PropertiesFile framework (folder / "ours", juce::PropertiesFile::Options());
    for (const auto& [key, value] : values)
        EXPECT_EQ (framework.getValue (key, "missing"), value) << key;

    // A file set aside under this name would mean the framework's file had been taken for damaged.
    EXPECT_FALSE ((folder / "earlier.unreadable").exists());
}

TEST (SettingsFile, SavesOnlyWhatChangedAndNeverOverAFolder)
{
    TempFolder folder;
    const auto file = folder / "settings";
    {
        SettingsFile settings (file);
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    EXPECT_FALSE (file.exists()); // nothing changed, nothing written

    {
        SettingsFile settings (file);
        settings.setValue ("a", 1);
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_TRUE (settings.saveIfNeeded());
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    // A new object has to read the value from disk, so this proves the save and not just the value
    // in memory.
    EXPECT_EQ (SettingsFile (file).getIntValue ("a"), 1);

    {
        // The parent folder does not exist yet, so saving has to create it.
        SettingsFile inNewFolder ((folder / "new").getChildFile ("settings"));
        inNewFolder.setValue ("a", 1);
        EXPECT_TRUE (inNewFolder.save());
    }

    const auto folderInTheWay = folder / "folder";
    ASSERT_TRUE (folderInTheWay.createDirectory());
    // The path is itself a folder. The save must report failure and keep the change pending, as a
    // cleared flag would lose the value unnoticed.
    SettingsFile blocked (folderInTheWay);
    blocked.setValue ("a", 1);
    EXPECT_FALSE (blocked.save());
    EXPECT_TRUE (blocked.needsToBeSaved());
    EXPECT_TRUE (folderInTheWay.isDirectory());
}
} // namespace
