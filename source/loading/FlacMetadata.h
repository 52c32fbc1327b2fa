#pragma once

#include "model/JuceHeaders.h"

#include <FLAC/metadata.h>
#include <cstdio>
#include <sys/stat.h>

/** FLAC metadata through libFLAC's chain, over a stdio stream on a regular file: what the seek
    table is read with here and written with by the tools. */
namespace FlacMetadata
{
/** A stdio stream on a regular file. Opened without blocking and checked after opening, so that a
    FIFO swapped in after a look at the path cannot stall us. */
struct OpenFile
{
    enum class Mode
    {
        read,
        create // replaced if there, for reading and writing
    };

    OpenFile (const juce::File& file, Mode mode);
    ~OpenFile() { close(); }

    /** False when anything written did not reach the disk. */
    bool close();

    std::FILE* stream = nullptr;
    struct stat info
    {
    };

    JUCE_DECLARE_NON_COPYABLE (OpenFile)
};

/** libFLAC's I/O callbacks on a stdio stream. */
extern const FLAC__IOCallbacks fileCallbacks;

struct Chain
{
    Chain() : chain (FLAC__metadata_chain_new()) {}
    ~Chain()
    {
        if (chain != nullptr)
            FLAC__metadata_chain_delete (chain);
    }
    FLAC__Metadata_Chain* chain;
    JUCE_DECLARE_NON_COPYABLE (Chain)
};

struct Iterator
{
    explicit Iterator (FLAC__Metadata_Chain* chain) : it (FLAC__metadata_iterator_new())
    {
        if (it != nullptr)
            FLAC__metadata_iterator_init (it, chain);
    }
    ~Iterator()
    {
        if (it != nullptr)
            FLAC__metadata_iterator_delete (it);
    }
    FLAC__Metadata_Iterator* it;
    JUCE_DECLARE_NON_COPYABLE (Iterator)
};

/** Reads the metadata from the start of `stream`; the stream is left where the first frame starts. */
bool readChain (Chain& chain, std::FILE* stream);
} // namespace FlacMetadata
