#include "FlacSeekTable.h"

#include "loading/FileGuards.h"
#include "loading/FlacDecoding.h"
#include "loading/FlacFileInput.h"
#include "model/RmsAccumulator.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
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

    OpenFile (const juce::File& file, Mode mode)
    {
        const auto path = file.getFullPathName().toRawUTF8();
        const int fd = mode == Mode::read ? ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                                          : ::open (path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0)
            return;
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)
            || (stream = ::fdopen (fd, mode == Mode::read ? "rb" : "w+b")) == nullptr)
            ::close (fd);
    }
    ~OpenFile() { close(); }

    /** False when anything written did not reach the disk. */
    bool close()
    {
        if (stream == nullptr)
            return true;
        const bool ok = std::fflush (stream) == 0 && ::fsync (::fileno (stream)) == 0;
        const bool closed = std::fclose (stream) == 0;
        stream = nullptr;
        return ok && closed;
    }

    std::FILE* stream = nullptr;
    struct stat info
    {
    };

    JUCE_DECLARE_NON_COPYABLE (OpenFile)
};

size_t ioRead (void* ptr, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fread (ptr, size, count, static_cast<std::FILE*> (handle));
}
size_t ioWrite (const void* ptr, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fwrite (ptr, size, count, static_cast<std::FILE*> (handle));
}
int ioSeek (FLAC__IOHandle handle, FLAC__int64 offset, int whence)
{
    return ::fseeko (static_cast<std::FILE*> (handle), (off_t) offset, whence);
}
FLAC__int64 ioTell (FLAC__IOHandle handle)
{
    return ::ftello (static_cast<std::FILE*> (handle));
}
int ioEof (FLAC__IOHandle handle)
{
    return std::feof (static_cast<std::FILE*> (handle));
}
constexpr FLAC__IOCallbacks fileCallbacks { ioRead, ioWrite, ioSeek, ioTell, ioEof, nullptr };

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
bool readChain (Chain& chain, std::FILE* stream)
{
    return chain.chain != nullptr && std::fseek (stream, 0, SEEK_SET) == 0
           && FLAC__metadata_chain_read_with_callbacks (chain.chain, stream, fileCallbacks);
}

/** The table's real points, or none when they contradict each other or the file. */
std::vector<FlacSeekPoint> checkedPoints (const FLAC__StreamMetadata_SeekTable& table, juce::int64 audioStart,
                                          juce::int64 fileBytes, FLAC__uint64 totalSamples)
{
    std::vector<FlacSeekPoint> points;
    for (unsigned i = 0; i < table.num_points; ++i)
    {
        const auto& p = table.points[i];
        if (p.sample_number == FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER)
            continue;

        const auto maxOffset = (FLAC__uint64) (fileBytes - audioStart);
        const bool fits = p.sample_number < (FLAC__uint64) std::numeric_limits<juce::int64>::max()
                          && p.stream_offset < maxOffset && p.frame_samples > 0
                          && (totalSamples == 0 || p.sample_number < totalSamples);
        if (! fits)
            return {};

        const FlacSeekPoint point { (juce::int64) p.sample_number, (juce::int64) p.stream_offset,
                                    (int) p.frame_samples };
        if (! points.empty())
        {
            const auto& last = points.back();
            // Frames follow each other: a later one starts after the earlier one ends, no nearer the
            // top of the file.
            if (point.sample < last.sample + last.frameSamples || point.byteOffset < last.byteOffset)
                return {};
        }
        points.push_back (point);
    }
    return points;
}

struct Pass
{
    FlacFileInput input {};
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
        input.bytesSinceFrame = 0;
        return true;
    }
};

FLAC__StreamDecoderTellStatus passTell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    const auto position = ::ftello (static_cast<Pass*> (client)->input.file);
    if (position < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = (FLAC__uint64) position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus passWrite (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client)
{
    return static_cast<Pass*> (client)->takeFrame (frame->header, buffer) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                                          : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void passError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    // A file our tools have just written decodes cleanly or not at all: a skipped frame would
    // leave the table and the levels counting other frames than the loader does.
    static_cast<Pass*> (client)->fail (juce::String ("it does not decode cleanly (")
                                       + FLAC__StreamDecoderErrorStatusString[status] + ")");
}

/** Decodes the whole stream, filling the pass's points and levels. */
bool decodeAll (Pass& pass)
{
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return false;

    bool ok = false;
    if (FLAC__stream_decoder_init_stream (decoder, FlacFileInput::readFor<Pass>, nullptr, passTell, nullptr, nullptr,
                                          passWrite, nullptr, passError, &pass)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__uint64 position = 0;
        ok = FLAC__stream_decoder_process_until_end_of_metadata (decoder)
             && FLAC__stream_decoder_get_decode_position (decoder, &position);
        pass.audioStart = (juce::int64) position;

        // Between frames the decode position is where the next frame starts.
        while (ok && pass.problem.isEmpty()
               && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            pass.frameStart = FLAC__stream_decoder_get_decode_position (decoder, &position) ? (juce::int64) position
                                                                                            : -1;
            ok = FLAC__stream_decoder_process_single (decoder);
        }
        ok = ok && pass.problem.isEmpty()
             && FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
        FLAC__stream_decoder_finish (decoder);
    }
    FLAC__stream_decoder_delete (decoder);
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

bool readFlacLayout (const juce::File& file, FlacLayout& layout)
{
    layout = {};
    if (FileGuards::whyNotRegular (file).isNotEmpty())
        return false;

    OpenFile in (file, OpenFile::Mode::read);
    Chain chain;
    if (in.stream == nullptr || ! readChain (chain, in.stream))
        return false;

    // The metadata reader leaves the stream where the frames begin (after any ID3 tag and every block).
    const auto audioStart = (juce::int64) ftello (in.stream);
    const auto fileBytes = (juce::int64) in.info.st_size;
    if (audioStart <= 0 || audioStart > fileBytes)
        return false;
    layout.audioStart = audioStart;

    Iterator blocks (chain.chain);
    if (blocks.it == nullptr)
        return false;

    FLAC__uint64 totalSamples = 0;
    const FLAC__StreamMetadata* seekTable = nullptr;
    int numTables = 0;
    do
    {
        const auto* block = FLAC__metadata_iterator_get_block (blocks.it);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            totalSamples = block->data.stream_info.total_samples;
        else if (block->type == FLAC__METADATA_TYPE_SEEKTABLE)
            seekTable = block, ++numTables;
    } while (FLAC__metadata_iterator_next (blocks.it));

    if (seekTable != nullptr && numTables == 1)
        layout.points = checkedPoints (seekTable->data.seek_table, audioStart, fileBytes, totalSamples);
    return true;
}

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
