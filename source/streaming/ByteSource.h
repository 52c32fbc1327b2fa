#pragma once

#include "model/JuceHeaders.h"

#include <functional>
#include <memory>

/** Where a streamed monolith's bytes come from: the file, read at any offset. One thread reads a
    source at a time. Tests stand in a slow disk, a failing one, or a file that shrinks. */
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    /** Reads up to `bytes` bytes at `offset`: the count read, 0 at the end, -1 when the read failed. */
    virtual int read (juce::int64 offset, void* destination, int bytes) = 0;

    /** The size now: a file may shrink while it is read. Cheap enough to ask on every read. */
    virtual juce::int64 size() = 0;

    /** Says whether the reads to come jump about (true: the heads of a set) or run on from each
        other (false: tails), so that a file reads ahead of them only when that helps. */
    virtual void expectRandomReads (bool) {}
};

/** Opens a monolith's bytes, or gives null and says why. */
using ByteSourceOpener = std::function<std::unique_ptr<ByteSource> (const juce::File&, juce::String& why)>;

/** The file itself, opened once: deleting or replacing it later leaves what was opened readable.
    Only a regular file opens; a FIFO or a device would be waited on. */
std::unique_ptr<ByteSource> openFileBytes (const juce::File& file, juce::String& why);
