/*
 * Checks kit::addSeekPoints against the layout reader, the loader's decoder and libFLAC.
 * writeMonolith makes a file with known recording ranges; the parameterized test adds points and
 * levels, reads them back and lets FrameReader decode from each point's byte, comparing the values
 * with the decoded monolith. The table test finds the points with seekPointsAt, patches their
 * bytes and expects contradictory tables to be dropped while the layout still reads. The last test
 * passes in files that are not regular FLAC files.
 */
#include "kit/FlacSeekPoints.h"
#include "loading/DecodedMonolith.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <FLAC/stream_decoder.h>
#include <cstdio>
#include <sys/stat.h>

/** Seek points and levels written into a monolith: a reader that starts decoding at a recording's
    point lands on the frame that holds the recording's first sample, and the stored levels are the
    ones the loader measures from the decoded monolith, to the bit. */
namespace
{
constexpr double rate = 44100.0;

// A written file and the half-open frame ranges to index in it. `frames` counts what was really
// written, so a range may run past it.
struct Monolith
{
    juce::File file;
    std::vector<juce::Range<juce::int64>> recordings;
    juce::int64 frames = 0;
};

/** Recordings of uneven lengths back to back (most starts fall inside a frame), stereo noise at
    uneven levels, written by the kit's writer without seek points. */
Monolith writeMonolith (const juce::File& file, int bitsPerSample)
{
    // The fixed seed makes the same noise in each run, so a failure can be repeated.
    juce::Random random (bitsPerSample);
    kit::MonolithBuilder builder (2, rate);
    Monolith m { file, {} };
    float level = 0.9f;
    // The lengths lie around 4096: the third and fourth recordings start at 4096 and 8192, the
    // fifth at 12289, one past a multiple.
    for (const int frames : { 1, 4095, 4096, 4097, 20000, 7, 65536, 33333, 100, 12345 })
    {
        juce::AudioBuffer<float> audio (2, frames);
        // One channel is at full level and the other at half, swapping with each recording, so a
        // level measured from a single channel would not match throughout.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                audio.setSample (ch, i,
                                 (random.nextFloat() * 2.0f - 1.0f) * level
                                     * (ch == (int) (m.recordings.size() % 2) ? 1.0f : 0.5f));
        const auto range = builder.append (audio);
        m.recordings.emplace_back (range.getStart(), range.getEnd());
        level *= 0.6f;
    }
    // Taken before the extra ranges go in, as the last of those ends past the audio.
    m.frames = m.recordings.back().getEnd();

    // Ranges as mappings may name them: overlapping others, empty, and running past the end.
    m.recordings.emplace_back (5000, 30000);
    m.recordings.emplace_back (70000, 70000);
    m.recordings.emplace_back (m.frames - 50, m.frames + 5000);

    juce::String error;
    EXPECT_TRUE (kit::writeAudioFile (file, builder.view(), rate, bitsPerSample, error)) << error;
    return m;
}

/** The loader's level of a range: clamped to the frames that exist, as it fills points. */
float loaderLevel (const DecodedMonolith& decoded, juce::Range<juce::int64> range)
{
    // For the range from 50 frames before the end to 5000 after it, only the 50 existing frames
    // are measured. An empty range, or one wholly past the end, gives 0.
    const auto available = (juce::int64) decoded.frames.getNumSamples();
    const auto first = juce::jlimit ((juce::int64) 0, available, range.getStart());
    const auto last = juce::jlimit (first, available, range.getEnd());
    return last > first ? decoded.frames.getLevel ((int) first, (int) (last - first)) : 0.0f;
}

/** A stream decoder over a file that can be pointed at any byte, as a disk reader would. */
struct FrameReader
{
    explicit FrameReader (const juce::File& file) : stream (std::fopen (file.getFullPathName().toRawUTF8(), "rb"))
    {
        // No seek callback is given, because frameAt moves the file itself; the tell callback is
        // there for the decode position. `ready` stays false if a step fails, so test it before
        // using the reader.
        if (stream != nullptr && decoder != nullptr)
            ready = FLAC__stream_decoder_init_stream (decoder, read, nullptr, tell, nullptr, nullptr, write, nullptr,
                                                      error, this)
                        == FLAC__STREAM_DECODER_INIT_STATUS_OK
                    && FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    }
    // The decoder goes first, as its callbacks use the stream.
    ~FrameReader()
    {
        FLAC__stream_decoder_delete (decoder);
        if (stream != nullptr)
            std::fclose (stream);
    }

