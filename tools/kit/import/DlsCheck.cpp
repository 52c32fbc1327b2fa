#include "DlsCheck.h"

#include <vector>

namespace kit::import
{
namespace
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

/** Reads chunk headers and small bodies on demand: riffStructureIsSound has already seen that
    every chunk fits inside its parent. */
class Riff
{
public:
    explicit Riff (juce::InputStream& stream) : in (stream) {}

    std::vector<Chunk> children (const Chunk& list)
    {
        std::vector<Chunk> out;
        const auto end = list.body + list.size;
        for (auto at = list.body + 4; at + 8 <= end;)
        {
            in.setPosition (at);
            Chunk c;
            c.id = (uint32_t) in.readInt();
            c.size = (juce::int64) (uint32_t) in.readInt();
            c.body = at + 8;
            if (c.body + c.size > end)
                break;
            if (c.id == fourCC ("LIST") && c.size >= 4)
                c.type = (uint32_t) in.readInt();
            out.push_back (c);
            at = c.body + c.size + (c.size & 1);
        }
        return out;
    }

    /** The first `count` bytes of the chunk's body (fewer if it is shorter). */
    std::vector<uint8_t> bytes (const Chunk& c, juce::int64 count)
    {
        std::vector<uint8_t> out ((size_t) juce::jmin (count, c.size));
        in.setPosition (c.body);
        in.read (out.data(), (int) out.size());
        return out;
    }

private:
    juce::InputStream& in;
};

uint32_t u16 (const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8;
}
uint32_t u32 (const std::vector<uint8_t>& b, size_t at)
{
    return u16 (b, at) | u16 (b, at + 2) << 16;
}

const Chunk* chunk (const std::vector<Chunk>& in, uint32_t id)
{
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

/** libgig allocates a "wsmp" chunk's loops by the count it claims and reads them one by one. */
bool loopsFit (Riff& riff, const std::vector<Chunk>& in, const juce::String& where, juce::String& error)
{
    for (const auto& c : in)
        if (c.id == fourCC ("wsmp") && c.size >= 20)
        {
            const auto b = riff.bytes (c, 20);
            const auto header = (juce::int64) u32 (b, 0), loops = (juce::int64) u32 (b, 16);
            if (loops > 0 && (header > c.size || loops > (c.size - header) / 16))
            {
                error = "damaged: " + where + " claims " + plural (loops, "sample loop", "sample loops") + " in "
                        + juce::String (c.size) + " bytes";
                return false;
            }
        }
    return true;
}

/** Wave `index`: libgig divides by its frame size, (bits / 8) * channels, and reads its samples as
    whole bytes. */
bool waveIsSound (Riff& riff, const Chunk& wave, int index, juce::String& error)
{
    const auto where = "wave " + juce::String (index);
    const auto parts = riff.children (wave);
    const auto* format = chunk (parts, fourCC ("fmt "));
    if (format == nullptr)
    {
        error = "damaged: " + where + " has no format chunk (\"fmt \")";
        return false;
    }
    if (format->size < 16)
    {
        error = "damaged: " + where + "'s format chunk holds " + juce::String (format->size) + " bytes, not 16";
        return false;
    }
    const auto b = riff.bytes (*format, 16);
    const auto channels = u16 (b, 2), blockAlign = u16 (b, 12), bits = u16 (b, 14);
    if (channels == 0)
        error = "damaged: " + where + " has 0 channels";
    else if (bits < 8 || bits > 32 || bits % 8 != 0)
        error = "damaged: " + where + " has " + plural (bits, "bit", "bits") + " per sample (expected 8, 16, 24 or 32)";
    else if (blockAlign != channels * bits / 8)
        error = "damaged: " + where + "'s frames are " + plural (blockAlign, "byte", "bytes") + ", not the "
                + juce::String (channels * bits / 8) + " of " + plural (channels, "channel", "channels") + " at "
                + juce::String (bits) + " bits";
    else if (chunk (parts, fourCC ("data")) == nullptr)
        error = "damaged: " + where + " has no data chunk";
    return error.isEmpty() && loopsFit (riff, parts, where, error);
}

/** A GigaSampler region: libgig keeps up to 256 dimension regions in a fixed array, looks them up
    by bits packed from each dimension's zone, and fills a 128-entry velocity table up to each
    dimension region's velocity limit. */
bool gigRegionIsSound (Riff& riff, const std::vector<Chunk>& parts, int dimensionBits, const juce::String& where,
                       juce::String& error)
{
    std::vector<std::vector<Chunk>> dimensionRegions;
    if (const auto* programs = list (parts, fourCC ("3prg")))
        for (const auto& l : lists (riff.children (*programs), { fourCC ("3ewl") }))
        {
            if (dimensionRegions.size() == 256)
            {
                error = "damaged: " + where + " has more than 256 dimension regions";
                return false;
            }
            dimensionRegions.push_back (riff.children (l));
            if (! loopsFit (riff, dimensionRegions.back(),
                            "dimension region " + juce::String (dimensionRegions.size() - 1) + " of " + where, error))
                return false;
        }

    const auto* links = chunk (parts, fourCC ("3lnk"));
    if (links == nullptr)
        return true;
    const auto b = riff.bytes (*links, 4 + 8 * dimensionBits);
    if ((int) b.size() < 4 + 8 * dimensionBits)
        return true; // libgig refuses it itself

    if (u32 (b, 0) > 256)
    {
        error = "damaged: " + where + " claims " + juce::String (u32 (b, 0)) + " dimension regions (at most 256)";
        return false;
    }
    int bitsUsed = 0, velocity = -1;
    uint32_t lastUsed = 0;
    bool gap = false, any = false;
    for (int d = 0; d < dimensionBits; ++d)
    {
        const auto type = b[(size_t) (4 + 8 * d)], bits = b[(size_t) (5 + 8 * d)], zones = b[(size_t) (8 + 8 * d)];
        const auto dimension = "dimension " + juce::String (d) + " of " + where;
        if (type == 0)
        {
            gap = true;
            continue;
        }
        if (gap)
            error = "damaged: " + dimension + " follows an empty one";
        else if (bitsUsed + bits > 8)
            error = "damaged: " + where + "'s dimensions take more than 8 bits";
        else if (zones > 1 << bits)
            error = "damaged: " + dimension + " has " + juce::String (zones) + " zones in "
                    + plural (bits, "bit", "bits");
        if (error.isNotEmpty())
            return false;
        lastUsed += (uint32_t) ((zones == 0 ? 1 << bits : zones) - 1) << bitsUsed;
        bitsUsed += bits;
        any = true;
        if (type == 0x82 && velocity < 0)
            velocity = d;
    }
    if (any && lastUsed >= dimensionRegions.size())
    {
        error = "damaged: " + where + "'s dimensions reach dimension region " + juce::String (lastUsed)
                + ", but it has " + juce::String (dimensionRegions.size());
        return false;
    }

    if (velocity >= 0)
        for (size_t i = 0; i < dimensionRegions.size(); ++i)
            if (const auto* settings = chunk (dimensionRegions[i], fourCC ("3ewa")))
            {
                const auto s = riff.bytes (*settings, 148);
                const int limit = juce::jmax (s.size() > 124 ? (int) s[124] : 0,
                                              s.size() >= 148 ? (int) s[(size_t) (140 + velocity)] : 0);
                if (limit > 127)
                {
                    error = "damaged: dimension region " + juce::String (i) + " of " + where + " reaches velocity "
                            + juce::String (limit) + " (at most 127)";
                    return false;
                }
            }
    return true;
}
/** A GigaSampler instrument's MIDI rule and script slots: libgig reads a controller trigger
    rule's triggers into a fixed array of 32, and steps through the script slots by their claimed
    size less 8 (a smaller size steps back, and the slots repeat until memory runs out). */
bool gigInstrumentIsSound (Riff& riff, const std::vector<Chunk>& parts, const juce::String& where, juce::String& error)
{
    if (const auto* articulation = list (parts, fourCC ("lart")))
    {
        const auto settings = riff.children (*articulation);
        if (const auto* global = chunk (settings, fourCC ("3ewg")); global != nullptr && global->size > 36)
        {
            const auto b = riff.bytes (*global, 37);
            if (b[32] == 4 && b[33] == 16 && b[36] > 32)
            {
                error = "damaged: " + where + "'s MIDI rule claims " + juce::String (b[36])
                        + " controller triggers (at most 32)";
                return false;
            }
        }
    }
    if (const auto* scripts = list (parts, fourCC ("3LS ")))
    {
        const auto slots = riff.children (*scripts);
        if (const auto* table = chunk (slots, fourCC ("SCSL")); table != nullptr && table->size >= 12)
        {
            const auto b = riff.bytes (*table, 12);
            if ((int32_t) u32 (b, 4) > 0 && u32 (b, 8) < 8)
            {
                error = "damaged: " + where + "'s script slots are " + plural (u32 (b, 8), "byte", "bytes")
                        + " each (at least 8)";
                return false;
            }
        }
    }
    return true;
}
} // namespace

bool dlsContentIsSound (const juce::File& file, bool gigaSampler, juce::String& error)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "cannot open the file";
        return false;
    }
    Riff riff (in);
    Chunk root;
    root.id = fourCC ("RIFF");
    root.body = 8;
    root.size = juce::jmin (in.getTotalLength() - 8, (juce::int64) (uint32_t) in.readInt());
    const auto top = riff.children (root);

    // The wave pool table: libgig allocates it by the count it claims.
    juce::int64 poolEntries = 0;
    if (const auto* pool = chunk (top, fourCC ("ptbl")))
    {
        const auto b = riff.bytes (*pool, 8);
        if (b.size() == 8)
        {
            const auto header = (juce::int64) u32 (b, 0);
            poolEntries = u32 (b, 4);
            if (header < 8 || header > pool->size || poolEntries > (pool->size - header) / 4)
            {
                error = "damaged: the wave pool table claims " + plural (poolEntries, "entry", "entries") + " in "
                        + juce::String (pool->size) + " bytes";
                return false;
            }
        }
    }

    const auto* wavePool = list (top, fourCC ("wvpl"));
    if (wavePool == nullptr)
        wavePool = list (top, fourCC ("dwpl")); // a variant libgig reads too
    const auto waves = wavePool != nullptr ? lists (riff.children (*wavePool), { fourCC ("wave") })
                                           : std::vector<Chunk>();
    for (size_t w = 0; w < waves.size(); ++w)
        if (! waveIsSound (riff, waves[w], (int) w, error))
            return false;

    int dimensionBits = 5;
    if (const auto* version = chunk (top, fourCC ("vers")); gigaSampler && version != nullptr)
    {
        const auto b = riff.bytes (*version, 4);
        if (b.size() < 4)
        {
            error = "damaged: the version chunk holds " + plural ((juce::int64) b.size(), "byte", "bytes");
            return false;
        }
        dimensionBits = u16 (b, 2) > 2 ? 8 : 5;
    }

    const auto* instruments = list (top, fourCC ("lins"));
    const auto each = instruments != nullptr ? lists (riff.children (*instruments), { fourCC ("ins ") })
                                             : std::vector<Chunk>();
    for (size_t i = 0; i < each.size(); ++i)
    {
        const auto instrument = riff.children (each[i]);
        if (gigaSampler && ! gigInstrumentIsSound (riff, instrument, "instrument " + juce::String (i), error))
            return false;
        const auto* regionList = list (instrument, fourCC ("lrgn"));
        if (regionList == nullptr)
            continue;
        const auto regions = lists (riff.children (*regionList), { fourCC ("rgn "), fourCC ("rgn2") });
        for (size_t r = 0; r < regions.size(); ++r)
        {
            const auto where = "region " + juce::String (r) + " of instrument " + juce::String (i);
            const auto parts = riff.children (regions[r]);
            if (! loopsFit (riff, parts, where, error))
                return false;
            if (gigaSampler)
            {
                if (! gigRegionIsSound (riff, parts, dimensionBits, where, error))
                    return false;
                continue;
            }
            // libgig looks a DLS region's wave up in the table without checking the index.
            const auto* link = chunk (parts, fourCC ("wlnk"));
            const auto b = link != nullptr ? riff.bytes (*link, 12) : std::vector<uint8_t>();
            if (link != nullptr && b.size() < 12)
                continue; // libgig refuses it itself
            const auto index = link != nullptr ? (juce::int64) u32 (b, 8) : 0;
            if (index >= poolEntries || index >= (juce::int64) waves.size())
            {
                error = "damaged: " + where + " links wave " + juce::String (index) + ", but the file has "
                        + (index >= poolEntries
                               ? plural (poolEntries, "wave pool table entry", "wave pool table entries")
                               : plural ((juce::int64) waves.size(), "wave", "waves"));
                return false;
            }
        }
    }
    return true;
}
} // namespace kit::import
