#pragma once

#include "SourceInstrument.h"

namespace kit::import
{
/** Reads a WAV, FLAC or AIFF file (at most eight channels) into a recording; the error names the file. */
bool readRecording (const juce::File& file, Recording& out, juce::String& error);

/** A recording of the file placed at `pan` and `width` (see placed), read only when the set comes
    to it: now just its header is read. A file whose header does not state its length is read at
    once instead. `placementDb` receives the placement's gain. */
bool recordingReadWhenNeeded (const juce::File& file, double pan, double width, Recording& out, double& placementDb,
                              juce::String& error);

/** The frame a WAV or AIFF file marks as its loop (sampler chunk), if any: start and end (exclusive). */
bool loopMarkers (const juce::File& file, int& start, int& end);
} // namespace kit::import
