#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/** A Decent Sampler library (.dslibrary): a zip archive of presets and their samples, downloaded
    from anywhere. Its directory is checked before anything is read from it: entry count, sizes
    against a budget and against what they compress from, names (no "..", nothing absolute, no
    links), so that only the files a preset needs are ever inflated, and never more of each than
    the directory says it holds. The framework's zip reader (already part of the instrument, zlib
    underneath) inflates them; its own scan of the directory runs only over a directory found sound. */
namespace kit::import::decent
{
struct ZipLimits
{
    int maxEntries = 20000;                  // a large library holds a few thousand files
    juce::int64 maxDirectoryBytes = 8 << 20; // the directory is read whole
    juce::int64 maxTotalBytes = 16LL << 30;  // every entry inflated
    juce::int64 maxEntryBytes = 2LL << 30;   // one entry inflated
    double maxRatio = 100.0;                 // inflated / compressed, for entries above a megabyte
};

class ZipLibrary
{
public:
    ZipLibrary();
    ~ZipLibrary();

    /** Checks the archive's directory and opens it; false with the reason when it is refused. */
    bool open (std::unique_ptr<juce::InputStream> archive, juce::String& error, const ZipLimits& limits = {});

    /** The files' names (folders left out), forward slashes, in the archive's order. */
    juce::StringArray names() const;

    /** The entry of that name, exactly or else ignoring case (presets are written on systems that
        ignore it); -1 for none. */
    int find (const juce::String& name) const;

    juce::String nameOf (int index) const;
    juce::int64 sizeOf (int index) const;

    /** Inflates the entry into `to`, refused when it holds more or less than the directory says. */
    bool read (int index, juce::OutputStream& to, juce::String& error);

private:
    struct Entry;
    std::vector<Entry> entries;
    std::unique_ptr<juce::ZipFile> zip;
};

/** The path, relative to `folder` (a folder inside a library, "" for its top; forward slashes),
    as a path from the library's top, "." and ".." resolved; empty when it is absolute or leaves
    the library. Backslashes count as separators. */
juce::String pathInside (const juce::String& folder, const juce::String& path);
} // namespace kit::import::decent
