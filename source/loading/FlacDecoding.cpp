#include "FlacDecoding.h"

#include "FlacStreamDecoder.h"

#include <FLAC/stream_decoder.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FlacDecoding
{
namespace
{
constexpr int maxChannels = 8; // as many as a FLAC stream holds

/** The most frames missing() remembers apart; past it the last stretch grows over the rest. */
constexpr size_t maxMissingStretches = 4096;

struct Decoding final : FlacStreamDecoder::Client
{
    Decoding (SampleMemory* memory, const Stretch* stretches, const Progress& progress, MissingFrames* missing)
        : out (memory),
          stretch (stretches),
          keepGoing (progress),
          missingFrames (missing)
    {
    }

    FLAC__StreamDecoderWriteStatus frame (const FLAC__Frame& frame, const FLAC__int32* const buffer[]) override;
    void metadata (const FLAC__StreamMetadata& block) override;
    void error (FLAC__StreamDecoderErrorStatus) override { damaged = true; }

    SampleMemory* out;      // the whole file, or
    const Stretch* stretch; // each stretch handed over
    const Progress& keepGoing;
    MissingFrames* missingFrames = nullptr;
    std::vector<float> scratch;
    FlacFileInput input;
    FlacStreamDecoder decoder { input, *this, FlacFileInput::maxBytesWithoutFrame };
    juce::int64 fileBytes = 0;
    juce::int64 claimed = 0;
    int channels = 0;
    unsigned bits = 0;
    int frames = 0;
    int nextReport = 0;
    bool stopped = false;
    bool damaged = false; // libFLAC reported an error and no frame with sound came since
    juce::int64 maxFrames = std::numeric_limits<int>::max();
    bool overLimit = false;

    bool reserve (juce::int64 needed)
    {
        if (out == nullptr || needed <= out->getCapacity())
            return true;

        if (needed > maxFrames)
        {
            overLimit = true;
            return false;
        }

        // An honest header sizes the memory once; a lying one cannot make it outgrow the file
        // (no FLAC frame holds fewer than one byte per frame in practice, silence aside, which
        // grows the memory step by step instead; growing never copies).
        auto capacity = out->getCapacity() == 0 ? juce::jmin (claimed, fileBytes) : out->getCapacity() * 3 / 2;
        // With no claimed length and blocks of 4096, the first request is 4096 frames; the next
        // would be 6144 but is raised to the 8192 needed, and the third is 12288.
        capacity = juce::jlimit (needed, maxFrames, capacity);
        return out->reserve (channels, capacity, bits <= 16 ? SampleWidth::int16 : SampleWidth::float32);
    }

    void noteMissing (int from, int to)
    {
        if (missingFrames == nullptr || to <= from)
            return;
        auto& m = *missingFrames;
        if (! m.empty() && (m.back().getEnd() >= from || m.size() >= maxMissingStretches))
            m.back() = m.back().withEnd (juce::jmax (m.back().getEnd(), to));
        else
            m.emplace_back (from, to);
    }

    /** Moves on to frame `to` over frames that did not decode: silent in memory (which arrives
        zeroed), handed over as silence in stretches. */
    bool skipTo (juce::int64 to)
    {
        if (! reserve (to))
            return false;
        noteMissing (frames, (int) to);
        if (stretch != nullptr)
        {
            constexpr int chunk = 4096;
            scratch.assign ((size_t) channels * chunk, 0.0f);
            const float* silence[maxChannels] = {};
            for (int ch = 0; ch < channels; ++ch)
                silence[ch] = scratch.data() + (size_t) ch * chunk;
            for (auto at = (juce::int64) frames; at < to; at += chunk)
                if (! (*stretch) (silence, channels, (int) juce::jmin ((juce::int64) chunk, to - at)))
                {
                    stopped = true;
                    return false;
                }
        }
        frames = (int) to;
        return true;
    }
};

bool isSilence (const FLAC__int32* const buffer[], int channels, unsigned count)
{
    for (int ch = 0; ch < channels; ++ch)
        for (unsigned i = 0; i < count; ++i)
            if (buffer[ch][i] != 0)
                return false;
    return true;
}

FLAC__StreamDecoderWriteStatus Decoding::frame (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
{
    auto& d = *this;
    const auto& header = frame.header;

    if (d.channels == 0)
    {
        d.channels = (int) header.channels;
        d.bits = header.bits_per_sample;
    }

    // A stream that changes its layout mid-way is damaged: keep what came before.
    if ((int) header.channels != d.channels || header.bits_per_sample != d.bits || d.bits == 0 || d.bits > 32
        || d.channels > maxChannels)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    // After an error libFLAC hands over silence for a frame whose data failed its check and for
    // frames it lost: those did not decode (nor do they count as input that decoded). The next
    // frame with sound says where it belongs.
    if (d.damaged && isSilence (buffer, d.channels, header.blocksize))
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    d.damaged = false;

    // Frames go where their header says (libFLAC gives every frame its first sample's number):
    // one that comes after missing frames leaves them silent instead of moving up into their
    // place. One before what is placed already, or past the end the stream claims, is damage.
    const auto at = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                        ? (juce::int64) header.number.sample_number
                        : (juce::int64) d.frames;
    if (at < d.frames || (at > d.frames && d.claimed > 0 && at + header.blocksize > d.claimed))
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    if (at + header.blocksize > std::numeric_limits<int>::max())
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (at > d.frames && ! d.skipTo (at))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (! d.reserve ((juce::int64) d.frames + header.blocksize))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    float* channels[maxChannels] = {};
    if (d.stretch == nullptr)
    {
        for (int ch = 0; ch < d.channels; ++ch)
            storeValues (buffer[ch], (int) d.bits, *d.out, ch, d.frames, (int) header.blocksize);
    }
    else
    {
        d.scratch.resize ((size_t) d.channels * header.blocksize);
        const auto scale = valueScale (d.bits);
        for (int ch = 0; ch < d.channels; ++ch)
        {
            channels[ch] = d.scratch.data() + (size_t) ch * header.blocksize;
            for (unsigned i = 0; i < header.blocksize; ++i)
                channels[ch][i] = (float) buffer[ch][i] * scale;
        }
    }

    if (d.stretch != nullptr && ! (*d.stretch) (channels, d.channels, (int) header.blocksize))
    {
        d.stopped = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    d.frames += (int) header.blocksize;
    d.decoder.frameDecoded();

    if (d.frames >= d.nextReport)
    {
        d.nextReport = d.frames + 10000;
        const auto fraction = d.claimed > 0 ? juce::jmin (1.0, (double) d.frames / (double) d.claimed) : 0.0;
        if (d.keepGoing != nullptr && ! d.keepGoing (fraction))
        {
            d.stopped = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }

    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Decoding::metadata (const FLAC__StreamMetadata& block)
{
    if (block.type == FLAC__METADATA_TYPE_STREAMINFO && channels == 0)
    {
        channels = (int) block.data.stream_info.channels;
        bits = block.data.stream_info.bits_per_sample;
        claimed = (juce::int64) juce::jmin (block.data.stream_info.total_samples,
                                            (FLAC__uint64) std::numeric_limits<int>::max());
    }
}
} // namespace

void storeValues (const int* values, int bits, SampleMemory& out, int channel, juce::int64 at, int count) noexcept
{
    if (out.getWidth() == SampleWidth::int16)
    {
        // Up to 16 bits a value moves to the top of a 16-bit word, which then reads as the same
        // fraction of full scale.
        const int shift = juce::jlimit (0, 15, 16 - bits);
        auto* dest = out.getInt16Channel (channel) + at;
        for (int i = 0; i < count; ++i)
            dest[i] = (std::int16_t) juce::jlimit ((std::int64_t) -32768, (std::int64_t) 32767,
                                                   (std::int64_t) values[i] * (1 << shift));
        return;
    }

    const auto scale = valueScale ((unsigned) bits);
    auto* dest = out.getFloatChannel (channel) + at;
    for (int i = 0; i < count; ++i)
        dest[i] = (float) values[i] * scale;
}

float valueScale (unsigned bitsPerSample) noexcept
{
    // 16 bits give 1 / 32768, so -32768 reads as -1. ldexp also handles 32 bits, where shifting an
    // int would overflow.
    return (float) (1.0 / std::ldexp (1.0, (int) bitsPerSample - 1));
}

bool isFlacFile (const juce::File& file)
{
    char magic[4] = {};
    juce::FileInputStream in (file);
    return in.openedOk() && in.read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0;
}

bool readStreamInfo (const juce::File& file, StreamInfo& info)
{
    // Opened without blocking and checked once open: a FIFO is never waited on.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    unsigned char b[42] = {};
    struct stat st
    {
    };
    const bool got = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode)
                     && ::read (fd, b, sizeof (b)) == (ssize_t) sizeof (b);
    ::close (fd);

    // "fLaC", then a block header: type 0 (STREAMINFO), 34 bytes long.
    if (! got || std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0 || b[5] != 0 || b[6] != 0 || b[7] != 34)
        return false;

    const auto minBlock = (b[8] << 8) | b[9], maxBlock = (b[10] << 8) | b[11];
    const auto rate = (b[18] << 12) | (b[19] << 4) | (b[20] >> 4);
    const auto channels = ((b[20] >> 1) & 7) + 1;
    const auto bits = (((b[20] & 1) << 4) | (b[21] >> 4)) + 1;
    const auto frames = ((juce::int64) (b[21] & 0x0f) << 32) | ((juce::int64) b[22] << 24) | ((juce::int64) b[23] << 16)
                        | ((juce::int64) b[24] << 8) | (juce::int64) b[25];
    if (minBlock < 16 || maxBlock < minBlock || rate == 0 || bits < 4)
        return false;

    info.frames = frames;
    info.channels = channels;
    info.bitsPerSample = bits;
    return true;
}

namespace
{
bool run (Decoding& d, const juce::File& file)
{
    // libFLAC searches for a stream marker as far as it takes: only a file that starts with one is given to it.
    if (StreamInfo info; ! readStreamInfo (file, info))
        return false;

    d.fileBytes = file.getSize();
    d.input.file = std::fopen (file.getFullPathName().toRawUTF8(), "rb");

    bool ok = false;
    if (d.input.file != nullptr && d.decoder.open())
    {
        FLAC__stream_decoder_process_until_end_of_stream (d.decoder.get());
        FLAC__stream_decoder_finish (d.decoder.get());
        ok = d.frames > 0 && ! d.stopped;
    }

    if (d.input.file != nullptr)
        std::fclose (d.input.file);
    return ok;
}
} // namespace

bool decode (const juce::File& file, SampleMemory& out, int& numFrames, const Progress& keepGoing,
             juce::int64 maxFrames, bool& overLimit, MissingFrames* missing)
{
    Decoding d (&out, nullptr, keepGoing, missing);
    d.maxFrames = juce::jlimit ((juce::int64) 1, (juce::int64) std::numeric_limits<int>::max(), maxFrames);
    const bool ok = run (d, file) && ! d.overLimit;
    overLimit = d.overLimit;

    // The unused tail of the reservation goes back.
    numFrames = ok ? d.frames : 0;
    out.trim (numFrames);
    return ok;
}

bool decodeInStretches (const juce::File& file, const Stretch& stretch, int& numFrames, const Progress& keepGoing,
                        MissingFrames* missing)
{
    Decoding d (nullptr, &stretch, keepGoing, missing);
    const bool ok = run (d, file);
    numFrames = ok ? d.frames : 0;
    return ok;
}
} // namespace FlacDecoding
