// The standalone application: the framework's plug-in holder in a window of our own (the editor,
// a device status line, an on-screen keyboard), with its settings file (device setup, window
// position, instrument state) read and written by our SettingsFile, never by the framework's
// parser. A damaged or hostile file is set aside with a log line.
#include "StandaloneWindow.h"
#include "config/SettingsFile.h"

namespace
{
juce::File settingsFileLocation()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

class StandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    StandaloneApp() : settings (settingsFileLocation()) {}

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(), &settings);
        mainWindow->setVisible (true);
        mainWindow->focusContent();

        // Changes reach the disk within seconds, as the framework's own settings file does it.
        startTimer (3000);
    }

    void shutdown() override
    {
        stopTimer();
        mainWindow = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    SettingsFile settings;
    std::unique_ptr<StandaloneWindow> mainWindow;

    void timerCallback() override { settings.saveIfNeeded(); }
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
