/*
 * Resolves the plug-in's folders, keeps its settings in a file shared with other processes, lists
 * the sample sets and asks a web service whether a newer version is out. Settings are reached
 * through openConfigFile, whose result holds the lock for as long as it lives, so callers keep it
 * briefly. Construction scans the sample folder; the request runs on the thread, which stores its
 * finding before it notifies listeners. The destructor and that thread share activeRequest under
 * requestLock, so a request can be cancelled.
 */
#include "PluginConfig.h"

#include "ConfigFileLock.h"
#include "SettingsFile.h"
#include "UpdateAnswer.h"
#include "model/Identifiers.h"

namespace
{
const char* const sampleFolderKey = "samplepath";
const char* const sampleStorageKey = "sampleStorage";

// An unset, empty or relative value gives the fallback, so the result never depends on the working
// directory.
juce::File fromEnvironment (const char* name, juce::File fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return juce::File::isAbsolutePath (value) ? juce::File (value) : fallback;
}
} // namespace

PluginConfig::PluginConfig() : juce::Thread ("UpdateCheckThread")
{
    updateServiceAddress = juce::SystemStats::getEnvironmentVariable ("QUELLIN_UPDATE_SERVICE", QUELLIN_UPDATE_SERVICE);
    scanMappings();
}

PluginConfig::~PluginConfig()
{
    // A request in flight is cancelled, so the thread always ends inside the limit rather than
    // being killed mid-request.
    signalThreadShouldExit();
    {
        // The exit flag is set before this lock is taken, and checkForUpdate tests it under the
        // same lock before publishing its request. So either the thread sees the flag or the
        // request is found here.
        const juce::ScopedLock sl (requestLock);
        if (activeRequest != nullptr)
            activeRequest->cancel();
    }
    // Outside the lock, because the thread needs requestLock to clear activeRequest before it can
    // end.
    stopThread (1000);
}

