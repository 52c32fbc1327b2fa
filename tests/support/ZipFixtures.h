#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

/** Zip archives written byte by byte, so that a test can make one say what no zip tool would:
    names outside the archive, sizes it does not hold, links, more entries than a library has. */
namespace zipfixture
{
struct Entry
{
    std::string name;
    std::string data; // stored as is, or deflated when `deflate`
    bool deflate = false;
    juce::int64 claimedSize = -1; // >= 0: the inflated size the directory states instead
    bool link = false;            // marked as a symbolic link (Unix mode bits)
};

juce::MemoryBlock archive (const std::vector<Entry>& entries);

/** `count` empty entries named "f0", "f1", ... (the 16-bit count field wraps, as it does in the
    archives tools write without ZIP64). */
juce::MemoryBlock manyEntries (int count);
} // namespace zipfixture
