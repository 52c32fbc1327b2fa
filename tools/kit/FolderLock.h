#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace kit
{
/** Serialises the processes that put sets into one folder: an advisory lock (flock) on a hidden
    file in it. The file is removed as the lock is released, so a folder keeps nothing of it; a
    process that waited on a file removed meanwhile locks the new one instead. */
class FolderLock
{
public:
    /** Told, once, that another process holds the lock (what the file says of it, e.g. its pid). */
    using Waiting = std::function<void (const juce::String& holder)>;

    static constexpr const char* fileName = ".quellin-kit.lock";

    FolderLock() = default;
    ~FolderLock() { release(); }

    /** Waits as long as another process holds the lock. False, with `error` set, when the folder
        cannot hold the lock file. */
    bool take (const juce::File& folder, juce::String& error, const Waiting& waiting = {});

    /** Takes the lock only when nobody holds it. */
    bool tryTake (const juce::File& folder);

    void release();
    bool isHeld() const noexcept { return fd >= 0; }

private:
    bool acquire (const juce::File& folder, bool wait, juce::String& error, const Waiting& waiting);

    int fd = -1;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};
} // namespace kit
