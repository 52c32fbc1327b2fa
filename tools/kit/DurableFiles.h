#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** Files that must be on disk, whole, before anything points at them. */
namespace kit
{
/** Flushes a file's data, or a folder's entries, to the disk. */
bool syncToDisk (const juce::File& fileOrFolder);

/** A new file whose every write is checked. The framework's file stream lets a short write pass
    and drops the error of its last flush, so a full disk could leave a cut-off file that looks
    complete; here every write is checked, and with `sync` the file is synced as it closes (a file
    that is rewritten or synced later need not be). Audio writers own and delete their stream, so
    the outcome is kept where `failed` points, which must outlive the stream. */
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, bool& failed, bool sync = true);
    ~CheckedFileStream() override;

    bool openedOk() const noexcept { return fd >= 0; }

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool drain();

    int fd = -1;
    juce::int64 position = 0;
    std::vector<char> buffer;
    bool& failed;
    const bool sync;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileStream)
};

/** Writes the text into a new file, synced; false when any of it did not reach the disk. */
bool writeSyncedText (const juce::File& file, const juce::String& text);
} // namespace kit
