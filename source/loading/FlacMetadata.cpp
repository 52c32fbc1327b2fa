/*
 * Opens regular files as stdio streams and lets libFLAC's metadata chain work on them through
 * plain stdio callbacks. The stream an OpenFile owns is the handle those callbacks receive, so it
 * has to stay open while a chain reads or writes through it.
 */
#include "FlacMetadata.h"

#include <fcntl.h>
#include <unistd.h>

namespace FlacMetadata
{
OpenFile::OpenFile (const juce::File& file, Mode mode)
{
    const auto path = file.getFullPathName().toRawUTF8();
    const int fd = mode == Mode::read ? ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                                      : ::open (path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return;
    // The check runs on the open descriptor, so it judges the very file that will be used.
    // Whichever test fails, `stream` stays null and nothing else owns the descriptor, hence the
    // direct close.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)
        || (stream = ::fdopen (fd, mode == Mode::read ? "rb" : "w+b")) == nullptr)
        ::close (fd);
}

bool OpenFile::close()
{
    if (stream == nullptr)
        return true;
    // A failed flush or sync does not skip fclose, and the null stream turns the destructor's
    // later call into a no-op.
    const bool ok = std::fflush (stream) == 0 && ::fsync (::fileno (stream)) == 0;
    const bool closed = std::fclose (stream) == 0;
    stream = nullptr;
    return ok && closed;
}

namespace
{
size_t ioRead (void* ptr, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fread (ptr, size, count, static_cast<std::FILE*> (handle));
}
size_t ioWrite (const void* ptr, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fwrite (ptr, size, count, static_cast<std::FILE*> (handle));
}
int ioSeek (FLAC__IOHandle handle, FLAC__int64 offset, int whence)
{
    return ::fseeko (static_cast<std::FILE*> (handle), (off_t) offset, whence);
}
FLAC__int64 ioTell (FLAC__IOHandle handle)
{
    return ::ftello (static_cast<std::FILE*> (handle));
}
int ioEof (FLAC__IOHandle handle)
{
    return std::feof (static_cast<std::FILE*> (handle));
}
} // namespace

const FLAC__IOCallbacks fileCallbacks { ioRead, ioWrite, ioSeek, ioTell, ioEof, nullptr };

// Rewinds first, so the result does not depend on where earlier reads left the stream.
bool readChain (Chain& chain, std::FILE* stream)
{
    return chain.chain != nullptr && std::fseek (stream, 0, SEEK_SET) == 0
           && FLAC__metadata_chain_read_with_callbacks (chain.chain, stream, fileCallbacks);
}
} // namespace FlacMetadata
