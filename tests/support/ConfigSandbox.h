#pragma once

#include "support/SampleFixtures.h"

#include <juce_events/juce_events.h>

#include <functional>

/** Points the configuration object's two base folders into a fresh temporary folder for the
    sandbox's life, so no test reads or writes the real home folder. */
class ConfigSandbox
{
public:
    ConfigSandbox();
    ~ConfigSandbox();

    juce::File userData() const { return root / "user"; }
    juce::File programs() const { return root / "programs"; }

    /** The default sample folder, created. */
    juce::File sampleFolder() const;

    /** Writes a small set named `baseName` with a layer for each volume control, a release
        layer, and sampler points on every layer. */
    void writeSet (const juce::String& baseName, const juce::File& folder, bool hidden = false) const;
    void writeSet (const juce::String& baseName) const { writeSet (baseName, sampleFolder()); }

private:
    TempFolder root;
};

/** Runs the message loop for a while (timers, async updates, change messages). */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time is up; returns the condition.
    Tests wait on events this way rather than on fixed delays, so a loaded machine only slows them. */
bool pumpUntil (std::function<bool()> condition, int timeoutMilliseconds = 10000);
