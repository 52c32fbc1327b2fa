/*
 * Builds small DLS and GigaSampler files through libgig's object model, and alters finished files
 * to make the variants libgig would not write itself. A writer creates and sizes its samples,
 * links regions to them, saves the file to lay it out, and only then fills in the sample data. The
 * stored-format and compressed writers first make a one-sample file this way, then reopen it as a
 * plain RIFF tree and replace its chunks. Other helpers edit a finished file, either on disk or as
 * bytes in memory.
 */
#include "DlsWriter.h"

#include <algorithm>
#include <cstring>
#include <gig.h>

namespace dlstest
{
namespace
{
template <typename SampleType>
void setFormat (SampleType* s, const Wave& wave)
{
    // A frame is one channel of 16 bits, hence 2 bytes. Resize counts frames, not bytes, and must
    // come before the file is saved, because saving is what reserves the room that Write fills
    // later.
    s->Channels = 1;
    s->BitDepth = 16;
    s->FrameSize = 2;
    s->SamplesPerSecond = 44100;
    s->Resize (wave.size());
}

/** libgig writes the sample data only after the file is saved. */
template <typename SampleType>
void writeWaves (const std::vector<SampleType*>& samples, const std::vector<Wave>& waves)
{
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Copied because Write takes a non-const buffer. Samples and waves are paired by index, so
        // there must be at least as many waves as samples.
        auto data = waves[i];
        samples[i]->Write (data.data(), data.size());
    }
}
/** Body offset and size of the `nth` chunk or LIST `id` in [begin, end), counting from `nth`. */
/** A region over the keys with one two-way dimension: zone z plays wave firstWave + z. */
gig::Region* addSplitRegion (gig::Instrument& instrument, uint16_t lowKey, uint16_t highKey, gig::dimension_def_t split,
                             const std::vector<gig::Sample*>& samples, size_t firstWave, uint8_t unityNote)
{
    auto* region = instrument.AddRegion();
    region->SetKeyRange (lowKey, highKey);
    // Adding the dimension is what creates the second dimension region; before it, the loop's
    // index 1 would have nothing to point at.
    region->AddDimension (&split);
    for (int z = 0; z < 2; ++z)
    {
        region->pDimensionRegions[z]->pSample = samples[firstWave + (size_t) z];
        region->pDimensionRegions[z]->UnityNote = unityNote;
    }
    return region;
}

// Walks the chunks depth first and enters each list that is not itself the match. The counter is
// passed by reference so that matches inside nested lists count towards the same total: with nth =
// 1 the first match lowers it to 0 and the second is returned.
bool find (const uint8_t* b, size_t begin, size_t end, const char* id, int& nth, size_t& body, size_t& size)
{
    for (size_t at = begin; at + 8 <= end;)
    {
        // Chunk lengths are little-endian. The top byte is widened before the shift, since
        // shifting it by 24 as an int could reach the sign bit.
        const size_t length = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | (size_t) b[at + 7] << 24;
        // A list needs at least the 4 bytes of its type; the length test also keeps length - 4
        // below from wrapping round.
        const bool isList = (std::memcmp (b + at, "LIST", 4) == 0 || std::memcmp (b + at, "RIFF", 4) == 0)
                            && length >= 4;
        const auto* name = isList ? b + at + 8 : b + at;
        if (std::memcmp (name, id, 4) == 0 && nth-- == 0)
        {
            body = at + (isList ? 12 : 8);
            size = isList ? length - 4 : length;
            return true;
        }
        // The children start after the 12 bytes of name, length and type. The end is clamped so
        // that a list claiming more than its parent holds is not walked past the parent's end.
        if (isList && find (b, at + 12, std::min (end, at + 8 + length), id, nth, body, size))
            return true;
        // RIFF pads chunks to an even size and leaves the pad byte out of the length: a length of
        // 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + length + (length & 1);
    }
    return false;
}
} // namespace

bool patch (juce::MemoryBlock& riff, const char* id, size_t offset, int width, uint32_t value, int nth)
{
    auto* b = static_cast<uint8_t*> (riff.getData());
    size_t body = 0, size = 0;
    // The whole field must lie inside the chunk's stated size: 4 bytes at offset 2 of a 4-byte
    // body are refused and nothing is changed.
    if (! find (b, 0, riff.getSize(), id, nth, body, size) || offset + (size_t) width > size)
        return false;
    for (int i = 0; i < width; ++i)
        b[body + offset + (size_t) i] = (uint8_t) (value >> (8 * i));
    return true;
}

bool rename (juce::MemoryBlock& riff, const char* id, const char* to)
{
    auto* b = static_cast<uint8_t*> (riff.getData());
    size_t body = 0, size = 0;
    int nth = 0;
    // A plain chunk's name sits 8 bytes before its body. For a list matched by its type those
    // bytes start with the length instead, so the comparison turns it down.
    if (! find (b, 0, riff.getSize(), id, nth, body, size) || std::memcmp (b + body - 8, id, 4) != 0)
        return false;
    std::memcpy (b + body - 8, to, 4);
    return true;
}

