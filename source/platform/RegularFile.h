#pragma once

#include <juce_core/juce_core.h>

/** Reads a whole file from outside the instrument: only a regular file (a FIFO, a device or a
    folder is refused, never waited on) of at most `maxBytes`. Opened without blocking and checked
    after opening, so a FIFO swapped in after a look at the path cannot stall the reader.
    Returns why the file was refused ("no such file", "not a regular file", "larger than N
    bytes", "unreadable", "changed while it was read"), or empty with the bytes in `data`. */
juce::String readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);
