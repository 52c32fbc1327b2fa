#include "DurableFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kit
{
bool syncToDisk (const juce::File& fileOrFolder)
{
    const int fd = ::open (fileOrFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync (fd) == 0;
    return ::close (fd) == 0 && synced;
}

CheckedFileStream::CheckedFileStream (const juce::File& file, bool& failedFlag) : failed (failedFlag)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    failed = fd < 0;
}

CheckedFileStream::~CheckedFileStream()
{
    if (fd < 0)
        return;
    if (::fsync (fd) != 0)
        failed = true;
    if (::close (fd) != 0)
        failed = true;
}

void CheckedFileStream::flush()
{
    if (fd >= 0 && ::fsync (fd) != 0)
        failed = true;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        failed = true;
        return false;
    }
    position = newPosition;
    return true;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);
    while (fd >= 0 && ! failed && numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            failed = true;
            break;
        }
        bytes += written;
        numBytes -= (size_t) written;
        position += written;
    }
    return fd >= 0 && ! failed;
}

bool writeSyncedText (const juce::File& file, const juce::String& text)
{
    bool failed = false;
    {
        CheckedFileStream stream (file, failed);
        stream.writeText (text, false, false, nullptr);
    }
    return ! failed;
}
} // namespace kit
