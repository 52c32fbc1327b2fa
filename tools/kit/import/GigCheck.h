#pragma once

#include "DlsChunks.h"

/** The parts of a GigaSampler instrument libgig uses without checking them (see dlsContentIsSound). */
namespace kit::import::dlschunks
{
/** A GigaSampler region: libgig keeps up to 256 dimension regions in a fixed array, looks them up
    by bits packed from each dimension's zone, and fills a 128-entry velocity table up to each
    dimension region's velocity limit. */
bool gigRegionIsSound (Riff& riff, const std::vector<Chunk>& parts, int dimensionBits, const juce::String& where,
                       juce::String& error);

/** A GigaSampler instrument's MIDI rule and script slots: libgig reads a controller trigger
    rule's triggers into a fixed array of 32, and steps through the script slots by their claimed
    size less 8 (a smaller size steps back, and the slots repeat until memory runs out). */
bool gigInstrumentIsSound (Riff& riff, const std::vector<Chunk>& parts, const juce::String& where, juce::String& error);
} // namespace kit::import::dlschunks
