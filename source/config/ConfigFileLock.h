#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** Holds the configuration file for one read-modify-write, so that no other writer's key is
    lost: other threads of this process wait on a mutex, other processes (the standalone, other
    hosts) on an advisory lock of a file beside it. Re-entrant on one thread. */
class ConfigFileLock
{
public:
    explicit ConfigFileLock (const juce::File& configFile);
    ~ConfigFileLock();

private:
    std::unique_lock<std::recursive_mutex> guard;

    JUCE_DECLARE_NON_COPYABLE (ConfigFileLock)
};
