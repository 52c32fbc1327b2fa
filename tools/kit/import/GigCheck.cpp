/*
 * Compares the counts and indices a GigaSampler file claims with the limits of the reader that
 * will use them, one region or one instrument at a time. Callers pass the already read child
 * chunks in `parts`; deeper lists are read through `riff` as needed. The first damage found sets
 * `error` and returns false, while an absent or too short chunk counts as sound. `error` must be
 * empty on entry to the region check, which also uses it to notice a failure.
 */
#include "GigCheck.h"

namespace kit::import::dlschunks
{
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
            // Tested before adding, so 256 dimension regions pass and the next one fails.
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
    // A 4-byte count, then 8 bytes for each dimension: type at offset 0, bits at 1 and zones at 4
    // of its entry.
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
            // An empty entry is fine at the end, but a used one after it fails below.
            gap = true;
            continue;
        }
        // The order matters: the bit total is limited to 8 before `bits` is used as a shift, so a
        // byte such as 200 never reaches 1 << bits.
        if (gap)
            error = "damaged: " + dimension + " follows an empty one";
        else if (bitsUsed + bits > 8)
            error = "damaged: " + where + "'s dimensions take more than 8 bits";
        else if (zones > 1 << bits)
            error = "damaged: " + dimension + " has " + juce::String (zones) + " zones in "
                    + plural (bits, "bit", "bits");
        if (error.isNotEmpty())
            return false;
        // Adds this dimension's highest zone at its place in the packed index; 0 zones counts as
        // all that its bits allow. A 1-bit dimension with 2 zones gives 1, then a 2-bit one with 3
        // zones adds 2 << 1, so the highest index is 5 and six dimension regions are needed.
        lastUsed += (uint32_t) ((zones == 0 ? 1 << bits : zones) - 1) << bitsUsed;
        bitsUsed += bits;
        any = true;
        if (type == 0x82 && velocity < 0)
            velocity = d;
    }
    // Without `any`, a region with no used dimension and no dimension regions would fail, as 0 >=
    // 0.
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
                // The limit may be in byte 124 or in the velocity dimension's own byte from 140
                // on, so the larger of the two is tested. Eight such bytes fit in the 148 read, so
                // `velocity` must stay below 8.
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
        // More than 36 bytes are required because byte 36, the trigger count, is read below.
        if (const auto* global = chunk (settings, fourCC ("3ewg")); global != nullptr && global->size > 36)
        {
            const auto b = riff.bytes (*global, 37);
            // Byte 36 is taken as a trigger count just when the two bytes before it name this kind
            // of rule.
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
            // The slot count is read as signed, so with zero or a negative count there is nothing
            // to step through and any slot size passes.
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
} // namespace kit::import::dlschunks
