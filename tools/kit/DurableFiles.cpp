/*
 * Writes files through raw descriptors so that each failure can be seen. Bytes gather in a buffer,
 * drain() passes them to the system, and flush() adds the sync. The first failure sets a flag
 * owned by the caller, after which further writes are refused.
 */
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
    // The close comes first in the expression so that the descriptor is released even when the
    // sync failed.
    return ::close (fd) == 0 && synced;
}

CheckedFileStream::CheckedFileStream (const juce::File& file, bool& failedFlag, bool syncOnClose)
    : failed (failedFlag),
      sync (syncOnClose)
{
    // An existing file is emptied, and the flag is set either way, clearing any earlier value.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    failed = fd < 0;
}

CheckedFileStream::~CheckedFileStream()
{
    if (fd < 0)
        return;
    flush();
    if (::close (fd) != 0)
        failed = true;
}

bool CheckedFileStream::drain()
{
    const char* bytes = buffer.data();
    size_t left = buffer.size();
    while (fd >= 0 && ! failed && left > 0)
    {
        const auto written = ::write (fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failed = true; // a short write is followed by this one, which says why
        else
        {
            bytes += written;
            left -= (size_t) written;
        }
    }
    // Emptied after a failure too: those bytes are lost, and the flag records it.
    buffer.clear();
    return fd >= 0 && ! failed;
}

void CheckedFileStream::flush()
{
    if (drain() && sync && ::fsync (fd) != 0)
        failed = true;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    // Buffered bytes belong at the old offset, so they must go out before the seek.
    if (! drain() || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        failed = true;
        return false;
    }
    position = newPosition;
    return true;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    constexpr size_t bufferSize = 1 << 16;
    if (fd < 0 || failed)
        return false;
    buffer.insert (buffer.end(), static_cast<const char*> (data), static_cast<const char*> (data) + numBytes);
    // Counts bytes still in the buffer as well.
    position += (juce::int64) numBytes;
    return buffer.size() < bufferSize || drain();
}

bool writeSyncedText (const juce::File& file, const juce::String& text)
{
    bool failed = false;
    {
        // The inner scope matters: the destructor's flush and close can still set the flag read
        // below.
        CheckedFileStream stream (file, failed);
        stream.writeText (text, false, false, nullptr);
    }
    return ! failed;
}
} // namespace kit
