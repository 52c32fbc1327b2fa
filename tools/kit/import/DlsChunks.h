#pragma once

#include <cstdint>
#include <initializer_list>
#include <juce_core/juce_core.h>
#include <vector>

/** Reading the chunks of a DLS or GigaSampler file for the checks of DlsCheck and GigCheck, once
    riffStructureIsSound has seen that every chunk fits inside its parent. */
namespace kit::import::dlschunks
{
constexpr uint32_t fourCC (const char (&id)[5])
{
    return (uint32_t) (uint8_t) id[0] | (uint32_t) (uint8_t) id[1] << 8 | (uint32_t) (uint8_t) id[2] << 16
           | (uint32_t) (uint8_t) id[3] << 24;
}

/** A chunk's header; a list's children start 4 bytes into its body, after its type. */
struct Chunk
{
    uint32_t id = 0, type = 0;
    juce::int64 body = 0, size = 0;
};

/** Reads chunk headers and small bodies on demand. */
class Riff
{
public:
    explicit Riff (juce::InputStream& stream) : in (stream) {}

    std::vector<Chunk> children (const Chunk& list);

    /** The first `count` bytes of the chunk's body (fewer if it is shorter). */
    std::vector<uint8_t> bytes (const Chunk& c, juce::int64 count);

private:
    juce::InputStream& in;
};

inline uint32_t u16 (const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8;
}
inline uint32_t u32 (const std::vector<uint8_t>& b, size_t at)
{
    return u16 (b, at) | u16 (b, at + 2) << 16;
}

/** The first chunk `id` / LIST of `type` among `in` (as libgig takes the first), or null. */
const Chunk* chunk (const std::vector<Chunk>& in, uint32_t id);
const Chunk* list (const std::vector<Chunk>& in, uint32_t type);
std::vector<Chunk> lists (const std::vector<Chunk>& in, std::initializer_list<uint32_t> types);

juce::String plural (juce::int64 n, const char* one, const char* many);

/** libgig allocates a "wsmp" chunk's loops by the count it claims and reads them one by one. */
bool loopsFit (Riff& riff, const std::vector<Chunk>& in, const juce::String& where, juce::String& error);
} // namespace kit::import::dlschunks
