#pragma once

#include "model/JuceHeaders.h"

#include <FLAC/stream_decoder.h>
#include <cstdio>

/** Where a libFLAC decoder reads its stream from (see FlacStreamDecoder), on the thread that runs
    the decoder. One that cannot seek is only read and asked where it stands. */
class FlacInput
{
public:
    virtual ~FlacInput() = default;

    /** Gives up to `*bytes` bytes, setting `*bytes` to how many it gave. */
    virtual FLAC__StreamDecoderReadStatus read (FLAC__byte buffer[], size_t* bytes) noexcept = 0;

    /** The offset the next read starts at; false when not known. */
    virtual bool tell (juce::int64& offset) noexcept = 0;

    /** Whether it can seek: then libFLAC may seek it, ask its length and whether it is at its end. */
    virtual bool canSeek() const noexcept { return false; }
    virtual bool seek (juce::int64) noexcept { return false; }
    virtual juce::int64 length() noexcept { return -1; }
    virtual bool atEnd() noexcept { return false; }
};

/** A whole file read front to back, as the loader and the seek-table pass read it. The file
    belongs to whoever opened it. */
struct FlacFileInput final : FlacInput
{
    /** The most input read without a frame decoding: metadata with a few large pictures before
        the first frame, or a damaged stretch. A stream of garbage after a valid header (a sparse
        file of zeros, say) stops here instead of being searched to its end for the next frame. */
    static constexpr juce::int64 maxBytesWithoutFrame = 64 << 20;

    std::FILE* file = nullptr;

    FLAC__StreamDecoderReadStatus read (FLAC__byte buffer[], size_t* bytes) noexcept override;
    bool tell (juce::int64& offset) noexcept override;
};
