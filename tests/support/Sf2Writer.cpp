/*
 * Builds a SoundFont 2 file in memory and writes it out in one go. Sample data comes first, since
 * the sample headers need the positions it yields. The preset and instrument tables are then
 * filled side by side: headers store the index of their first bag, and bags store the index of
 * their first generator and modulator. Terminal records close the tables, and the finished chunks
 * are nested into three lists inside one RIFF chunk.
 */
#include "Sf2Writer.h"

namespace sf2test
{
namespace
{
struct Chunk
{
    juce::MemoryOutputStream data;

    // JUCE's stream writes shorts and ints in little-endian order, as RIFF needs.
    void u8 (int v) { data.writeByte ((char) v); }
    void u16 (int v) { data.writeShort ((short) v); }
    void u32 (juce::uint32 v) { data.writeInt ((int) v); }
    void name (const juce::String& s)
    {
        // Names fill exactly 20 bytes, padded with zeros. Longer ones are cut to leave room for
        // the final zero.
        char buffer[20] = {};
        s.copyToUTF8 (buffer, 20);
        buffer[19] = 0;
        data.write (buffer, 20);
    }
};

// The size field leaves out the padding byte: a body of 5 bytes is written with size 5 but takes
// 6.
void chunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body)
{
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    if (body.getSize() % 2 != 0)
        out.writeByte (0);
}

// Returns only the body of a list. The caller wraps it in a "LIST" chunk, which adds the size.
juce::MemoryBlock list (const char* type, const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    out.write (type, 4);
    out.write (body.getData(), body.getSize());
    return out.getMemoryBlock();
}

/** A generator list that counts its entries, as the bag records index into it. */
struct Generators
{
    Chunk chunk;
    int count = 0;

    void add (int oper, int amount)
    {
        chunk.u16 (oper);
        chunk.u16 (amount);
        ++count;
    }

    // Both bounds share the 16 bits of an amount, the low one in the first byte.
    void addRange (int oper, int lo, int hi)
    {
        chunk.u16 (oper);
        chunk.u8 (lo);
        chunk.u8 (hi);
        ++count;
    }
};

/** A modulator list that counts its entries, as the bag records index into it. */
struct Modulators
{
    Chunk chunk;
    int count = 0;

    void add (const Modulator& m)
    {
        chunk.u16 (m.source);
        chunk.u16 (m.destination);
        chunk.u16 (m.amount);
        chunk.u16 (m.amountSource);
        chunk.u16 (m.transform);
        ++count;
    }
};

/** A bag list: each bag starts at the generator and modulator lists' current ends. */
struct Bags
{
    Chunk chunk;
    int count = 0;

    void add (const Generators& generators, const Modulators& modulators = {})
    {
        // A bag records only where it starts and ends where the next one begins. It must therefore
        // be added before its own generators and modulators.
        chunk.u16 (generators.count);
        chunk.u16 (modulators.count);
        ++count;
    }
};

void presetHeader (Chunk& phdr, const juce::String& name, int program, int bank, int firstBag)
{
    phdr.name (name);
    phdr.u16 (program);
    phdr.u16 (bank);
    phdr.u16 (firstBag);
    // These zeros fill the record to its 38 bytes.
    phdr.u32 (0);
    phdr.u32 (0);
    phdr.u32 (0);
}
} // namespace