    // Once the metadata is consumed, the decode position is the byte of the first audio frame; -1
    // means that it could not be told.
    juce::int64 positionAfterMetadata()
    {
        FLAC__uint64 position = 0;
        return FLAC__stream_decoder_get_decode_position (decoder, &position) ? (juce::int64) position : -1;
    }

    /** Decodes the one frame that starts at `offset` in the file. */
    bool frameAt (juce::int64 offset)
    {
        // Processing can succeed without delivering a frame, at the end of the stream for example,
        // so only a sample number set by the write callback counts as success. The flush after the
        // seek discards input buffered from the old position.
        sample = -1;
        return ::fseeko (stream, (off_t) offset, SEEK_SET) == 0 && FLAC__stream_decoder_flush (decoder)
               && FLAC__stream_decoder_process_single (decoder) && sample >= 0;
    }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* r)
    {
        *bytes = std::fread (buffer, 1, *bytes, static_cast<FrameReader*> (r)->stream);
        // A read of no bytes is reported as the end of the stream.
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* r)
    {
        *offset = (FLAC__uint64) ftello (static_cast<FrameReader*> (r)->stream);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* r)
    {
        auto& reader = *static_cast<FrameReader*> (r);
        // libFLAC gives a sample number here even for streams whose frame headers hold frame
        // numbers.
        reader.sample = (juce::int64) frame->header.number.sample_number;
        reader.frameSamples = (int) frame->header.blocksize;
        reader.bits = frame->header.bits_per_sample;
        // The buffer is valid only during the callback, so up to 16 values of the first channel
        // are copied.
        reader.firstValues.assign (buffer[0], buffer[0] + juce::jmin (16u, frame->header.blocksize));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* r)
    {
        // Errors are just counted here; the test expects none after all its frames.
        ++static_cast<FrameReader*> (r)->errors;
    }

    std::FILE* stream;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    bool ready = false;
    juce::int64 sample = -1;
    int frameSamples = 0, errors = 0;
    unsigned bits = 0;
    std::vector<FLAC__int32> firstValues;
};

// The parameter is the bit depth of the monolith.
class FlacSeekTable : public ::testing::TestWithParam<int>
{
};

