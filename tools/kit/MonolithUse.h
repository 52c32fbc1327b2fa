#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace kit
{
/** Which files the mappings in a folder play, so that one is removed only when none does. */
class MonolithUse
{
public:
    /** Reads every "*.kmap" in the folder. */
    explicit MonolithUse (const juce::File& folder);

    /** Whether a mapping plays the file, by the loader's rule (monolithFileFor). A mapping that
        does not read is taken to play every file its text names. */
    bool isPlayed (const juce::File& file) const;

    /** Whether a mapping might play the file, were it there: named by its "monolithpath" or
        named like it, or played. */
    bool isNamed (const juce::File& file) const;

private:
    std::vector<juce::File> played, named;
    juce::StringArray unreadTexts;
};
} // namespace kit
