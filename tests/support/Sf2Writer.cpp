#include "Sf2Writer.h"

namespace sf2test
{
namespace
{
struct Chunk
{
    juce::MemoryOutputStream data;

    void u8 (int v) { data.writeByte ((char) v); }
    void u16 (int v) { data.writeShort ((short) v); }
    void u32 (juce::uint32 v) { data.writeInt ((int) v); }
    void name (const juce::String& s)
    {
        char buffer[20] = {};
        s.copyToUTF8 (buffer, 20);
        buffer[19] = 0;
        data.write (buffer, 20);
    }
};

void chunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body)
{
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    if (body.getSize() % 2 != 0)
        out.writeByte (0);
}

juce::MemoryBlock list (const char* type, const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    out.write (type, 4);
    out.write (body.getData(), body.getSize());
    return out.getMemoryBlock();
}

void gen (Chunk& c, int oper, int amount)
{
    c.u16 (oper);
    c.u16 (amount);
}
void range (Chunk& c, int oper, int lo, int hi)
{
    c.u16 (oper);
    c.u8 (lo);
    c.u8 (hi);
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
        for (const float f : s.frames)
            smpl.u16 ((int) std::lround (juce::jlimit (-1.0f, 32767.0f / 32768.0f, f) * 32768.0f));
        for (int i = 0; i < 46; ++i)
            smpl.u16 (0);
        spans.push_back ({ position, position + (int) s.frames.size() });
        position += (int) s.frames.size() + 46;
    }

    Chunk phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    int pbagCount = 0, pgenCount = 0, ibagCount = 0, igenCount = 0;
    for (size_t p = 0; p < presets.size(); ++p)
    {
        const auto& preset = presets[p];
        phdr.name (preset.name);
        phdr.u16 (preset.program);
        phdr.u16 (preset.bank);
        phdr.u16 (pbagCount);
        phdr.u32 (0);
        phdr.u32 (0);
        phdr.u32 (0);

        pbag.u16 (pgenCount);
        pbag.u16 (0);
        ++pbagCount;
        if (preset.presetAttenuationCb != 0)
        {
            gen (pgen, 48, preset.presetAttenuationCb);
            ++pgenCount;
        }
        gen (pgen, 41, (int) p);
        ++pgenCount;

        inst.name (preset.name);
        inst.u16 (ibagCount);
        if (preset.globalAttenuationCb != 0)
        {
            ibag.u16 (igenCount);
            ibag.u16 (0);
            ++ibagCount;
            gen (igen, 48, preset.globalAttenuationCb);
            ++igenCount;
        }
        for (const auto& z : preset.zones)
        {
            ibag.u16 (igenCount);
            ibag.u16 (0);
            ++ibagCount;
            range (igen, 43, z.loKey, z.hiKey);
            ++igenCount;
            range (igen, 44, z.loVel, z.hiVel);
            ++igenCount;
            if (z.attenuationCb != 0)
            {
                gen (igen, 48, z.attenuationCb);
                ++igenCount;
            }
            if (z.fineTune != 0)
            {
                gen (igen, 52, z.fineTune);
                ++igenCount;
            }
            if (z.loop)
            {
                gen (igen, 54, 1);
                ++igenCount;
            }
            gen (igen, 53, z.sample);
            ++igenCount;
        }
    }

    phdr.name ("EOP");
    phdr.u16 (0);
    phdr.u16 (0);
    phdr.u16 (pbagCount);
    phdr.u32 (0);
    phdr.u32 (0);
    phdr.u32 (0);
    pbag.u16 (pgenCount);
    pbag.u16 (0);
    for (int i = 0; i < 10; ++i)
        pmod.u8 (0);
    gen (pgen, 0, 0);
    inst.name ("EOI");
    inst.u16 (ibagCount);
    ibag.u16 (igenCount);
    ibag.u16 (0);
    for (int i = 0; i < 10; ++i)
        imod.u8 (0);
    gen (igen, 0, 0);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& s = samples[i];
        shdr.name (s.name);
        shdr.u32 ((juce::uint32) spans[i].first);
        shdr.u32 ((juce::uint32) spans[i].second);
        shdr.u32 ((juce::uint32) (spans[i].first + s.loopStart));
        shdr.u32 ((juce::uint32) (spans[i].first + s.loopEnd));
        shdr.u32 ((juce::uint32) s.rate);
        shdr.u8 (s.root);
        shdr.u8 (s.pitchCorrection & 0xff);
        shdr.u16 (s.link < 0 ? 0 : s.link);
        shdr.u16 (s.type);
    }
    shdr.name ("EOS");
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
    chunk (pdta, "pbag", pbag.data.getMemoryBlock());
    chunk (pdta, "pmod", pmod.data.getMemoryBlock());
    chunk (pdta, "pgen", pgen.data.getMemoryBlock());
    chunk (pdta, "inst", inst.data.getMemoryBlock());
    chunk (pdta, "ibag", ibag.data.getMemoryBlock());
    chunk (pdta, "imod", imod.data.getMemoryBlock());
    chunk (pdta, "igen", igen.data.getMemoryBlock());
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