bool write (const juce::File& file, const std::vector<Sample>& samples, const std::vector<Preset>& presets)
{
    // Sample data, each sample followed by 46 zero frames as the format asks.
    Chunk smpl;
    std::vector<std::pair<int, int>> spans;
    int position = 0;
    for (const auto& s : samples)
    {
        // Full scale is capped just below 1, so 1.0 becomes 32767 instead of wrapping to -32768.
        for (const float f : s.frames)
            smpl.u16 ((int) std::lround (juce::jlimit (-1.0f, 32767.0f / 32768.0f, f) * 32768.0f));
        for (int i = 0; i < 46; ++i)
            smpl.u16 (0);
        spans.push_back ({ position, position + (int) s.frames.size() });
        // Positions include the padding: after a first sample of 100 frames the second starts at
        // 146.
        position += (int) s.frames.size() + 46;
    }

    Chunk phdr, pmod, inst, shdr;
    Bags pbag, ibag;
    Generators pgen, igen;
    Modulators imod;
    for (size_t p = 0; p < presets.size(); ++p)
    {
        const auto& preset = presets[p];
        presetHeader (phdr, preset.name, preset.program, preset.bank, pbag.count);

        pbag.add (pgen);
        if (preset.presetAttenuationCb != 0)
            pgen.add (48, preset.presetAttenuationCb);
        // The instrument index equals the preset index because each preset adds one instrument, in
        // the same order. This generator must end the zone.
        pgen.add (41, (int) p);

        inst.name (preset.name);
        inst.u16 (ibag.count);
        // A first zone without a sample generator is the global one, whose values act as defaults
        // for the zones after it.
        if (preset.globalAttenuationCb != 0)
        {
            ibag.add (igen, imod);
            igen.add (48, preset.globalAttenuationCb);
        }
        for (const auto& z : preset.zones)
        {
            ibag.add (igen, imod);
            for (const auto& m : z.modulators)
                imod.add (m);
            // The format fixes this order: key range first, velocity range next, and the sample
            // last, since generators after the sample are ignored.
            igen.addRange (43, z.loKey, z.hiKey);
            igen.addRange (44, z.loVel, z.hiVel);
            if (z.attenuationCb != 0)
                igen.add (48, z.attenuationCb);
            if (z.fineTune != 0)
                igen.add (52, z.fineTune);
            if (z.loop)
                igen.add (54, 1);
            if (z.rootKey >= 0)
                igen.add (58, z.rootKey);
            for (const auto& [oper, amount] : z.generators)
                igen.add (oper, amount);
            igen.add (53, z.sample);
        }
    }

    // The terminal records give the last real header and bag an end. Each bag is added before its
    // closing generator, as above.
    presetHeader (phdr, "EOP", 0, 0, pbag.count);
    pbag.add (pgen);
    // Presets here have no modulators, so this list is just one empty record of 10 bytes.
    for (int i = 0; i < 10; ++i)
        pmod.u8 (0);
    pgen.add (0, 0);
    inst.name ("EOI");
    inst.u16 (ibag.count);
    ibag.add (igen, imod);
    imod.add ({});
    igen.add (0, 0);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& s = samples[i];
        shdr.name (s.name);
        shdr.u32 ((juce::uint32) spans[i].first);
        shdr.u32 ((juce::uint32) spans[i].second);
        // Loop points are given relative to the sample but stored as positions in the whole pool.
        shdr.u32 ((juce::uint32) (spans[i].first + s.loopStart));
        shdr.u32 ((juce::uint32) (spans[i].first + s.loopEnd));
        shdr.u32 ((juce::uint32) s.rate);
        shdr.u8 (s.root);
        // Keeps the low byte of a negative correction: -5 is stored as 251, which reads back as a
        // signed -5.
        shdr.u8 (s.pitchCorrection & 0xff);
        shdr.u16 (s.link < 0 ? 0 : s.link);
        shdr.u16 (s.type);
    }
    shdr.name ("EOS");
    // With the 20-byte name this makes a full 46-byte record.
    for (int i = 0; i < 26; ++i)
        shdr.u8 (0);

    juce::MemoryOutputStream info;
    {
        Chunk c;
        c.u16 (2);
        c.u16 (1);
        chunk (info, "ifil", c.data.getMemoryBlock());
    }
    {
        // The length 8 takes in the literal's closing zero and keeps the chunk even.
        juce::MemoryBlock b ("EMU8000", 8);
        chunk (info, "isng", b);
    }
    {
        juce::MemoryBlock b ("Test Font", 10);
        chunk (info, "INAM", b);
    }

    juce::MemoryOutputStream sdta;
    chunk (sdta, "smpl", smpl.data.getMemoryBlock());

    juce::MemoryOutputStream pdta;
    chunk (pdta, "phdr", phdr.data.getMemoryBlock());
    chunk (pdta, "pbag", pbag.chunk.data.getMemoryBlock());
    chunk (pdta, "pmod", pmod.data.getMemoryBlock());
    chunk (pdta, "pgen", pgen.chunk.data.getMemoryBlock());
    chunk (pdta, "inst", inst.data.getMemoryBlock());
    chunk (pdta, "ibag", ibag.chunk.data.getMemoryBlock());
    chunk (pdta, "imod", imod.chunk.data.getMemoryBlock());
    chunk (pdta, "igen", igen.chunk.data.getMemoryBlock());
    chunk (pdta, "shdr", shdr.data.getMemoryBlock());

    juce::MemoryOutputStream body;
    body.write ("sfbk", 4);
    chunk (body, "LIST", list ("INFO", info.getMemoryBlock()));
    chunk (body, "LIST", list ("sdta", sdta.getMemoryBlock()));
    chunk (body, "LIST", list ("pdta", pdta.getMemoryBlock()));

    juce::MemoryOutputStream riff;
    chunk (riff, "RIFF", body.getMemoryBlock());
    file.deleteFile();
    return file.replaceWithData (riff.getData(), riff.getDataSize());
}
} // namespace sf2test
