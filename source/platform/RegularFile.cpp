/*
 * Opens the path first and then judges the open descriptor, so the file that was checked is the
 * one that is read. The size is limited before memory is taken, and a small helper closes the
 * descriptor on each return.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String tooBig (size_t maxBytes)
{
    return "larger than " + juce::String ((juce::int64) maxBytes) + " bytes";
}
} // namespace

juce::String readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    // O_NONBLOCK lets the open of a FIFO with no writer return at once instead of waiting.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? "no such file" : "unreadable";

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return "not a regular file";
    if ((juce::uint64) info.st_size > maxBytes)
        return tooBig (maxBytes);

    // One byte more than the size tells a file that grew after the look at it.
    data.setSize ((size_t) info.st_size + 1);
    size_t got = 0;
    while (got < data.getSize())
    {
        const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "unreadable";
        if (n == 0)
            break;
        got += (size_t) n;
    }

    // For a size of 10 the buffer holds 11: 11 bytes read means growth, while 8 are accepted and
    // trimmed below.
    if (got > (size_t) info.st_size)
        return "changed while it was read";

    data.setSize (got);
    return {};
}
