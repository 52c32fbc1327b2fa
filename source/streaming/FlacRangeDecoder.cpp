#include "FlacRangeDecoder.h"

#include "loading/FlacDecoding.h"
#include "loading/FlacStreamDecoder.h"

#include <FLAC/stream_decoder.h>
#include <cstring>

namespace
{
/** The most input read without a frame decoding: a damaged stretch is given up on here instead
    of being searched to the file's end. */
constexpr juce::int64 maxBytesWithoutFrame = 16 << 20;

/** A stretch this close ahead of where the decoder stands is decoded through rather than sought:
    cheaper than a search through a file without seek points, and no worse with them. */
constexpr juce::int64 decodeThroughFrames = 1 << 15;
} // namespace

/** The source, read in requests of the decoder's own size: what libFLAC asks for comes out of the
    last request's bytes while they last. */
struct FlacRangeDecoder::Input final : FlacInput
{
    explicit Input (FlacRangeDecoder& decoder) : d (decoder) {}

    FLAC__StreamDecoderReadStatus read (FLAC__byte buffer[], size_t* bytes) noexcept override
    {
        if (d.stop != nullptr && d.stop->load())
        {
            *bytes = 0;
            d.failed = true;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        const bool inBuffer = d.readPosition >= d.bufferStart && d.readPosition < d.bufferStart + d.bufferLength;
        if (! inBuffer)
        {
            const auto wanted = juce::jmax ((int) juce::jmin (*bytes, (size_t) (1 << 20)), d.nextReadBytes);
            d.nextReadBytes = d.thenReadBytes;
            if ((int) d.buffer.size() < wanted)
                d.buffer.resize ((size_t) wanted);

            const auto got = d.source->read (d.readPosition, d.buffer.data(), wanted);
            ++d.readCount;
            if (got < 0)
            {
                *bytes = 0;
                d.bufferLength = 0;
                d.failed = true;
                return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
            }
            d.bytesRead += got;
            d.bufferStart = d.readPosition;
            d.bufferLength = got;
            if (got == 0)
            {
                *bytes = 0;
                return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }
        }

        const auto available = (size_t) (d.bufferStart + d.bufferLength - d.readPosition);
        const auto given = juce::jmin (*bytes, available);
        std::memcpy (buffer, d.buffer.data() + (d.readPosition - d.bufferStart), given);
        *bytes = given;
        d.readPosition += (juce::int64) given;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    bool tell (juce::int64& offset) noexcept override
    {
        offset = d.readPosition;
        return true;
    }

    bool canSeek() const noexcept override { return true; }

    bool seek (juce::int64 offset) noexcept override
    {
        if (offset > d.source->size())
            return false;
        d.readPosition = offset;
        return true;
    }

    juce::int64 length() noexcept override { return d.source->size(); }
    bool atEnd() noexcept override { return d.readPosition >= d.source->size(); }

    FlacRangeDecoder& d;
};

/** Stores the frames of the stretch asked for. */
struct FlacRangeDecoder::Frames final : FlacStreamDecoder::Client
{
    explicit Frames (FlacRangeDecoder& decoder) : d (decoder) {}

    FLAC__StreamDecoderWriteStatus frame (const FLAC__Frame& frame, const FLAC__int32* const buffer[]) override
    {
        const auto& header = frame.header;
        d.flac->frameDecoded();

        // A frame of another layout is damage: nothing of it is stored.
        if ((int) header.channels != d.channels || (int) header.bits_per_sample != d.bits
            || header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        {
            d.gap = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        const auto first = (juce::int64) header.number.sample_number;
        const auto end = first + (juce::int64) header.blocksize;
        d.nextFrame = end;

        if (first > d.cursor && d.cursor < d.wantedEnd)
            d.gap = true; // frames went missing before this one

        if (d.gap)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

        const auto from = juce::jmax (first, d.cursor);
        // The frame that reaches the stretch's end is kept whole where the caller allows.
        const auto to = juce::jmin (end, from < d.wantedEnd ? juce::jmax (d.wantedEnd, d.finishEnd) : d.wantedEnd);
        if (to > from)
        {
            for (int ch = 0; ch < d.channels; ++ch)
                FlacDecoding::storeValues (buffer[ch] + (from - first), d.bits, d.memory, ch, from, (int) (to - from));
            d.cursor = to;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void error (FLAC__StreamDecoderErrorStatus) override
    {
        // A frame that does not decode leaves a hole the write callback notices.
        if (d.cursor < d.wantedEnd)
            d.nextFrame = -1;
    }

    FlacRangeDecoder& d;
};

FlacRangeDecoder::FlacRangeDecoder (std::shared_ptr<ByteSource> bytes, SampleMemory& target)
    : source (std::move (bytes)),
      memory (target),
      input (std::make_unique<Input> (*this)),
      frames (std::make_unique<Frames> (*this)),
      flac (std::make_unique<FlacStreamDecoder> (*input, *frames, maxBytesWithoutFrame))
{
}

FlacRangeDecoder::~FlacRangeDecoder() = default;

bool FlacRangeDecoder::open (int numChannels, int bitsPerSample)
{
    if (source == nullptr || decoder != nullptr)
        return false;

    channels = numChannels;
    bits = bitsPerSample;
    if (! flac->open() || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder = flac->get()))
    {
        failed = true;
        return false;
    }

    nextFrame = 0;
    return channels == memory.getNumChannels() && channels > 0;
}

void FlacRangeDecoder::setReadSizes (int nextBytes, int thenBytes) noexcept
{
    nextReadBytes = juce::jlimit (1, 16 << 20, nextBytes);
    thenReadBytes = juce::jlimit (1, 16 << 20, thenBytes);
}

juce::int64 FlacRangeDecoder::getDecodePosition() const noexcept
{
    FLAC__uint64 position = 0;
    return decoder != nullptr && FLAC__stream_decoder_get_decode_position (decoder, &position) ? (juce::int64) position
                                                                                               : -1;
}

bool FlacRangeDecoder::seekTo (juce::int64 frame)
{
    ++seekCount;
    // A failed seek leaves the decoder needing a flush before it decodes again.
    if (FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) frame))
        return true;

    if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush (decoder);
    nextFrame = -1;
    return false;
}

juce::int64 FlacRangeDecoder::decode (juce::int64 first, juce::int64 count, juce::int64 finishUpTo)
{
    if (decoder == nullptr || count <= 0 || first < 0 || first + count > memory.getCapacity())
        return 0;

    cursor = first;
    wantedEnd = first + count;
    finishEnd = juce::jlimit (wantedEnd, memory.getCapacity(), finishUpTo);
    gap = false;
    failed = false;
    flac->frameDecoded();

    // A read that failed before may succeed now (a disk that came back): start over from a seek.
    if (const auto state = FLAC__stream_decoder_get_state (decoder);
        state == FLAC__STREAM_DECODER_ABORTED || state == FLAC__STREAM_DECODER_SEEK_ERROR)
    {
        FLAC__stream_decoder_flush (decoder);
        nextFrame = -1;
    }

    if (! (nextFrame >= 0 && nextFrame <= first && first - nextFrame <= decodeThroughFrames))
    {
        // The seek delivers the frame holding `first` itself, trimmed to start there.
        if (! seekTo (first))
        {
            failed = true;
            wantedEnd = cursor;
            finishEnd = 0;
            return cursor - first;
        }
    }

    while (cursor < wantedEnd && ! gap && ! failed)
    {
        if (! FLAC__stream_decoder_process_single (decoder))
        {
            failed = true;
            break;
        }
        const auto state = FLAC__stream_decoder_get_state (decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }

    if (gap)
    {
        failed = true;
        nextFrame = -1;
    }

    const auto done = cursor - first;
    wantedEnd = cursor;
    finishEnd = 0;
    return done;
}
