#pragma once

#include <juce_core/juce_core.h>

namespace kit::import
{
/** Walks the chunk tree of a RIFF file (SoundFont 2, DLS, GigaSampler) and fails when a chunk runs
    past its parent or the file (libgig trusts those sizes and can loop for ever on a damaged file),
    or when a SoundFont lacks a chunk libgig reads without looking (it would crash). */
bool riffStructureIsSound (const juce::File& file, juce::String& error);
} // namespace kit::import
