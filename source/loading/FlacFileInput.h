#pragma once

#include "model/JuceHeaders.h"

#include <FLAC/stream_decoder.h>
#include <cstdio>

/** A libFLAC decoder's input from a whole file, as the loader and the seek-table pass read it, on
    the thread that runs the decoder. The file belongs to whoever opened it. */
struct FlacFileInput
{
    /** The most input read without a frame decoding: metadata with a few large pictures before
        the first frame, or a damaged stretch. A stream of garbage after a valid header (a sparse
        file of zeros, say) stops here instead of being searched to its end for the next frame. */
    static constexpr juce::int64 maxBytesWithoutFrame = 64 << 20;

    std::FILE* file = nullptr;
    juce::int64 bytesSinceFrame = 0; // set back to 0 by the client as each frame decodes

    FLAC__StreamDecoderReadStatus read (FLAC__byte buffer[], size_t* bytes) noexcept;

    /** libFLAC's read callback for a client holding its input in a member `input`. */
    template <typename Client>
    static FLAC__StreamDecoderReadStatus readFor (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                  void* client) noexcept
    {
        return static_cast<Client*> (client)->input.read (buffer, bytes);
    }
};
