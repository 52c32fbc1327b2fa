#pragma once

#include <juce_core/juce_core.h>

namespace kit::import
{
/** A note name such as "C4", "F#3", "Bb-1" or "cs4" as a MIDI key (C4 = 60), or -1. */
int keyFromNoteName (const juce::String& name);
} // namespace kit::import
