/*
 * Redirects the plugin's configuration into a temporary folder through two environment variables,
 * writes small sample sets and runs the message loop for tests. The variables hold for the whole
 * process, so two sandboxes must not overlap: the first to end would unset them for both.
 */
#include "ConfigSandbox.h"

#include "config/PluginConfig.h"

#include <cstdlib>

ConfigSandbox::ConfigSandbox()
{
    setenv ("QUELLIN_USER_DATA_DIR", userData().getFullPathName().toRawUTF8(), 1);
    setenv ("QUELLIN_PROGRAMS_DIR", programs().getFullPathName().toRawUTF8(), 1);
}

ConfigSandbox::~ConfigSandbox()
{
    unsetenv ("QUELLIN_USER_DATA_DIR");
    unsetenv ("QUELLIN_PROGRAMS_DIR");
}

juce::File ConfigSandbox::sampleFolder() const
{
    auto folder = PluginConfig::getDefaultSampleFolder();
    folder.createDirectory();
    return folder;
}

void ConfigSandbox::writeSet (const juce::String& baseName, const juce::File& folder, bool hidden) const
{
    constexpr double rate = 44100.0;
    kit::MonolithBuilder monolith (1, rate);
    const auto tone = [&] (double hz) { return monolith.append (fixtures::sineWave (hz, 0.3, rate)); };

    std::vector<juce::ValueTree> layers;
    // Each pass appends its own 0.3 second tone, 13230 frames at 44100 Hz, so the monolith is
    // complete before the set is written. The tone is 220 Hz, the pitch of MIDI note 57.
    for (const auto& [name, trigger] : std::vector<std::pair<const char*, const char*>> {
             { "notes", "Note On" }, { "hammers", "Note On" }, { "noise", "Note On" }, { "release", "Note Off" },
             { "pedal on", "Sustain On" }, { "pedal off", "Sustain Off" } })
        layers.push_back (kit::layerNode (name, trigger, { kit::monolithSampler (tone (220.0), rate, 57, 100) }));

    kit::Properties rootProps { { Ids::name, baseName } };
    if (hidden)
        rootProps.push_back ({ Ids::hidden, 1 });

    juce::String error;
    const bool ok = kit::writeSampleSet (folder, baseName, kit::mappingNode (layers, rootProps), monolith, error);
    // jassert compiles to nothing in a release build, where ignoreUnused keeps the compiler from
    // warning about ok.
    jassert (ok);
    juce::ignoreUnused (ok);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (std::function<bool()> condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        // Checked after the condition, so even a zero timeout tests it once, and a condition met
        // during the last 10 ms slice still returns true.
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        pumpMessages (10);
    }
    return true;
}
