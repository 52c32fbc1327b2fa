/*
 * Builds a SoundFont in memory, from the innermost records outwards, and replaces the target file
 * with it. Sample data comes first, because the spans noted there become the start and end fields
 * of the sample headers. The presets are then walked once, filling the preset lists and instrument
 * lists side by side. A bag stores the current lengths of its generator and modulator lists, so it
 * has to be added before the zone's own entries. Each record list ends with a terminal record, and
 * the finished lists are nested as chunks whose sizes are written ahead of their bodies.
 */
#include "Sf2Writer.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sf2test
{
namespace
{
// Collects a chunk's body in little-endian order. The casts keep the low bits, so negative amounts
// survive as two's complement: -100 goes out as the bytes 9c ff.
struct Chunk
{
    juce::MemoryOutputStream data;

    void u8 (int v) { data.writeByte ((char) v); }
    void u16 (int v) { data.writeShort ((short) v); }
    void u32 (juce::uint32 v) { data.writeInt ((int) v); }
    void name (const juce::String& s)
    {
        // Names fill exactly 20 bytes: the zeroed buffer pads short ones, and long ones are cut to
        // leave a final zero.
        char buffer[20] = {};
        s.copyToUTF8 (buffer, 20);
        buffer[19] = 0;
        data.write (buffer, 20);
    }
};

void chunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body, bool padOdd)
{
    out.write (id, 4);
    // The stated size leaves out the pad byte, as RIFF defines it: a 7-byte body says 7 but takes
    // up 8.
    out.writeInt ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    if (body.getSize() % 2 != 0 && padOdd)
        out.writeByte (0);
}

/** The frames as 16-bit values, as the format holds them. */
std::vector<float> rounded (const std::vector<float>& frames)
{
    // The upper limit is 32767/32768 because 1.0 would round to 32768, one more than 16 bits can
    // hold.
    std::vector<float> out;
    for (const float f : frames)
        out.push_back ((float) std::lround (juce::jlimit (-1.0f, 32767.0f / 32768.0f, f) * 32768.0f) / 32768.0f);
    return out;
}

/** One sample as an Ogg Vorbis stream at the codec's best quality. */
juce::MemoryBlock oggStream (const Sample& s)
{
    juce::MemoryBlock stream;
    juce::OggVorbisAudioFormat ogg;
    const auto frames = rounded (s.frames);
    {
        // A created writer owns the memory stream. Leaving this scope destroys both, which
        // finishes the Ogg data before the block is returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (
            new juce::MemoryOutputStream (stream, false), s.rate, 1, 16, {}, ogg.getQualityOptions().size() - 1));
        const float* channels[] = { frames.data() };
        if (writer == nullptr || ! writer->writeFromFloatArrays (channels, 1, (int) frames.size()))
            return {};
    }
    return stream;
}

// Gives the body of a LIST chunk, its type followed by its subchunks; chunk() adds the id and size
// around it.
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

    // A range shares the 16-bit amount field, low end in the low byte: 36 to 60 is stored as the
    // bytes 24 3c.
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

    // Preset bags pass no modulators, so their modulator index stays 0, where the preset modulator
    // list has just its terminal record.
    void add (const Generators& generators, const Modulators& modulators = {})
    {
        chunk.u16 (generators.count);
        chunk.u16 (modulators.count);
        ++count;
    }
};

// A preset owns the bags from its firstBag up to the next record's, so even the last preset needs
// a record after it.
void presetHeader (Chunk& phdr, const juce::String& name, int program, int bank, int firstBag)
{
    phdr.name (name);
    phdr.u16 (program);
    phdr.u16 (bank);
    phdr.u16 (firstBag);
    phdr.u32 (0);
    phdr.u32 (0);
    phdr.u32 (0);
}
} // namespace

