/*
 * Checks the structure of a DLS or GigaSampler file for values that libgig would use unchecked,
 * such as counts it allocates by, sizes it divides by and indexes it follows. The check goes from
 * the wave pool table to the waves and then through each instrument's regions, because a DLS
 * region's wave link can only be judged once the table's entries and the waves are counted. One
 * walk serves both kinds of file; for GigaSampler the instruments and regions are passed to the
 * checks of GigCheck. The first fault found ends it, with the reason in error.
 */
#include "DlsCheck.h"

#include "GigCheck.h"

namespace kit::import
{
namespace
{
using namespace dlschunks;

/** Wave `index`: libgig divides by its frame size, (bits / 8) * channels, and reads its samples as
    whole bytes. A DLS wave is PCM or 32-bit IEEE float; other formats (ADPCM, the extensible
    header) are refused by name rather than read as silence. */
bool waveIsSound (Riff& riff, const Chunk& wave, int index, bool gigaSampler, juce::String& error)
{
    const auto where = "wave " + juce::String (index);
    const auto parts = riff.children (wave);
    const auto* format = chunk (parts, fourCC ("fmt "));
    if (format == nullptr)
    {
        error = "damaged: " + where + " has no format chunk (\"fmt \")";
        return false;
    }
    // The fields read below end at byte 16: the bits per sample are the two bytes at offset 14.
    if (format->size < 16)
    {
        error = "damaged: " + where + "'s format chunk holds " + juce::String (format->size) + " bytes, not 16";
        return false;
    }
    const auto b = riff.bytes (*format, 16);
    const auto tag = u16 (b, 0), channels = u16 (b, 2), blockAlign = u16 (b, 12), bits = u16 (b, 14);
    // Unsupported formats are tested first, so that an ADPCM wave with 4 bits per sample is called
    // unsupported and not damaged. The later tests keep libgig's divisor from being 0, which no
    // channels or fewer than 8 bits would make it (4 / 8 is 0 in whole numbers). Frames must match
    // exactly: stereo at 24 bits needs 6 bytes.
    if (! gigaSampler && tag != 1 && tag != 3)
        error = where + " is in wave format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                + (tag == 0xfffe ? " (extensible)" : "")
                + ", which the import does not read (it reads PCM and IEEE float)";
    else if (! gigaSampler && tag == 3 && bits != 32)
        error = where + " holds " + juce::String (bits)
                + "-bit floating-point samples, which the import does not read (it reads 32-bit ones)";
    else if (channels == 0)
        error = "damaged: " + where + " has 0 channels";
    else if (bits < 8 || bits > 32 || bits % 8 != 0)
        error = "damaged: " + where + " has " + plural (bits, "bit", "bits") + " per sample (expected 8, 16, 24 or 32)";
    else if (blockAlign != channels * bits / 8)
        error = "damaged: " + where + "'s frames are " + plural (blockAlign, "byte", "bytes") + ", not the "
                + juce::String (channels * bits / 8) + " of " + plural (channels, "channel", "channels") + " at "
                + juce::String (bits) + " bits";
    else if (chunk (parts, fourCC ("data")) == nullptr)
        error = "damaged: " + where + " has no data chunk";
    // The tests above report only through error, so it must be empty on entry: text left from
    // earlier would refuse a sound wave.
    return error.isEmpty() && loopsFit (riff, parts, where, error);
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
    // Stays at 0 entries when the table is absent or too short to read, and then any DLS region is
    // refused further down.
    if (const auto* pool = chunk (top, fourCC ("ptbl")))
    {
        const auto b = riff.bytes (*pool, 8);
        if (b.size() == 8)
        {
            const auto header = (juce::int64) u32 (b, 0);
            poolEntries = u32 (b, 4);
            // The header size is checked first, so the subtraction cannot go below zero. Dividing
            // the space by the 4 bytes of an entry avoids multiplying the claimed count: a chunk
            // of 108 bytes with a header of 8 has room for 25 entries, and a claim of 26 is
            // refused.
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
    // Waves are checked whether or not a region links them.
    for (size_t w = 0; w < waves.size(); ++w)
        if (! waveIsSound (riff, waves[w], (int) w, gigaSampler, error))
            return false;

    // Used only for GigaSampler regions. Without a version chunk it stays 5; with one, the 16-bit
    // value at offset 2 decides: 2 gives 5, 3 gives 8.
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
    // A file without an instrument list passes with nothing to check here.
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
            // Loops are checked for both kinds of file, before the two part ways.
            if (! loopsFit (riff, parts, where, error))
                return false;
            if (gigaSampler)
            {
                if (! gigRegionIsSound (riff, parts, dimensionBits, where, error))
                    return false;
                // The wave link test below is for DLS regions only.
                continue;
            }
            // libgig looks a DLS region's wave up in the table without checking the index.
            const auto* link = chunk (parts, fourCC ("wlnk"));
            // The wave index is the four bytes at offset 8, so 12 bytes are needed to read it.
            const auto b = link != nullptr ? riff.bytes (*link, 12) : std::vector<uint8_t>();
            if (link != nullptr && b.size() < 12)
                continue; // libgig refuses it itself
            // A region without a link counts as linking wave 0, so it is still refused when the
            // table or the wave list is empty. Widening to 64 bits keeps an index of 0xffffffff
            // large instead of turning it into -1.
            const auto index = link != nullptr ? (juce::int64) u32 (b, 8) : 0;
            // The index must fit both the table and the waves present: with 10 entries and 8
            // waves, index 9 passes the first test and fails the second, and the message names the
            // 8 waves.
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
