#pragma once

#include "SettingsFile.h"
#include "loading/MappingFile.h"
#include "streaming/SampleStorage.h"

#include <juce_events/juce_events.h>

/** The one configuration object of the process: where the settings and samples live, the list
    of usable mappings (scanned once), and the update check on its own thread. Shared through
    juce::SharedResourcePointer. */
class PluginConfig : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    PluginConfig();
    ~PluginConfig() override;

    /** user data / "corvane" / "quellin", created when missing. */
    static juce::File getSettingsFolder();

    /** The settings file settings folder / "config", loaded at once and locked until it is
        closed; closing it saves. */
    static std::unique_ptr<SettingsFile> openConfigFile();

    /** The sample folder from the configuration file, taking over a hand-over file if present. */
    static juce::File getSampleFolder();

    /** Where sets keep their recordings while they play ("sampleStorage": "automatic", "memory"
        or "disk"; automatic when unset). */
    static SampleStorage getSampleStorage();
    static bool setSampleStorage (SampleStorage storage);

    /** installed programs / "corvane" / "quellin" / "samples". */
    static juce::File getDefaultSampleFolder();

    /** The two base folders: the framework's user application-data folder (which follows
        XDG_CONFIG_HOME) and its installed-programs folder, each overridable through an
        environment variable so that tests and packagers can relocate them. */
    static juce::File getUserDataDirectory();
    static juce::File getProgramsDirectory();

    void scanMappings();
    std::vector<MappingEntry> getMappings() const { return mappings; }
    MappingEntry findMapping (const juce::String& relativePath) const;

    /** One request to the product-information service; true when it publishes a newer version. */
    bool checkForUpdate();

    /** True when `published` is newer than `running`, comparing up to three numeric components. */
    static bool isNewerVersion (const juce::String& published, const juce::String& running);

    /** Base address of the product-information service: a deployment setting, which the
        environment variable QUELLIN_UPDATE_SERVICE overrides (tests point it at loopback). */
    juce::String updateServiceAddress;

    std::vector<MappingEntry> mappings;
    std::atomic<bool> updateAvailable { false };

    void run() override;

private:
    juce::CriticalSection requestLock;
    juce::WebInputStream* activeRequest = nullptr; // cancelled from the destructor

    JUCE_DECLARE_NON_COPYABLE (PluginConfig)
};
