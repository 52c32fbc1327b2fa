#pragma once

#include "ByteSource.h"
#include "loading/SampleMemory.h"

#include <FLAC/stream_decoder.h>
#include <memory>

class FlacStreamDecoder;

/** Decodes chosen stretches of a FLAC monolith into sample memory, at the same frames: what a
    streamed monolith's heads and tails are read with. Seeks through the file's seek points when
    it has them (our tools write one at every recording's start) and by searching when it has
    none, so any FLAC file streams.

    Reads the source in requests of its own size (see setReadSizes), not in libFLAC's small ones,
    and keeps what a request brought for the frames that follow: a stretch decoded on from the
    last costs neither a seek nor a read for each frame.

    Writes only inside the stretch asked for: frames beyond it may be someone else's, being read.
    One thread at a time; decoders sharing a source share that thread. */
class FlacRangeDecoder
{
public:
    /** What a read asks of the source unless told otherwise: a disk's worth, a few seconds of a
        piano's recording. */
    static constexpr int defaultReadBytes = 128 << 10;

    FlacRangeDecoder (std::shared_ptr<ByteSource> source, SampleMemory& memory);
    ~FlacRangeDecoder();

    /** Reads the stream header: false when the bytes are not FLAC, or their layout (channels,
        bits) differs from the memory's. */
    bool open (int channels, int bitsPerSample);

    /** Decodes frames [first, first + count) into the memory and returns how many of them, from
        `first` on, now hold their values: fewer when the data ends, is damaged or cannot be read
        (see hasFailed). Decoding on from where the last call ended costs no seek.

        With `finishUpTo` past the stretch, the frame the stretch ends inside is decoded whole,
        up to there, and counted: the next stretch then starts where the decoder stands, with no
        seek back into a frame already decoded. */
    juce::int64 decode (juce::int64 first, juce::int64 count, juce::int64 finishUpTo = 0);

    /** Reads stop (as failures) once this flag is set: a closing monolith does not wait out a
        slow disk. */
    void setStopFlag (const std::atomic<bool>* flag) noexcept { stop = flag; }

    /** True when the last decode stopped at a failed read or damaged data, not at the data's end. */
    bool hasFailed() const noexcept { return failed; }

    /** The next read from the source asks for `nextBytes`, the ones after it `thenBytes` (never
        less than libFLAC wants at once): one request fetches a head that is about that long. */
    void setReadSizes (int nextBytes, int thenBytes) noexcept;

    /** Bytes read from the source so far, and in how many requests. */
    juce::int64 getBytesRead() const noexcept { return bytesRead; }
    int getReadCount() const noexcept { return readCount; }

    /** Seeks made so far: each costs reads and decoding that running on from the last stretch does not. */
    int getSeekCount() const noexcept { return seekCount; }

    /** The file offset just past the last frame decoded, or -1. */
    juce::int64 getDecodePosition() const noexcept;

    /** The frame a decode starting here would need no seek for, or -1. */
    juce::int64 getNextFrame() const noexcept { return nextFrame; }

private:
    struct Input;
    struct Frames;

    bool seekTo (juce::int64 frame);

    std::shared_ptr<ByteSource> source;
    SampleMemory& memory;
    FLAC__StreamDecoder* decoder = nullptr; // flac's, once open

    juce::int64 readPosition = 0;
    juce::int64 bytesRead = 0;
    int readCount = 0;
    int seekCount = 0;

    // What the last request brought: bytes [bufferStart, bufferStart + bufferLength) of the file.
    std::vector<char> buffer;
    juce::int64 bufferStart = 0;
    int bufferLength = 0;
    int nextReadBytes = defaultReadBytes;
    int thenReadBytes = defaultReadBytes;

    int channels = 0;
    int bits = 0;
    bool failed = false;
    const std::atomic<bool>* stop = nullptr;

    // The stretch being decoded: frames [cursor, wantedEnd) are still to come.
    juce::int64 cursor = 0;
    juce::int64 wantedEnd = 0;
    juce::int64 finishEnd = 0;  // how far the last frame of the stretch may be stored
    bool gap = false;           // a frame skipped past the cursor: the data is damaged there
    juce::int64 nextFrame = -1; // the frame the decoder delivers next, -1 when unknown

    std::unique_ptr<Input> input;
    std::unique_ptr<Frames> frames;
    std::unique_ptr<FlacStreamDecoder> flac; // made with the two above, which it reads and writes to

    JUCE_DECLARE_NON_COPYABLE (FlacRangeDecoder)
};
