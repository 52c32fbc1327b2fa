#include "ByteSource.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class FileBytes final : public ByteSource
{
public:
    explicit FileBytes (int descriptor) : fd (descriptor) { refreshSize(); }
    ~FileBytes() override { ::close (fd); }

    int read (juce::int64 offset, void* destination, int bytes) override
    {
        for (;;)
        {
            const auto got = ::pread (fd, destination, (size_t) bytes, (off_t) offset);
            if (got >= 0)
            {
                // Only a short read can mean the file changed size: look again then, not per call.
                if (got < bytes)
                    refreshSize();
                return (int) got;
            }
            if (errno != EINTR)
                return -1;
        }
    }

    juce::int64 size() override { return knownSize; }

    void expectRandomReads (bool random) override
    {
        // The kernel's read-ahead would fetch several times each head it is asked for.
        ::posix_fadvise (fd, 0, 0, random ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL);
    }

private:
    void refreshSize()
    {
        struct stat info;
        knownSize = ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    }

    int fd;
    juce::int64 knownSize = 0;
};
} // namespace

std::unique_ptr<ByteSource> openFileBytes (const juce::File& file, juce::String& why)
{
    // Non-blocking, so that opening a FIFO someone named as a monolith returns at once.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        why = "\"" + file.getFileName() + "\" cannot be opened";
        return nullptr;
    }

    struct stat info;
    // Asking the descriptor rather than the path means the file checked is the one later read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        why = "\"" + file.getFileName() + "\" is not a regular file";
        return nullptr;
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<FileBytes> (fd);
}
