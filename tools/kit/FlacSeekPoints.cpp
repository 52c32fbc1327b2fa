#include "FlacSeekPoints.h"

#include "loading/FileGuards.h"
#include "loading/FlacDecoding.h"
#include "loading/FlacMetadata.h"
#include "loading/FlacStreamDecoder.h"
#include "model/RmsAccumulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kit
{
using namespace FlacMetadata;

namespace
{
struct Pass final : FlacStreamDecoder::Client
{
    FlacFileInput input;
    FlacStreamDecoder decoder { input, *this, FlacFileInput::maxBytesWithoutFrame };
    juce::int64 audioStart = 0;
    juce::int64 frameStart = -1; // byte offset of the frame being decoded; -1 when not known
    juce::int64 nextSample = 0;  // the loader's index of the next frame's first sample
    unsigned channels = 0, bits = 0;
    juce::String problem;

    std::vector<juce::int64> starts; // sorted, unique
    size_t nextStart = 0;
    std::vector<FlacSeekPoint> points;

    RangeLevels levels;
    std::vector<float> scratch;       // the frame's channels as floats, one after the other
    std::vector<const float*> values; // where each channel starts in it

    explicit Pass (const std::vector<juce::Range<juce::int64>>& recordings) : levels (recordings) {}

    FLAC__StreamDecoderWriteStatus frame (const FLAC__Frame& frame, const FLAC__int32* const buffer[]) override
    {
        return takeFrame (frame.header, buffer) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    void error (FLAC__StreamDecoderErrorStatus status) override
    {
        // A file our tools have just written decodes cleanly or not at all: a skipped frame would
        // leave the table and the levels counting other frames than the loader does.
        fail (juce::String ("it does not decode cleanly (") + FLAC__StreamDecoderErrorStatusString[status] + ")");
    }

    void fail (const juce::String& why)
    {
        if (problem.isEmpty())
            problem = why;
    }

    bool takeFrame (const FLAC__FrameHeader& header, const FLAC__int32* const* channelValues)
    {
        if (channels == 0)
        {
            channels = header.channels;
            bits = header.bits_per_sample;
        }
        if (header.channels != channels || header.bits_per_sample != bits || bits == 0 || bits > 32)
        {
            fail ("the stream changes its layout at frame " + juce::String (nextSample));
            return false;
        }

        const auto first = nextSample;
        const auto blockSize = (juce::int64) header.blocksize;
        const auto end = first + blockSize;

        // The loader counts frames as they decode; the table must name the same ones.
        if (header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
            || header.number.sample_number != (FLAC__uint64) first || frameStart < 0)
        {
            fail ("the frames are not numbered in order at sample " + juce::String (first));
            return false;
        }

        for (; nextStart < starts.size() && starts[nextStart] < end; ++nextStart)
            if (points.empty() || points.back().sample != first)
                points.push_back ({ first, frameStart - audioStart, (int) blockSize });

        // The channels as the loader holds them.
        const auto scale = FlacDecoding::valueScale (bits);
        scratch.resize ((size_t) header.blocksize * channels);
        values.clear();
        for (unsigned ch = 0; ch < channels; ++ch)
        {
            auto* out = scratch.data() + (size_t) ch * header.blocksize;
            for (unsigned i = 0; i < header.blocksize; ++i)
                out[i] = (float) channelValues[ch][i] * scale;
            values.push_back (out);
        }
        levels.add (values.data(), (int) channels, (int) header.blocksize);

        nextSample = end;
        decoder.frameDecoded();
        return true;
    }
};

/** Decodes the whole stream, filling the pass's points and levels. */
bool decodeAll (Pass& pass)
{
    if (! pass.decoder.open())
        return false;

    auto* decoder = pass.decoder.get();
    FLAC__uint64 position = 0;
    bool ok = FLAC__stream_decoder_process_until_end_of_metadata (decoder)
              && FLAC__stream_decoder_get_decode_position (decoder, &position);
    pass.audioStart = (juce::int64) position;

    // Between frames the decode position is where the next frame starts.
    while (ok && pass.problem.isEmpty()
           && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
    {
        pass.frameStart = FLAC__stream_decoder_get_decode_position (decoder, &position) ? (juce::int64) position : -1;
        ok = FLAC__stream_decoder_process_single (decoder);
    }
    ok = ok && pass.problem.isEmpty() && FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish (decoder);
    return ok;
}

/** Replaces the chain's SEEKTABLEs by one holding `points` (none when empty); `changed` says
    whether there was anything to replace. */
bool replaceSeekTable (Chain& chain, const std::vector<FlacSeekPoint>& points, bool& changed)
{
    changed = ! points.empty();
    Iterator blocks (chain.chain);
    if (blocks.it == nullptr)
        return false;

    // The first block is the STREAMINFO, which is never a SEEKTABLE.
    while (FLAC__metadata_iterator_next (blocks.it))
        if (FLAC__metadata_iterator_get_block_type (blocks.it) == FLAC__METADATA_TYPE_SEEKTABLE)
        {
            if (! FLAC__metadata_iterator_delete_block (blocks.it, false))
                return false;
            changed = true;
        }

    if (points.empty())
        return true;

    auto* table = FLAC__metadata_object_new (FLAC__METADATA_TYPE_SEEKTABLE);
    if (table == nullptr)
        return false;
    bool ok = FLAC__metadata_object_seektable_resize_points (table, (unsigned) points.size());
    for (size_t i = 0; ok && i < points.size(); ++i)
        table->data.seek_table.points[i] = { (FLAC__uint64) points[i].sample, (FLAC__uint64) points[i].byteOffset,
                                             (unsigned) points[i].frameSamples };

    // Right after the STREAMINFO, where readers look first.
    FLAC__metadata_iterator_init (blocks.it, chain.chain);
    ok = ok && FLAC__metadata_object_seektable_is_legal (table)
         && FLAC__metadata_iterator_insert_block_after (blocks.it, table);
    if (! ok)
        FLAC__metadata_object_delete (table); // otherwise the chain owns it
    return ok;
}

/** Writes the chain's metadata followed by the original's frames into `temp`. */
juce::String writeRewritten (Chain& chain, OpenFile& original, const juce::File& temp)
{
    OpenFile out (temp, OpenFile::Mode::create);
    if (out.stream == nullptr)
        return "cannot create " + temp.getFullPathName();
    ::fchmod (::fileno (out.stream), original.info.st_mode & 07777);

    bool written = false;
    if (FLAC__metadata_chain_check_if_tempfile_needed (chain.chain, false))
    {
        // The metadata changes size: libFLAC writes it, then copies the frames after it.
        written = FLAC__metadata_chain_write_with_callbacks_and_tempfile (chain.chain, false, original.stream,
                                                                          fileCallbacks, out.stream, fileCallbacks);
    }
    else
    {
        // As large as before (a table replaced by one of the same size): a copy, then the metadata
        // over the copy's own.
        std::vector<char> buffer (1 << 20);
        written = std::fseek (original.stream, 0, SEEK_SET) == 0;
        while (written)
        {
            const auto n = std::fread (buffer.data(), 1, buffer.size(), original.stream);
            written = std::fwrite (buffer.data(), 1, n, out.stream) == n;
            if (n < buffer.size())
                break;
        }
        written = written && ! std::ferror (original.stream)
                  && FLAC__metadata_chain_write_with_callbacks (chain.chain, false, out.stream, fileCallbacks);
    }
    if (! written)
        return "cannot write " + temp.getFullPathName() + " ("
               + FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status (chain.chain)] + ")";
    if (! out.close())
        return "cannot write " + temp.getFullPathName();
    return {};
}
} // namespace

bool addSeekPoints (const juce::File& flac, const std::vector<juce::Range<juce::int64>>& recordings,
                    std::vector<float>& rmsOut, juce::String& error)
{
    rmsOut.assign (recordings.size(), 0.0f);
    const auto name = "\"" + flac.getFileName() + "\": ";
    if (const auto why = FileGuards::whyNotRegular (flac); why.isNotEmpty())
    {
        error = name + why;
        return false;
    }

    OpenFile original (flac, OpenFile::Mode::read);
    if (original.stream == nullptr)
    {
        error = name + "cannot open it";
        return false;
    }

    Pass pass (recordings);
    pass.input.file = original.stream;
    for (const auto& recording : recordings)
        pass.starts.push_back (std::max ((juce::int64) 0, recording.getStart()));
    std::sort (pass.starts.begin(), pass.starts.end());
    pass.starts.erase (std::unique (pass.starts.begin(), pass.starts.end()), pass.starts.end());

    if (! decodeAll (pass))
    {
        error = name + (pass.problem.isNotEmpty() ? pass.problem : juce::String ("it does not decode as FLAC"));
        return false;
    }
    rmsOut = pass.levels.getLevels();

    Chain chain;
    bool changed = false;
    if (! readChain (chain, original.stream) || ! replaceSeekTable (chain, pass.points, changed))
    {
        error = name + "cannot read or change its metadata";
        return false;
    }
    if (! changed)
        return true;

    // Written beside under a hidden name and renamed over: the file is whole at every moment.
    const auto temp = flac.getSiblingFile ("." + flac.getFileName() + ".seektable");
    if (error = writeRewritten (chain, original, temp); error.isNotEmpty())
    {
        temp.deleteFile();
        return false;
    }
    original.close();
    if (std::rename (temp.getFullPathName().toRawUTF8(), flac.getFullPathName().toRawUTF8()) != 0)
    {
        error = name + "cannot replace it: " + juce::String (std::strerror (errno));
        temp.deleteFile();
        return false;
    }

    FlacLayout written;
    if (! readFlacLayout (flac, written) || written.points != pass.points)
    {
        error = name + "its seek table does not read back as written";
        return false;
    }
    return true;
}
} // namespace kit
