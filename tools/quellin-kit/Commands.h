#pragma once

#include <juce_core/juce_core.h>

/** The tool's commands; each returns the process exit status. */
namespace kitcommands
{
using Usage = int (*) (const juce::String& problem);

int demo (const juce::StringArray& args, Usage usage);
int demoMidi (const juce::StringArray& args, Usage usage);
int import (const juce::StringArray& args, Usage usage);
int check (const juce::StringArray& args, Usage usage);
} // namespace kitcommands