void cutCompressedWave (const juce::File& gig, uint8_t mode)
{
    RIFF::File riff (gig.getFullPathName().toStdString());
    auto* wave = riff.GetSubList (LIST_TYPE_WVPL)->GetFirstSubList();
    // This chunk is what marks the wave as compressed for libgig.
    std::memset (wave->AddSubChunk (CHUNK_ID_EWAV, 4)->LoadChunkData(), 0, 4);
    auto* data = wave->GetSubChunk (CHUNK_ID_DATA);
    // Resized before loading, so that the loaded buffer has the new size; Save then writes back
    // what was put into the buffer.
    data->Resize (2);
    auto* frame = static_cast<uint8_t*> (data->LoadChunkData());
    frame[0] = mode;
    frame[1] = 0;
    riff.Save();
}

void addScriptSlots (const juce::File& gig, uint32_t slotBytes)
{
    RIFF::File riff (gig.getFullPathName().toStdString());
    auto* scripts = riff.GetSubList (LIST_TYPE_LINS)->GetFirstSubList()->AddSubList (LIST_TYPE_3LS);
    const uint32_t header[] = { 12, 0x7fffffff, slotBytes }; // header size, slots, slot size
    // The chunk is sized for the 12-byte header and 8 bytes more, however many slots the header
    // claims.
    std::memcpy (scripts->AddSubChunk (CHUNK_ID_SCSL, 12 + 8)->LoadChunkData(), header, sizeof (header));
    riff.Save();
}