juce::File PluginConfig::getUserDataDirectory()
{
    return fromEnvironment ("QUELLIN_USER_DATA_DIR", juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

juce::File PluginConfig::getProgramsDirectory()
{
    return fromEnvironment ("QUELLIN_PROGRAMS_DIR", juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory));
}

juce::File PluginConfig::getSettingsFolder()
{
    auto folder = getUserDataDirectory().getChildFile ("corvane").getChildFile ("quellin");
    folder.createDirectory();
    return folder;
}

juce::File PluginConfig::getDefaultSampleFolder()
{
    return getProgramsDirectory().getChildFile ("corvane").getChildFile ("quellin").getChildFile ("samples");
}

namespace
{
/** Locked before the file is read; the lock outlives its final save. */
struct ConfigAccess
{
    explicit ConfigAccess (const juce::File& file) : lock (file) {}
    ConfigFileLock lock;
};

// The order of the bases matters: ConfigAccess is constructed first and destroyed last, so the
// lock spans both the reading and the final save.
class LockedConfigFile : private ConfigAccess, public SettingsFile
{
public:
    // SettingsFile's destructor saves what changed, before the lock goes.
    explicit LockedConfigFile (const juce::File& file) : ConfigAccess (file), SettingsFile (file) {}
};
} // namespace

SampleStorage PluginConfig::getSampleStorage()
{
    return sampleStorageFromText (openConfigFile()->getValue (sampleStorageKey));
}

bool PluginConfig::setSampleStorage (SampleStorage storage)
{
    auto file = openConfigFile();
    file->setValue (sampleStorageKey, toText (storage));
    return file->save();
}

// Destroy the result on the thread that opened it, since the lock includes a recursive mutex that
// its owner must release.
std::unique_ptr<SettingsFile> PluginConfig::openConfigFile()
{
    return std::make_unique<LockedConfigFile> (getSettingsFolder().getChildFile ("config"));
}

juce::File PluginConfig::getSampleFolder()
{
    auto config = openConfigFile();
    const auto defaultFolder = getDefaultSampleFolder().getFullPathName();

    if (! config->containsKey (sampleFolderKey))
        config->setValue (sampleFolderKey, defaultFolder);

    const auto handOver = getSettingsFolder().getChildFile ("samplepath.txt");
    if (handOver.existsAsFile())
    {
        // Installers and `echo` end the line; surrounding white space is never part of the path.
        const auto named = handOver.loadFileAsString().trim();
        const juce::File folder (juce::File::isAbsolutePath (named) ? named : juce::String());

        if (! folder.isDirectory())
        {
            // Kept, so that the user can see and correct it.
            juce::Logger::writeToLog ("quellin: " + handOver.getFullPathName() + " names no folder: \"" + named + "\"");
        }
        else
        {
            // Deleted once it names a real folder, even one without sample sets, so the hand-over
            // is acted on once.
            handOver.deleteFile();

            if (folder.getNumberOfChildFiles (juce::File::findFiles, "*.kmap") > 0)
                config->setValue (sampleFolderKey, folder.getFullPathName());
            else
                juce::Logger::writeToLog ("quellin: " + folder.getFullPathName() + " holds no sample sets; the sample folder stays as it was");
        }
    }

    config->saveIfNeeded();

    // A stored path that is not absolute is passed over for the default, but stays in the file.
    const auto path = config->getValue (sampleFolderKey, defaultFolder);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File (defaultFolder);
}

// Appends to mappings without clearing it, so a second call would list the sets twice. Empty and
// hidden entries are left out.
void PluginConfig::scanMappings()
{
    const auto folder = getSampleFolder();
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.kmap");

    // By name without extension, in code-point order: upper case sorts before lower case.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileNameWithoutExtension().compare (b.getFileNameWithoutExtension()) < 0; });

    for (const auto& file : files)
    {
        auto entry = readMappingFile (file, folder);
        if (! entry.isEmpty() && ! (bool) entry.mapping[Ids::hidden])
            mappings.push_back (std::move (entry));
    }
}

MappingEntry PluginConfig::findMapping (const juce::String& relativePath) const
{
    for (const auto& entry : mappings)
        if (entry.mapping[Ids::relativepath].toString() == relativePath)
            return entry;

    return {};
}

void PluginConfig::run()
{
    wait (100);

    if (threadShouldExit())
        return;

    // Stored before the message goes out, so listeners find the new value. They are told even when
    // there is no update.
    updateAvailable = checkForUpdate();
    sendChangeMessage();
}

bool PluginConfig::checkForUpdate()
{
    constexpr int maxResponseBytes = 64 * 1024; // the answer is untrusted: read a bounded amount

    const juce::URL url (updateServiceAddress.trimCharactersAtEnd ("/") + "/api/products/1");
    juce::WebInputStream request (url, false);
    request.withConnectionTimeout (5000);

    {
        const juce::ScopedLock sl (requestLock);
        if (threadShouldExit())
            return false;
        activeRequest = &request;
    }

    // Clears the pointer on every return from here on. Declared after request, it is destroyed
    // first, so activeRequest never points to a dead stream.
    struct Finish
    {
        PluginConfig& owner;
        ~Finish()
        {
            const juce::ScopedLock sl (owner.requestLock);
            owner.activeRequest = nullptr;
        }
    } finish { *this };

    if (! request.connect (nullptr) || request.isError() || request.getStatusCode() != 200)
        return false;

    juce::MemoryOutputStream body;
    char chunk[4096];
    while (! request.isExhausted() && body.getDataSize() < (size_t) maxResponseBytes && ! threadShouldExit())
    {
        // Asks for no more than is left of the 65536 bytes; a longer answer is cut there, not
        // refused.
        const auto wanted = (int) juce::jmin (sizeof (chunk), (size_t) maxResponseBytes - body.getDataSize());
        const auto got = request.read (chunk, wanted);
        if (got <= 0)
            break;
        body.write (chunk, (size_t) got);
    }

    if (threadShouldExit())
        return false;

    return isNewerVersion (UpdateAnswer::publishedVersion (body.getData(), body.getDataSize()), JucePlugin_VersionString);
}

// Compares up to three parts as numbers, the first difference deciding: 2.10 is newer than 2.9,
// and 1.9.9 is not newer than 2.0. An empty published text has no parts and is not newer.
bool PluginConfig::isNewerVersion (const juce::String& published, const juce::String& running)
{
    const auto r = juce::StringArray::fromTokens (published, ".", "\"");
    const auto l = juce::StringArray::fromTokens (running, ".", "\"");

    for (int i = 0; i < 3; ++i)
    {
        if (i >= r.size())
            return false;
        // Equal so far, but the published version has a further part: 2.0.1 is newer than 2.0.
        if (i >= l.size())
            return true;

        const auto rv = r[i].getIntValue(), lv = l[i].getIntValue();
        if (lv < rv)
            return true;
        if (rv < lv)
            return false;
    }

    return false;
}
