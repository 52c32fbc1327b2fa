/*
 * Estimates the memory still open to this process by starting from a huge figure and lowering it
 * with each limit that can be read. A source that is absent or says it has no limit is skipped, so
 * it cannot lower the result. Nothing is cached: each call reads the system again.
 */
#include "MemoryBudget.h"

#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>

namespace
{
// A quarter of the type's maximum leaves room to add to it without overflow.
constexpr juce::int64 unlimited = std::numeric_limits<juce::int64>::max() / 4;

/** The number after `key` in a "key: value kB" file such as /proc/meminfo, in bytes; -1 if absent. */
juce::int64 kilobytesField (const char* path, const std::string& key)
{
    std::ifstream in (path);
    std::string name;
    juce::int64 value = 0;
    std::string unit;
    while (in >> name >> value)
    {
        std::getline (in, unit);
        // The token read from the file still carries its colon, so `key` must include it, as
        // "MemAvailable:" does.
        if (name == key)
            return value * 1024;
    }
    return -1;
}

/** A control-group file holding a byte count, or "max"; -1 when absent or unlimited. */
juce::int64 cgroupBytes (const char* path)
{
    std::ifstream in (path);
    std::string text;
    if (! (in >> text) || text == "max")
        return -1;
    return juce::String (text).getLargeIntValue();
}
} // namespace

namespace MemoryBudget
{
juce::int64 availableBytes()
{
    auto available = unlimited;

    if (const auto machine = kilobytesField ("/proc/meminfo", "MemAvailable:"); machine >= 0)
        available = juce::jmin (available, machine);

    rlimit limit {};
    if (getrlimit (RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    {
        const auto used = kilobytesField ("/proc/self/status", "VmSize:");
        available = juce::jmin (
            available, juce::jmax ((juce::int64) 0, (juce::int64) limit.rlim_cur - juce::jmax ((juce::int64) 0, used)));
    }

    // Usage that cannot be read counts as zero, and usage above the cap gives 0 rather than a
    // negative amount.
    if (const auto cap = cgroupBytes ("/sys/fs/cgroup/memory.max"); cap >= 0)
        available = juce::jmin (
            available, juce::jmax ((juce::int64) 0,
                                   cap - juce::jmax ((juce::int64) 0, cgroupBytes ("/sys/fs/cgroup/memory.current"))));

    return available;
}

juce::String describe (juce::int64 bytes)
{
    if (bytes >= (juce::int64) 1 << 30)
        return juce::String ((double) bytes / (double) (1 << 30), 1) + " GB";
    // Rounds up, so a single byte reads "1 MB" and one byte under a gigabyte reads "1024 MB".
    return juce::String ((bytes + (1 << 20) - 1) >> 20) + " MB";
}
} // namespace MemoryBudget