Wave distinctWave (int index, double amplitude)
{
    constexpr double rate = 44100.0;
    // The cast applies before the division: 44100 / 2 = 22050 samples.
    Wave out ((size_t) rate / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (int16_t) (amplitude * 32767.0
                            * std::sin (0.9 * index
                                        + juce::MathConstants<double>::twoPi * 150.0 * (1.0 + 0.21 * index) * (double) i
                                              / rate));
    return out;
}

bool writeDls (const juce::File& path, const std::vector<Wave>& waves)
{
    // Refused before any file is touched; waves beyond the third are ignored.
    if (waves.size() < 3)
        return false;
    DLS::File file;
    std::vector<DLS::Sample*> samples;
    for (size_t i = 0; i < 3; ++i)
    {
        samples.push_back (file.AddSample());
        setFormat (samples.back(), waves[i]);
    }

    auto* instrument = file.AddInstrument();
    instrument->pInfo->Name = "Spinet";
    // Each row is low key, high key, low velocity, high velocity and root key. The last two rows
    // share their keys and meet without overlap between velocities 90 and 91.
    const int ranges[][5] = { { 36, 59, 0, 127, 48 }, { 60, 84, 0, 90, 72 }, { 60, 84, 91, 127, 72 } };
    for (size_t i = 0; i < 3; ++i)
    {
        auto* region = instrument->AddRegion();
        region->SetKeyRange ((uint16_t) ranges[i][0], (uint16_t) ranges[i][1]);
        region->VelocityRange.low = (uint16_t) ranges[i][2];
        region->VelocityRange.high = (uint16_t) ranges[i][3];
        region->UnityNote = (uint8_t) ranges[i][4];
        region->SetSample (samples[i]);
    }

    file.Save (path.getFullPathName().toStdString());
    writeWaves (samples, waves);
    return true;
}

bool writeOneToneDls (const juce::File& path, const Wave& wave)
{
    DLS::File file;
    auto* sample = file.AddSample();
    setFormat (sample, wave);
    auto* region = file.AddInstrument()->AddRegion();
    region->SetKeyRange (0, 127);
    region->UnityNote = 60;
    region->SetSample (sample);
    file.Save (path.getFullPathName().toStdString());
    writeWaves<DLS::Sample> ({ sample }, { wave });
    return true;
}

bool writeOneToneDls (const juce::File& path, const StoredWave& wave)
{
    // The one-sample wave is a placeholder that gets the file laid out; its format and data are
    // replaced below.
    if (! writeOneToneDls (path, Wave (1)))
        return false;
    RIFF::File riff (path.getFullPathName().toStdString());
    auto* list = riff.GetSubList (LIST_TYPE_WVPL)->GetFirstSubList();
    auto* format = static_cast<uint8_t*> (list->GetSubChunk (CHUNK_ID_FMT)->LoadChunkData());
    // Bytes per frame across all channels: 2 channels of 24 bits give 6, and so 44100 * 6 = 264600
    // bytes per second.
    const uint32_t rate = 44100, blockAlign = (uint32_t) wave.channels * wave.bits / 8;
    // Each row is a field's offset in the format chunk, its width in bytes and its value, written
    // low byte first.
    const uint32_t fields[][3] = { { 0, 2, wave.formatTag },    { 2, 2, wave.channels }, { 4, 4, rate },
                                   { 8, 4, rate * blockAlign }, { 12, 2, blockAlign },   { 14, 2, wave.bits } };
    for (const auto& [offset, width, value] : fields)
        for (uint32_t i = 0; i < width; ++i)
            format[offset + i] = (uint8_t) (value >> (8 * i));
    auto* data = list->GetSubChunk (CHUNK_ID_DATA);
    data->Resize (wave.frames.getSize());
    std::memcpy (data->LoadChunkData(), wave.frames.getData(), wave.frames.getSize());
    riff.Save();
    return true;
}

bool writeCompressedOneToneGig (const juce::File& path, const Wave& wave)
{
    if (! writeOneToneGig (path, Wave (1)))
        return false;
    constexpr size_t samplesPerFrame = 2048;
    std::vector<uint8_t> frames;
    // A full frame takes 1 + 2048 * 2 = 4097 bytes. A wave of 3000 samples becomes one of those
    // and a last frame of 1 + 952 * 2 = 1905, together 6002 bytes.
    for (size_t at = 0; at < wave.size(); at += samplesPerFrame)
    {
        frames.push_back (0); // mode 0: the frame's samples as they are
        for (size_t i = at; i < std::min (wave.size(), at + samplesPerFrame); ++i)
        {
            frames.push_back ((uint8_t) wave[i]);
            // Made unsigned before the shift, so a negative sample keeps its bit pattern: -2 is
            // stored as FE FF.
            frames.push_back ((uint8_t) ((uint16_t) wave[i] >> 8));
        }
    }
    RIFF::File riff (path.getFullPathName().toStdString());
    auto* list = riff.GetSubList (LIST_TYPE_WVPL)->GetFirstSubList();
    std::memset (list->AddSubChunk (CHUNK_ID_EWAV, 4)->LoadChunkData(), 0, 4);
    auto* data = list->GetSubChunk (CHUNK_ID_DATA);
    data->Resize (frames.size());
    std::memcpy (data->LoadChunkData(), frames.data(), frames.size());
    riff.Save();
    return true;
}

bool writeOneToneGig (const juce::File& path, const Wave& wave,
                      const std::function<void (gig::DimensionRegion&)>& shape)
{
    gig::File file;
    auto* sample = file.AddSample();
    setFormat (sample, wave);
    auto* region = file.AddInstrument()->AddRegion();
    region->SetKeyRange (0, 127);
    // A region without dimensions still has one dimension region, at index 0, which holds its
    // sample and settings.
    auto* dimension = region->pDimensionRegions[0];
    dimension->pSample = sample;
    dimension->UnityNote = 60;
    // Runs after the sample and root key are set and before saving, so it can override either and
    // its changes reach the file.
    if (shape)
        shape (*dimension);
    file.Save (path.getFullPathName().toStdString());
    writeWaves<gig::Sample> ({ sample }, { wave });
    return true;
}

bool writeGig (const juce::File& path, const std::vector<Wave>& waves)
{
    if (waves.size() < 6)
        return false;
    gig::File file;
    file.pInfo->Name = "Test Gig";
    std::vector<gig::Sample*> samples;
    for (size_t i = 0; i < 6; ++i)
    {
        samples.push_back (file.AddSample());
        samples.back()->pInfo->Name = "tone" + std::to_string (i);
        setFormat (samples.back(), waves[i]);
    }

    auto* instrument = file.AddInstrument();
    instrument->pInfo->Name = "Grand";

    // One bit gives two zones, each 64 of the 128 values wide.
    gig::dimension_def_t velocity { gig::dimension_velocity, 1, 2, gig::split_type_normal, 64.0f };
    auto* low = addSplitRegion (*instrument, 40, 59, velocity, samples, 0, 50);
    for (int z = 0; z < 2; ++z)
    {
        // Zone 0 ends at velocity 63 and zone 1 at 127. The limit is set both in the per-dimension
        // array, where index 0 is the region's only dimension, and in the separate velocity field.
        low->pDimensionRegions[z]->DimensionUpperLimits[0] = z == 0 ? 63 : 127;
        low->pDimensionRegions[z]->VelocityUpperLimit = z == 0 ? 63 : 127;
    }

    gig::dimension_def_t release { gig::dimension_releasetrigger, 1, 2, gig::split_type_bit, 64.0f };
    // The start index 2 puts wave 2 in zone 0 and wave 3 in zone 1; the channel split below takes
    // waves 4 and 5 the same way.
    addSplitRegion (*instrument, 60, 72, release, samples, 2, 66);
    gig::dimension_def_t channel { gig::dimension_samplechannel, 1, 2, gig::split_type_bit, 64.0f };
    addSplitRegion (*instrument, 73, 80, channel, samples, 4, 76);

    file.Save (path.getFullPathName().toStdString());
    writeWaves (samples, waves);
    return true;
}
} // namespace dlstest
