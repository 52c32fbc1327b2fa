/*
 * Opens SoundFont 3 files, whose samples may be Ogg Vorbis streams, for a library that reads
 * SoundFont 2. `open` keeps the true sample positions in `headers` and adapts the copied records,
 * from which writeImage builds an in-memory SoundFont 2 file with a hole where the sample data
 * would be. The instrument's structure is thus read through imagePath, while `frames` and `read`
 * fetch the audio from the original file by sample index.
 */
#include "SoundFont3.h"

#include "RiffCheck.h"

#include <cerrno>
#include <cstring>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kit::import
{
namespace
{
using Chunks = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

constexpr size_t headerBytes = 46;
// The bit of the sample type that marks a compressed stream; the other bits pass through to the
// image.
constexpr int compressedType = 0x10;

/** The longest a decoded sample may be, 12.7 minutes at 44.1 kHz: a stream that claims more is
    damaged, and no claim makes the import hold more than this. It is also the end the image's
    headers give compressed samples, so that libgig's checks of loop points pass wherever a sample
    of that length could loop. */
constexpr juce::int64 maxFrames = 1 << 25;

struct ChunkAt
{
    juce::String id;
    juce::int64 start = 0, size = 0;
};

/** The chunks whose headers lie in [position, end). */
std::vector<ChunkAt> chunksIn (juce::InputStream& in, juce::int64 position, juce::int64 end)
{
    std::vector<ChunkAt> out;
    while (position + 8 <= end)
    {
        in.setPosition (position);
        char id[5] = {};
        in.read (id, 4);
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        const auto start = position + 8;
        // A chunk that claims to run past its parent ends the walk, and those found before it are
        // kept.
        if (start + size > end)
            break;
        out.push_back ({ juce::String (id), start, size });
        position = nextChunkPosition (in, start, size, end);
    }
    return out;
}

// RIFF chunks start at even offsets, so five data bytes are followed by a zero that the size field
// does not count. `id` must have four characters.
void putChunk (juce::MemoryOutputStream& out, const juce::String& id, const void* data, size_t size)
{
    out.write (id.toRawUTF8(), 4);
    out.writeInt ((int) (juce::uint32) size);
    out.write (data, size);
    if (size % 2 != 0)
        out.writeByte (0);
}

// A write may take only part of the data or be interrupted by a signal, so the loop goes on from
// `done` until everything is out.
bool writeAll (int fd, const juce::MemoryOutputStream& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    size_t done = 0;
    while (done < data.getDataSize())
    {
        const auto n = ::write (fd, bytes + done, data.getDataSize() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

juce::uint32 u32At (const char* p)
{
    return juce::ByteOrder::littleEndianInt (p);
}
} // namespace

SoundFont3::~SoundFont3()
{
    if (image >= 0)
        ::close (image);
}

// Returns nullptr with `error` untouched when the file is no RIFF file or its version is not 3,
// which tells that case from a real failure: then `error` says what could not be read or made.
std::unique_ptr<SoundFont3> SoundFont3::open (const juce::File& file, juce::String& error)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "cannot open the file";
        return nullptr;
    }
    const auto top = chunksIn (in, 0, in.getTotalLength());
    if (top.empty() || top[0].id != "RIFF" || top[0].size < 4)
        return nullptr;

    std::unique_ptr<SoundFont3> font (new SoundFont3());
    font->file = file;
    Chunks info, pdta;
    int major = 0;
    for (const auto& list : chunksIn (in, top[0].start + 4, top[0].start + top[0].size))
    {
        if (list.id != "LIST" || list.size < 4)
            continue;
        in.setPosition (list.start);
        char type[5] = {};
        in.read (type, 4);
        const juce::String listType (type);
        for (const auto& c : chunksIn (in, list.start + 4, list.start + list.size))
        {
            // Only the position of the sample data is kept, as it can be large; samples are read
            // one at a time later.
            if (listType == "sdta" && c.id == "smpl")
                font->sampleData = c.start, font->sampleDataSize = c.size;
            if (listType != "INFO" && listType != "pdta")
                continue;
            juce::MemoryBlock data;
            in.setPosition (c.start);
            if (in.readIntoMemoryBlock (data, (ssize_t) c.size) != (size_t) c.size)
            {
                error = "cannot read chunk \"" + c.id + "\"";
                return nullptr;
            }
            if (c.id == "ifil" && c.size >= 2)
                major = juce::ByteOrder::littleEndianShort (data.getData());
            (listType == "INFO" ? info : pdta).push_back ({ c.id, std::move (data) });
        }
    }
    if (major != 3)
        return nullptr;

    // The sample headers, kept for decoding and told to libgig in SoundFont 2 terms.
    for (auto& [id, data] : pdta)
    {
        if (id != "shdr")
            continue;
        auto* records = static_cast<char*> (data.getData());
        for (size_t i = 0; i + headerBytes <= data.getSize(); i += headerBytes)
        {
            char* h = records + i;
            Header header;
            const int type = juce::ByteOrder::littleEndianShort (h + 44);
            header.compressed = (type & compressedType) != 0;
            header.start = u32At (h + 20), header.end = u32At (h + 24);
            // A compressed sample's start and end are byte offsets into smpl, a plain one's are
            // frames of two bytes: a plain end of 1000 needs 2000 bytes.
            const int bytesPerUnit = header.compressed ? 1 : 2;
            if (header.end < header.start || header.end * bytesPerUnit > font->sampleDataSize)
                header.start = header.end = 0; // unreadable: no frames
            // Even an unreadable record gets an entry, so that the index given to `frames` and
            // `read` matches the record's place in shdr. The entry has to take the true positions
            // before the record is overwritten below.
            font->headers.push_back (header);
            if (header.compressed)
            {
                // The image presents the sample as a plain one from frame 0 to maxFrames. The
                // record's loop points stay as the file has them.
                const auto start = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0);
                const auto end = juce::ByteOrder::swapIfBigEndian ((juce::uint32) maxFrames);
                const auto plain = juce::ByteOrder::swapIfBigEndian ((juce::uint16) (type & ~compressedType));
                std::memcpy (h + 20, &start, 4);
                std::memcpy (h + 24, &end, 4);
                std::memcpy (h + 44, &plain, 2);
            }
        }
    }
    if (! font->writeImage (info, std::move (pdta), error))
        return nullptr;
    return font;
}

bool SoundFont3::writeImage (const Chunks& info, Chunks pdta, juce::String& error)
{
    // The hole has to reach the largest end of the plain samples, and at least maxFrames, the end
    // written for the compressed ones.
    juce::int64 holeFrames = maxFrames;
    for (const auto& h : headers)
        if (! h.compressed)
            holeFrames = juce::jmax (holeFrames, h.end);
    // SoundFont 2 wants 46 zero frames after a sample. With maxFrames as the largest end this is
    // (33554432 + 46) * 2 = 67108956 bytes.
    const auto hole = (holeFrames + 46) * 2;

    juce::MemoryOutputStream infoData, pdtaData;
    for (const auto& [id, data] : info)
    {
        if (id == "ifil" && data.getSize() >= 4)
        {
            // Version 2.4 as two little-endian words, major first.
            const char version2[4] = { 2, 0, 4, 0 };
            putChunk (infoData, id, version2, 4);
        }
        else
            putChunk (infoData, id, data.getData(), data.getSize());
    }
    for (const auto& [id, data] : pdta)
        putChunk (pdtaData, id, data.getData(), data.getSize());

    const auto infoList = 4 + (juce::int64) infoData.getDataSize();
    // Each list counts its four-byte type, and this one also the eight-byte smpl header. The
    // hole's size is even, so no pad byte follows it.
    const auto sdtaList = 4 + 8 + hole;
    const auto pdtaList = 4 + (juce::int64) pdtaData.getDataSize();
    const auto total = 4 + 8 + infoList + 8 + sdtaList + 8 + pdtaList;
    // RIFF sizes are 32 bits wide, so the sum is made in 64 bits and checked before it is
    // narrowed.
    if (total > 0xffffff00)
    {
        error = "its sample headers do not fit a SoundFont 2 image";
        return false;
    }

    juce::MemoryOutputStream head, tail;
    head.write ("RIFF", 4);
    head.writeInt ((int) (juce::uint32) total);
    head.write ("sfbk", 4);
    head.write ("LIST", 4);
    head.writeInt ((int) infoList);
    head.write ("INFO", 4);
    head << infoData;
    head.write ("LIST", 4);
    head.writeInt ((int) sdtaList);
    head.write ("sdta", 4);
    head.write ("smpl", 4);
    head.writeInt ((int) (juce::uint32) hole);
    tail.write ("LIST", 4);
    tail.writeInt ((int) pdtaList);
    tail.write ("pdta", 4);
    tail << pdtaData;

    image = ::memfd_create ("quellin-soundfont3", MFD_CLOEXEC);
    // Seeking over the hole leaves it unwritten, and it reads as zeros. The tail has to come after
    // it, because only a write beyond the hole gives the file its length.
    if (image < 0 || ! writeAll (image, head) || ::lseek (image, (off_t) hole, SEEK_CUR) < 0
        || ! writeAll (image, tail))
    {
        error = "cannot make its SoundFont 2 image (" + juce::String (std::strerror (errno)) + ")";
        return false;
    }
    return true;
}

// The path is valid in this process while the object lives. Opening it gives a file position of
// its own, so it does not matter where writeImage stopped.
std::string SoundFont3::imagePath() const
{
    return "/proc/self/fd/" + std::to_string (image);
}

namespace
{
/** A reader of the Ogg stream at [offset, offset + size) of the file: read from the file where
    only its headers and length are wanted, else from memory (the decoder reads a few kilobytes at
    a time, and the compressed stream is a fraction of what it decodes to). */
std::unique_ptr<juce::AudioFormatReader> openStream (const juce::File& file, juce::int64 offset, juce::int64 size,
                                                     bool wholeStream)
{
    auto in = std::make_unique<juce::FileInputStream> (file);
    if (! in->openedOk() || size <= 0)
        return nullptr;
    juce::InputStream* stream = nullptr;
    if (wholeStream)
    {
        juce::MemoryBlock bytes;
        if (! in->setPosition (offset) || in->readIntoMemoryBlock (bytes, (ssize_t) size) != (size_t) size)
            return nullptr;
        stream = new juce::MemoryInputStream (std::move (bytes));
    }
    else
        stream = new juce::SubregionStream (in.release(), offset, size, true);
    // The reader takes over the stream, and `true` has the stream deleted when no reader can be
    // made.
    juce::OggVorbisAudioFormat ogg;
    return std::unique_ptr<juce::AudioFormatReader> (ogg.createReaderFor (stream, true));
}
} // namespace

size_t SoundFont3::frames (int index)
{
    if (index < 0 || index >= (int) headers.size())
        return 0;
    const auto& h = headers[(size_t) index];
    if (! h.compressed)
        return (size_t) (h.end - h.start);
    if (const auto known = decodedFrames.find (index); known != decodedFrames.end())
        return known->second;

    // A stream that cannot be opened or claims more than maxFrames counts as 0 frames. That result
    // is remembered too, so the stream is not tried again.
    size_t count = 0;
    if (const auto reader = openStream (file, sampleData + h.start, h.end - h.start, false))
        if (reader->lengthInSamples > 0 && reader->lengthInSamples <= maxFrames)
            count = (size_t) reader->lengthInSamples;
    decodedFrames[index] = count;
    return count;
}

bool SoundFont3::read (int index, std::vector<float>& out, juce::String& error)
{
    out.clear();
    const auto count = frames (index);
    // The bound holds for plain samples too and keeps count * 2 at 67108864 or less, which fits
    // the int that the read below takes.
    if (count == 0 || count > (size_t) maxFrames)
    {
        error = "its data cannot be read";
        return false;
    }
    const auto& h = headers[(size_t) index];
    if (! h.compressed)
    {
        juce::FileInputStream in (file);
        std::vector<int16_t> words (count);
        if (! in.openedOk() || ! in.setPosition (sampleData + h.start * 2)
            || in.read (words.data(), (int) (count * 2)) != (int) (count * 2))
        {
            error = "its data cannot be read";
            return false;
        }
        out.resize (count);
        // The words are little-endian in the file; 16384 becomes 0.5 and -32768 becomes -1.
        for (size_t i = 0; i < count; ++i)
            out[i] = (float) (int16_t) juce::ByteOrder::swapIfBigEndian ((juce::uint16) words[i]) / 32768.0f;
        return true;
    }

    const auto reader = openStream (file, sampleData + h.start, h.end - h.start, true);
    if (reader == nullptr)
    {
        error = "its Ogg Vorbis stream cannot be decoded";
        return false;
    }
    // A stream that ends early reads as silence to its claimed end, which `frames` has bounded.
    juce::AudioBuffer<float> decoded ((int) juce::jmax (1u, reader->numChannels), (int) count);
    // The two flags ask for the left channel only, a SoundFont sample being mono, and channel 0 is
    // what is kept.
    if (! reader->read (&decoded, 0, (int) count, 0, true, false))
    {
        error = "its Ogg Vorbis stream cannot be decoded";
        return false;
    }
    out.assign (decoded.getReadPointer (0), decoded.getReadPointer (0) + count);
    return true;
}
} // namespace kit::import
