/*
 * Walks the chunk tree one level at a time: children() turns a list into a vector of headers,
 * chunk(), list() and lists() pick from that vector, and bytes() fetches a small body. All reads
 * move the one shared stream, so each read seeks first.
 */
#include "DlsChunks.h"

#include <algorithm>

namespace kit::import::dlschunks
{
std::vector<Chunk> Riff::children (const Chunk& list)
{
    std::vector<Chunk> out;
    const auto end = list.body + list.size;
    for (auto at = list.body + 4; at + 8 <= end;)
    {
        in.setPosition (at);
        Chunk c;
        c.id = (uint32_t) in.readInt();
        // Widened through uint32_t so a size with its top bit set stays a large positive number
        // and fails the bounds test below instead of going negative.
        c.size = (juce::int64) (uint32_t) in.readInt();
        c.body = at + 8;
        if (c.body + c.size > end)
            break;
        if (c.id == fourCC ("LIST") && c.size >= 4)
            c.type = (uint32_t) in.readInt();
        out.push_back (c);
        // Chunks are padded to even sizes: a 5-byte body is followed by one pad byte.
        at = c.body + c.size + (c.size & 1);
    }
    return out;
}

std::vector<uint8_t> Riff::bytes (const Chunk& c, juce::int64 count)
{
    std::vector<uint8_t> out ((size_t) juce::jmin (count, c.size));
    in.setPosition (c.body);
    in.read (out.data(), (int) out.size());
    return out;
}

const Chunk* chunk (const std::vector<Chunk>& in, uint32_t id)
{
    // The result points into `in`, so it is valid while that vector lives unchanged.
    for (const auto& c : in)
        if (c.id == id)
            return &c;
    return nullptr;
}

const Chunk* list (const std::vector<Chunk>& in, uint32_t type)
{
    for (const auto& c : in)
        if (c.id == fourCC ("LIST") && c.type == type)
            return &c;
    return nullptr;
}

std::vector<Chunk> lists (const std::vector<Chunk>& in, std::initializer_list<uint32_t> types)
{
    std::vector<Chunk> out;
    for (const auto& c : in)
        if (c.id == fourCC ("LIST") && std::find (types.begin(), types.end(), c.type) != types.end())
            out.push_back (c);
    return out;
}

juce::String plural (juce::int64 n, const char* one, const char* many)
{
    return juce::String (n) + " " + (n == 1 ? one : many);
}

bool loopsFit (Riff& riff, const std::vector<Chunk>& in, const juce::String& where, juce::String& error)
{
    for (const auto& c : in)
        if (c.id == fourCC ("wsmp") && c.size >= 20)
        {
            const auto b = riff.bytes (c, 20);
            const auto header = (juce::int64) u32 (b, 0), loops = (juce::int64) u32 (b, 16);
            // A header beyond the chunk is refused first, which keeps the subtraction from going
            // negative. With 36 bytes and a 20-byte header, one 16-byte loop fits and a claim of
            // two fails.
            if (loops > 0 && (header > c.size || loops > (c.size - header) / 16))
            {
                error = "damaged: " + where + " claims " + plural (loops, "sample loop", "sample loops") + " in "
                        + juce::String (c.size) + " bytes";
                return false;
            }
        }
    return true;
}

} // namespace kit::import::dlschunks