bool write (const juce::File& file, const std::vector<Sample>& samples, const std::vector<Preset>& presets,
            const Layout& layout)
{
    const auto put = [&layout] (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& data)
    { chunk (out, id, data, layout.padOddChunks); };

    // Sample data, each sample followed by 46 zero frames as the format asks; a SoundFont 3's
    // samples are streams whose byte offsets the headers give.
    Chunk smpl;
    // Start and end of each sample, in frames for a SoundFont 2 and in bytes for a SoundFont 3.
    // Two samples of 100 frames give 0 to 100 and 146 to 246.
    std::vector<std::pair<int, int>> spans;
    int position = 0;
    for (const auto& s : samples)
    {
        if (layout.oggSamples)
        {
            const auto stream = oggStream (s);
            if (stream.isEmpty())
                return false;
            smpl.data << stream;
            spans.push_back ({ position, position + (int) stream.getSize() });
            position += (int) stream.getSize();
            continue;
        }
        for (const float f : s.frames)
            smpl.u16 ((int) std::lround (juce::jlimit (-1.0f, 32767.0f / 32768.0f, f) * 32768.0f));
        for (int i = 0; i < 46; ++i)
            smpl.u16 (0);
        spans.push_back ({ position, position + (int) s.frames.size() });
        position += (int) s.frames.size() + 46;
    }

    // Unpadded, the sample chunk is made odd-sized (as some SoundFont 3 files have it) for its
    // missing pad byte to matter.
    if (layout.oggSamples && ! layout.padOddChunks && smpl.data.getDataSize() % 2 == 0)
        smpl.u8 (0);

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
        // The instrument link closes the preset zone. Index p is right because each preset adds
        // one instrument, in the same order.
        pgen.add (41, (int) p);

        inst.name (preset.name);
        inst.u16 (ibag.count);
        // An instrument's first bag without a sample link counts as its global zone, so it has to
        // come before the others.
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
            // The format wants the key range first in a zone and the velocity range right after
            // it.
            igen.addRange (43, z.loKey, z.hiKey);
            igen.addRange (44, z.loVel, z.hiVel);
            if (z.attenuationCb != 0)
                igen.add (48, z.attenuationCb);
            if (z.fineTune != 0)
                igen.add (52, z.fineTune);
            if (z.loop)
                igen.add (54, 1);
            // Key 0 is a valid root, so only a negative value means that the sample's own root
            // stands.
            if (z.rootKey >= 0)
                igen.add (58, z.rootKey);
            for (const auto& [oper, amount] : z.generators)
                igen.add (oper, amount);
            // The sample link has to end the zone, since readers ignore generators after it; the
            // zone's further generators therefore go in above.
            igen.add (53, z.sample);
        }
    }

    // The terminal records carry the end indices: with two presets, EOP names bag 2, which closes
    // the second preset's bags.
    presetHeader (phdr, "EOP", 0, 0, pbag.count);
    pbag.add (pgen);
    // Ten zero bytes make one modulator record, the same size as the five fields Modulators::add
    // writes.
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
        // A SoundFont 3's loop points count decoded frames from the sample's start.
        const int loopBase = layout.oggSamples ? 0 : spans[i].first;
        // A SoundFont 2 counts loop points from the start of the sample chunk: loopStart 10 in a
        // sample at 146 is written as 156.
        shdr.u32 ((juce::uint32) (loopBase + s.loopStart));
        shdr.u32 ((juce::uint32) (loopBase + s.loopEnd));
        shdr.u32 ((juce::uint32) s.rate);
        shdr.u8 (s.root);
        // The correction is a signed byte; the mask keeps its bits, so -5 is stored as fb.
        shdr.u8 (s.pitchCorrection & 0xff);
        shdr.u16 (s.link < 0 ? 0 : s.link);
        // The added bit marks the sample as compressed: a mono Vorbis sample gets type 0x11.
        shdr.u16 (s.type | (layout.oggSamples ? 0x10 : 0));
    }
    shdr.name ("EOS");
    // 20 bytes of name and these 26 make up the 46 bytes of a sample header.
    for (int i = 0; i < 26; ++i)
        shdr.u8 (0);

    juce::MemoryOutputStream info;
    {
        Chunk c;
        c.u16 (layout.oggSamples ? 3 : 2);
        c.u16 (1);
        put (info, "ifil", c.data.getMemoryBlock());
    }
    {
        // The count of 8 takes in the literal's terminating zero, as the 10 below does.
        juce::MemoryBlock b ("EMU8000", 8);
        put (info, "isng", b);
    }
    {
        juce::MemoryBlock b ("Test Font", 10);
        put (info, "INAM", b);
    }

    juce::MemoryOutputStream sdta;
    put (sdta, "smpl", smpl.data.getMemoryBlock());

    juce::MemoryOutputStream pdta;
    put (pdta, "phdr", phdr.data.getMemoryBlock());
    put (pdta, "pbag", pbag.chunk.data.getMemoryBlock());
    put (pdta, "pmod", pmod.data.getMemoryBlock());
    put (pdta, "pgen", pgen.chunk.data.getMemoryBlock());
    put (pdta, "inst", inst.data.getMemoryBlock());
    put (pdta, "ibag", ibag.chunk.data.getMemoryBlock());
    put (pdta, "imod", imod.chunk.data.getMemoryBlock());
    put (pdta, "igen", igen.chunk.data.getMemoryBlock());
    put (pdta, "shdr", shdr.data.getMemoryBlock());

    juce::MemoryOutputStream body;
    body.write ("sfbk", 4);
    put (body, "LIST", list ("INFO", info.getMemoryBlock()));
    put (body, "LIST", list ("sdta", sdta.getMemoryBlock()));
    put (body, "LIST", list ("pdta", pdta.getMemoryBlock()));

    juce::MemoryOutputStream riff;
    put (riff, "RIFF", body.getMemoryBlock());
    file.deleteFile();
    return file.replaceWithData (riff.getData(), riff.getDataSize());
}
} // namespace sf2test
