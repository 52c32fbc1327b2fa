#include "ConfigFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
std::recursive_mutex& processMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Guarded by processMutex: the lock file stays locked while any holder on the owning thread lives.
int lockDescriptor = -1;
int holders = 0;

int lockFileOf (const juce::File& configFile)
{
    const auto lockFile = configFile.getSiblingFile (configFile.getFileName() + ".lock");
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;

    // Waits in the kernel, in turn with the other waiters, for as long as another process holds
    // the file: that is only ever one short read-modify-write (a process that dies releases it).
    while (::flock (fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            juce::Logger::writeToLog ("quellin: " + lockFile.getFullPathName() + " cannot be locked; going ahead without it");
            ::close (fd);
            return -1;
        }
    }

    return fd;
}
} // namespace

ConfigFileLock::ConfigFileLock (const juce::File& configFile) : guard (processMutex())
{
    if (holders++ == 0)
        lockDescriptor = lockFileOf (configFile);
}

ConfigFileLock::~ConfigFileLock()
{
    if (--holders == 0 && lockDescriptor >= 0)
    {
        ::flock (lockDescriptor, LOCK_UN);
        ::close (lockDescriptor);
        lockDescriptor = -1;
    }
}