TEST_P (FlacSeekTable, PointsLeadToEveryRecordingAndLevelsMatchTheLoader)
{
    TempFolder dir;
    const auto m = writeMonolith (dir / "set.flac", GetParam());

    FlacLayout before;
    ASSERT_TRUE (readFlacLayout (m.file, before));
    EXPECT_TRUE (before.points.empty()) << "the writer itself adds no seek table";

    std::vector<float> levels;
    juce::String error;
    // The time is printed for information; no expectation depends on it.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (kit::addSeekPoints (m.file, m.recordings, levels, error)) << error;
    std::printf ("%d-bit: %lld frames, points and levels in %.1f ms\n", GetParam(), (long long) m.frames,
                 juce::Time::getMillisecondCounterHiRes() - started);

    FlacLayout layout;
    ASSERT_TRUE (readFlacLayout (m.file, layout));
    ASSERT_FALSE (layout.points.empty());

    const auto decoded = decodeMonolith (m.file, {});
    ASSERT_NE (decoded, nullptr);
    ASSERT_EQ (decoded->frames.getNumSamples(), m.frames);
    // One level per range, in the order given, including the empty and overlapping ones.
    ASSERT_EQ (levels.size(), m.recordings.size());

    FrameReader reader (m.file);
    ASSERT_TRUE (reader.ready);
    // Point offsets count from audioStart, so it has to agree with the place where libFLAC finds
    // the first frame.
    EXPECT_EQ (reader.positionAfterMetadata(), layout.audioStart);

    for (size_t i = 0; i < m.recordings.size(); ++i)
    {
        const auto& recording = m.recordings[i];
        SCOPED_TRACE ("recording " + std::to_string (i) + " from " + std::to_string (recording.getStart()));

        // Compared exactly, without a tolerance, since the stored level stands in for the measured
        // one.
        EXPECT_EQ (levels[i], loaderLevel (*decoded, recording));
        // A range that starts past the end has a level but no frame to land on.
        if (recording.getStart() >= m.frames)
            continue;

        // The last point at or before the start holds it.
        const auto* point = &layout.points.front();
        // The loop keeps the last match, which relies on points in ascending order. If none
        // matches, the first point remains and the assertion below fails.
        for (const auto& p : layout.points)
            if (p.sample <= recording.getStart())
                point = &p;
        ASSERT_LE (point->sample, recording.getStart());
        // The frame has to reach past the start: one of 4096 samples from 12288 holds the
        // recording at 12289.
        EXPECT_LT (recording.getStart(), point->sample + point->frameSamples);

        // Decoding from its byte gives that very frame, with the values the loader holds.
        ASSERT_TRUE (reader.frameAt (layout.audioStart + point->byteOffset));
        EXPECT_EQ (reader.sample, point->sample);
        EXPECT_EQ (reader.frameSamples, point->frameSamples);
        // Scales the decoder's integers by the frame's own bit depth, to compare them with the
        // loader's floats.
        const auto scale = FlacDecoding::valueScale (reader.bits);
        for (size_t k = 0; k < reader.firstValues.size(); ++k)
            EXPECT_EQ ((float) reader.firstValues[k] * scale, decoded->frames.getSample (0, (int) (point->sample + k)));
    }
    EXPECT_EQ (reader.errors, 0);

    // Writing again replaces the table (now by one of the same size) rather than adding another.
    std::vector<float> again;
    ASSERT_TRUE (kit::addSeekPoints (m.file, m.recordings, again, error)) << error;
    EXPECT_EQ (again, levels);
    FlacLayout rewritten;
    ASSERT_TRUE (readFlacLayout (m.file, rewritten));
    EXPECT_EQ (rewritten.points, layout.points);
    EXPECT_EQ (rewritten.audioStart, layout.audioStart);

    // And by a smaller one for fewer recordings.
    ASSERT_TRUE (kit::addSeekPoints (m.file, { m.recordings[4] }, again, error)) << error;
    // The reader is given the same layout object again, so the single point expected below also
    // shows that the old points are gone.
    ASSERT_TRUE (readFlacLayout (m.file, rewritten));
    ASSERT_EQ (rewritten.points.size(), 1u);
    // A seek point takes 18 bytes, so going from 9 points to 1 would move the audio 144 bytes
    // forward in the file.
    EXPECT_EQ (rewritten.audioStart, layout.audioStart - 18 * (juce::int64) (layout.points.size() - 1));
    EXPECT_EQ (again.front(), levels[4]);
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1)
        << "nothing is left beside the monolith";
    // Counts hidden files too, so a leftover temporary file with a leading dot would show up here.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

INSTANTIATE_TEST_SUITE_P (Widths, FlacSeekTable, ::testing::Values (16, 24),
                          [] (const auto& info) { return std::to_string (info.param) + "bit"; });

/** Where the file's SEEKTABLE points are, found by walking the metadata blocks by hand. */
juce::int64 seekPointsAt (const juce::MemoryBlock& bytes, int& numPoints)
{
    // Returns the byte of the first seek point, or -1 without a table, in which case numPoints is
    // left alone.
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // The walk starts behind the 4-byte stream marker; each block has a 4-byte header in front of
    // its content.
    for (size_t at = 4; at + 4 <= bytes.getSize();)
    {
        // The length is big-endian and leaves out the header: 00 00 5a is 90 bytes, or 5 seek
        // points.
        const auto length = (size_t) ((data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3]);
        // The top bit flags the last metadata block, so it is masked off before the type is
        // compared.
        if ((data[at] & 0x7f) == 3)
        {
            numPoints = (int) (length / 18);
            return (juce::int64) at + 4;
        }
        if ((data[at] & 0x80) != 0)
            break;
        at += 4 + length;
    }
    return -1;
}

void putBigEndian (juce::MemoryBlock& bytes, juce::int64 at, juce::uint64 value, int numBytes)
{
    // Fills from the last byte backwards, lowest bits first: 258 in two bytes becomes 01 02.
    for (int i = numBytes - 1; i >= 0; --i, value >>= 8)
        static_cast<juce::uint8*> (bytes.getData())[at + i] = (juce::uint8) (value & 0xff);
}

