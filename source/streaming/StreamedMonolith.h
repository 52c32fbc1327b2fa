#pragma once

#include "ByteSource.h"
#include "SliceStream.h"
#include "loading/FlacDecoding.h"
#include "loading/SampleMemory.h"

class FlacRangeDecoder;

/** A FLAC monolith played from disk. Opening it reads only the first frames (the head) of every
    recording; a disk thread of its own reads the rest ahead of the voices that play it and gives
    tails back, the least recently heard first, when they hold more memory than allowed.

    Its memory spans the whole monolith, so a point's frames are a plain view as with a decoded
    monolith; only what was read becomes memory (see SampleMemory's sparse paging), and a voice
    reads only what its slice says is ready (see SliceStream). Data that is late leaves the voice
    silent and counted, never reading frames not yet written.

    Threads: made on the loader thread, which reads the heads before any point sees it. Its disk
    thread then owns the decoding, the tails and the problem text (under problemLock). Voices
    reach it on the audio thread only through their slice's atomics. It ends like a decoded
    monolith, on whichever thread lets go of it last, never the audio thread; ending stops its
    disk thread. */
class StreamedMonolith : public juce::ReferenceCountedObject, private juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamedMonolith>;

    /** Frames every recording keeps in memory from the open on. A note's first run must arrive
        before its head runs out. The disk thread looks for work every 20 ms and serves the most
        hurried note first; a note's first run (a quarter of runFrames) costs a seek and about a
        quarter of a millisecond of decoding. So 64 notes starting at once on an SSD (a seek well
        under a millisecond) are all served within about 55 ms, inside the head even of a note
        played two octaves up, which reads its recording four times as fast (0.34 s of a 48 kHz
        recording lasts 85 ms there); on a spinning disk (about 10 ms a seek) some 30 notes
        starting together at their own pitch are. 16,384 frames: 0.34 s at 48 kHz. */
    static constexpr int defaultHeadFrames = 16384;

    /** A recording that needs frames gets at least this many more at once (0.68 s at 48 kHz),
        read on by a decoder that stays where it stopped: a sounding note costs one seek, at its
        start, and a decode every 0.68 s of its recording (a read every few seconds), not one of
        each every block. */
    static constexpr int runFrames = 32768;

    /** Decoders kept standing where their recordings stopped: enough for the notes of a dense
        pedalled passage; past them the one least recently used moves. */
    static constexpr int maxReaders = 96;

    struct Options
    {
        int headFrames = defaultHeadFrames;
        /** Memory for decoded tails beyond the heads; tails no voice plays go back past it. */
        juce::int64 tailBytes = (juce::int64) 256 << 20;
        /** Where the bytes come from: the file itself when empty. */
        ByteSourceOpener openSource;
    };

    /** Opens a FLAC monolith to stream the recordings at `ranges` (its frames), reading their
        heads. Null when it cannot be (not FLAC, no length in its header, a layout the player
        cannot play, no memory for the heads, or stopped through `keepGoing`), with why in
        `problem` when it is worth telling. */
    static Ptr open (const juce::File& file, const std::vector<juce::Range<int>>& ranges, const Options& options,
                     const FlacDecoding::Progress& keepGoing, juce::String& problem);

    ~StreamedMonolith() override;

    /** The whole monolith's frames, at its width; a voice reads only what its slice made ready. */
    const SampleFrames& getFrames() const noexcept { return frames; }

    /** The stream holding frames [first, first + count) and where they begin in it, or null. */
    SliceStream* streamFor (int first, int count, int& offset) const noexcept;

    /** Frames voices played silent because their data was late. Any thread. */
    std::int64_t getLateFrames() const noexcept { return lateFrames.load (std::memory_order_relaxed); }

    /** Memory its decoded frames hold now, heads and tails. Any thread. */
    juce::int64 getHeldBytes() const noexcept;

    /** What the open read for the heads: their compressed size, the bytes fetched for them and
        in how many requests. Fixed once open. */
    struct HeadReading
    {
        juce::int64 compressedBytes = 0;
        juce::int64 bytesRead = 0;
        int requests = 0;
    };
    const HeadReading& getHeadReading() const noexcept { return headReading; }

    /** The disk thread's CPU time so far, in seconds, and its seeks (each one a note that
        started or a decoder that moved). Any thread. */
    double getDiskThreadSeconds() const noexcept;
    std::int64_t getDiskSeeks() const noexcept { return diskSeeks.load (std::memory_order_relaxed); }
    /** Frames the disk thread has decoded so far, heads not counted. Any thread. */
    std::int64_t getDecodedFrames() const noexcept { return decodedFrames.load (std::memory_order_relaxed); }

    /** What went wrong while streaming (the file ended early, a read failed), or empty. Any thread. */
    juce::String getProblem() const;

    /** How many exist in the process: what tests of switching and teardown read. */
    static int numAlive() noexcept;

private:
    explicit StreamedMonolith (const juce::File& file);
    void run() override;

    /** Reads a step for the recording whose voices are closest to running out; false when none needs one. */
    bool serveMostHurried();
    /** Gives back the tails of recordings no voice plays, least recently heard first, while over budget. */
    void giveBackTails();
    void tell (const juce::String& why);
    void decodeStep (SliceStream& slice, int upTo);

    /** A decoder for the recording: its own when it still has one, else one no sounding note
        holds, or a new one while there are fewer than maxReaders. Null when none opens. */
    FlacRangeDecoder* readerFor (SliceStream& slice);

    struct Reader
    {
        std::unique_ptr<FlacRangeDecoder> decoder;
        SliceStream* slice = nullptr; // the recording it last read
        std::int64_t lastUsed = 0;
    };
    /** A new decoder on the tails' source, or null when it does not open. */
    Reader* makeReader();

    juce::String fileName;
    Options options;
    SampleMemory memory;
    SampleFrames frames;
    std::unique_ptr<SliceStream[]> slices;
    int numSlices = 0;
    int bytesPerFrame = 0;
    juce::int64 headFrames = 0; // all heads together
    std::atomic<std::int64_t> lateFrames { 0 };
    std::atomic<std::uint32_t> voiceStarts {
        0
    }; // voices counted in, ever: a look at every recording only when it moved
    std::atomic<juce::int64> heldFrames { 0 };
    std::atomic<bool> closing { false };
    std::atomic<std::int64_t> diskSeeks { 0 };
    std::atomic<std::int64_t> decodedFrames { 0 };
    HeadReading headReading;
    int channels = 0, bitsPerSample = 0;

    //--- Disk thread (the first reader is made on the loader thread, before it starts).
    std::shared_ptr<ByteSource> tailSource;
    std::vector<Reader> readers;
    std::int64_t tick = 0;
    std::vector<SliceStream*> playing; // the recordings voices played at the last look
    std::uint32_t startsSeen = 0;      // voiceStarts when `playing` was last gathered from every recording

    juce::String problem;
    mutable juce::SpinLock problemLock;

    JUCE_DECLARE_NON_COPYABLE (StreamedMonolith)
};
