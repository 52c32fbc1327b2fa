#pragma once

#include "SourceInstrument.h"

namespace kit::import
{
/** Reads a WAV, FLAC or AIFF file (at most two channels) into a recording; the error names the file. */
bool readRecording (const juce::File& file, Recording& out, juce::String& error);

/** The frame a WAV or AIFF file marks as its loop (sampler chunk), if any: start and end (exclusive). */
bool loopMarkers (const juce::File& file, int& start, int& end);
} // namespace kit::import
