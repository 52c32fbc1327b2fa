/*
 * Writes zip archives into memory field by field. Each entry's local header, name and body go to
 * the output while its directory entry gathers in a second stream. That directory follows the last
 * body, and an end record then states its size and start.
 */
#include "ZipFixtures.h"

namespace zipfixture
{
namespace
{
void put16 (juce::MemoryOutputStream& out, int v)
{
    out.writeShort ((short) v);
}

void put32 (juce::MemoryOutputStream& out, juce::int64 v)
{
    // Keeps the low 32 bits, so values above the range of int, such as a link's mode bits, go out
    // unchanged.
    out.writeInt ((int) (juce::uint32) v);
}

/** What a local header and its central directory entry both say of a file. */
struct FileFields
{
    int method;
    juce::uint32 crc;
    juce::int64 storedBytes, size;
    int nameBytes;
};

// From "version needed" to the extra field's length (no extra field).
void putFileFields (juce::MemoryOutputStream& out, const FileFields& f)
{
    put16 (out, 20);
    put16 (out, 0);
    put16 (out, f.method);
    put32 (out, 0);
    put32 (out, f.crc);
    put32 (out, f.storedBytes);
    put32 (out, f.size);
    put16 (out, f.nameBytes);
    put16 (out, 0);
}

std::string deflated (const std::string& data)
{
    juce::MemoryOutputStream out;
    {
        // Zip entries hold raw deflate data without a zlib header. The scope ends the compressor,
        // which flushes its last bytes before they are read.
        juce::GZIPCompressorOutputStream z (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        z.write (data.data(), data.size());
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

juce::uint32 crcOf (const std::string& data)
{
    juce::uint32 crc = 0xffffffff;
    for (const auto c : data)
    {
        crc ^= (juce::uint8) c;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for set bits.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
} // namespace

juce::MemoryBlock archive (const std::vector<Entry>& entries)
{
    juce::MemoryOutputStream out, directory;
    for (const auto& e : entries)
    {
        const auto body = e.deflate ? deflated (e.data) : e.data;
        // Only the stated size is replaced; the CRC and the stored byte count still describe the
        // real data.
        const auto size = e.claimedSize >= 0 ? e.claimedSize : (juce::int64) e.data.size();
        const auto crc = crcOf (e.data);
        // Taken before the local header is written, as the directory entry has to point at that
        // header.
        const auto offset = (juce::int64) out.getPosition();
        const int method = e.deflate ? 8 : 0;

        const FileFields fields { method, crc, (juce::int64) body.size(), size, (int) e.name.size() };
        put32 (out, 0x04034b50);
        putFileFields (out, fields);
        out.write (e.name.data(), e.name.size());
        out.write (body.data(), body.size());

        put32 (directory, 0x02014b50);
        put16 (directory, 0x031e); // made on Unix
        putFileFields (directory, fields);
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        // The Unix mode sits in the upper 16 bits: octal 0120777 is a symbolic link, 0100644 a
        // regular file.
        put32 (directory, (juce::int64) (e.link ? 0120777u : 0100644u) << 16);
        put32 (directory, offset);
        directory.write (e.name.data(), e.name.size());
    }
    const auto directoryStart = (juce::int64) out.getPosition();
    out.write (directory.getData(), directory.getDataSize());
    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    // 65540 entries are stated as 4.
    put16 (out, (int) (entries.size() & 0xffff));
    put16 (out, (int) (entries.size() & 0xffff));
    put32 (out, (juce::int64) directory.getDataSize());
    put32 (out, directoryStart);
    put16 (out, 0);
    return out.getMemoryBlock();
}

juce::MemoryBlock manyEntries (int count)
{
    std::vector<Entry> entries ((size_t) count);
    for (int i = 0; i < count; ++i)
        entries[(size_t) i].name = "f" + std::to_string (i);
    return archive (entries);
}
} // namespace zipfixture
