/*
 * Guards a folder with flock on a file that is deleted at each release. Because the name can come
 * to mean a new file while a process waits, acquire() checks after locking that its descriptor is
 * still the named file, and starts over if not.
 */
#include "FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit
{
namespace
{
// Empty when the holder has not yet written its pid.
juce::String holderOf (int fd)
{
    char text[32] {};
    const auto n = ::pread (fd, text, sizeof (text) - 1, 0);
    return n > 0 ? juce::String (text, (size_t) n).trim() : juce::String();
}

// Compares device and inode; a name that no longer exists counts as different.
bool sameFile (int fd, const juce::File& file)
{
    struct stat open
    {
    }, named {};
    return ::fstat (fd, &open) == 0 && ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
} // namespace

bool FolderLock::take (const juce::File& folder, juce::String& error, const Waiting& waiting)
{
    return acquire (folder, true, error, waiting);
}

bool FolderLock::tryTake (const juce::File& folder)
{
    juce::String error;
    return acquire (folder, false, error, {});
}

bool FolderLock::acquire (const juce::File& folder, bool wait, juce::String& error, const Waiting& waiting)
{
    // A lock already held is given up first, even if the new attempt then fails.
    release();
    const auto lockFile = folder.getChildFile (fileName);
    bool told = false;
    for (;;)
    {
        const int handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                                   0644);
        if (handle < 0)
        {
            error = "cannot lock " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));
            return false;
        }

        // Tried without blocking first, so that the holder can be reported before the wait.
        int locked = ::flock (handle, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK && wait)
        {
            if (waiting && ! told)
                waiting (holderOf (handle));
            told = true;
            while ((locked = ::flock (handle, LOCK_EX)) != 0 && errno == EINTR)
            {
            }
        }
        if (locked != 0)
        {
            // A busy folder is not an error for tryTake, so no message is set.
            if (errno != EWOULDBLOCK)
                error = "cannot lock " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));
            ::close (handle);
            return false;
        }

        // The holder before us removed the file as it let go: lock the one that is there now.
        if (! sameFile (handle, lockFile))
        {
            ::close (handle);
            continue;
        }

        fd = handle;
        file = lockFile;
        // Only to name the holder to a process that waits; a failed write changes nothing.
        const auto pid = "pid " + juce::String ((int) ::getpid()) + "\n";
        // Truncated first, or a longer pid left by a killed process would show behind a shorter
        // one.
        const bool named = ::ftruncate (fd, 0) == 0 && ::pwrite (fd, pid.toRawUTF8(), pid.getNumBytesAsUTF8(), 0) > 0;
        juce::ignoreUnused (named);
        return true;
    }
}

// The name is removed while the lock is still held. Closing first would let another process lock
// this file and then lose its name. Does nothing when no lock is held.
void FolderLock::release()
{
    if (fd < 0)
        return;
    ::unlink (file.getFullPathName().toRawUTF8());
    ::close (fd);
    fd = -1;
}
} // namespace kit