TEST (FlacSeekTableChecks, ATableThatContradictsItselfOrTheFileIsDropped)
{
    TempFolder dir;
    const auto m = writeMonolith (dir / "m.flac", 16);
    std::vector<float> levels;
    juce::String error;
    ASSERT_TRUE (kit::addSeekPoints (m.file, m.recordings, levels, error)) << error;

    FlacLayout good;
    ASSERT_TRUE (readFlacLayout (m.file, good));
    juce::MemoryBlock original;
    ASSERT_TRUE (m.file.loadFileAsData (original));
    int numPoints = 0;
    const auto table = seekPointsAt (original, numPoints);
    ASSERT_GT (table, 0);
    ASSERT_EQ (numPoints, (int) good.points.size());
    // The cases below patch points 1 and 2, so at least three have to exist.
    ASSERT_GE (numPoints, 3);

    // Within a point, the sample number is at 0, the byte offset at 8 and the frame's sample count
    // at 16.
    const auto point = [table] (int i) { return table + 18 * i; };
    // The first case copies point 2's sample number into point 1, so an equal number has to be
    // refused too. The second uses the whole file's size as an offset from the audio start, which
    // is certain to lie past the end.
    const std::vector<std::pair<const char*, std::function<void (juce::MemoryBlock&)>>> damage {
        { "samples out of order",
          [&] (juce::MemoryBlock& b) { putBigEndian (b, point (1), (juce::uint64) good.points[2].sample, 8); } },
        { "an offset past the end",
          [&] (juce::MemoryBlock& b) { putBigEndian (b, point (numPoints - 1) + 8, (juce::uint64) b.getSize(), 8); } },
        { "offsets going back", [&] (juce::MemoryBlock& b)
          { putBigEndian (b, point (2) + 8, (juce::uint64) good.points[1].byteOffset - 1, 8); } },
        { "a frame overlapping the next", [&] (juce::MemoryBlock& b) { putBigEndian (b, point (0) + 16, 65535, 2); } },
    };
    for (const auto& [what, patch] : damage)
    {
        // Each case starts from the undamaged bytes, so a table is dropped for its own fault
        // alone.
        auto bytes = original;
        patch (bytes);
        ASSERT_TRUE (m.file.replaceWithData (bytes.getData(), bytes.getSize()));
        FlacLayout layout;
        // A bad table does not make the file unreadable: the call succeeds without points, and the
        // audio start stays, as the block keeps its length.
        EXPECT_TRUE (readFlacLayout (m.file, layout)) << what;
        EXPECT_TRUE (layout.points.empty()) << what;
        EXPECT_EQ (layout.audioStart, good.audioStart) << what;
    }

    // A placeholder (the last point made one) is only dropped.
    auto bytes = original;
    // FLAC marks a placeholder point with a sample number of all ones; the points before it have
    // to survive.
    putBigEndian (bytes, point (numPoints - 1), ~(juce::uint64) 0, 8);
    ASSERT_TRUE (m.file.replaceWithData (bytes.getData(), bytes.getSize()));
    FlacLayout layout;
    ASSERT_TRUE (readFlacLayout (m.file, layout));
    EXPECT_EQ (layout.points, std::vector<FlacSeekPoint> (good.points.begin(), good.points.end() - 1));
}

TEST (FlacSeekTableChecks, OnlyRegularFlacFilesAreRead)
{
    TempFolder dir;
    FlacLayout layout;
    juce::String error;
    std::vector<float> levels;

    const auto fifo = dir / "fifo.flac";
    // Opening a FIFO for reading normally blocks until a writer comes, so the file's kind has to
    // be checked first or this test would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readFlacLayout (fifo, layout));
    EXPECT_FALSE (kit::addSeekPoints (fifo, { { 0, 10 } }, levels, error));
    EXPECT_TRUE (error.contains ("FIFO")) << error;

    EXPECT_FALSE (readFlacLayout (dir / "missing.flac", layout));
    // A regular file with the right extension, so only its content can give it away.
    ASSERT_TRUE ((dir / "text.flac").replaceWithText ("not a FLAC file at all"));
    EXPECT_FALSE (readFlacLayout (dir / "text.flac", layout));
    EXPECT_FALSE (kit::addSeekPoints (dir / "text.flac", { { 0, 10 } }, levels, error));
}
} // namespace
