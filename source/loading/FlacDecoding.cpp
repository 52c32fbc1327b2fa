#include "FlacDecoding.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace FlacDecoding
{
namespace
{
constexpr int maxChannels = 64;

struct Decoding
{
    SampleMemory& out;
    const Progress& keepGoing;
    juce::int64 fileBytes = 0;
    juce::int64 claimed = 0;
    int channels = 0;
    unsigned bits = 0;
    int frames = 0;
    int nextReport = 0;
    bool stopped = false;

    bool reserve (juce::int64 needed)
    {
        if (needed <= out.getCapacity())
            return true;

        // An honest header sizes the memory once; a lying one cannot make it outgrow the file
        // (no FLAC frame holds fewer than one byte per frame in practice, silence aside, which
        // grows the memory step by step instead; growing never copies).
        auto capacity = out.getCapacity() == 0 ? juce::jmin (claimed, fileBytes) : out.getCapacity() * 3 / 2;
        capacity = juce::jlimit (needed, (juce::int64) std::numeric_limits<int>::max(), capacity);
        return out.reserve (channels, capacity);
    }
};

FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
{
    auto& d = *static_cast<Decoding*> (client);
    const auto& header = frame->header;

    if (d.channels == 0)
    {
        d.channels = (int) header.channels;
        d.bits = header.bits_per_sample;
    }

    // A stream that changes its layout mid-way is damaged: keep what came before.
    if ((int) header.channels != d.channels || header.bits_per_sample != d.bits || d.bits == 0 || d.bits > 32
        || d.channels > maxChannels || ! d.reserve ((juce::int64) d.frames + header.blocksize))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    const auto scale = (float) (1.0 / std::ldexp (1.0, (int) d.bits - 1));
    for (int ch = 0; ch < d.channels; ++ch)
    {
        auto* dest = d.out.getChannel (ch) + d.frames;
        const auto* src = buffer[ch];
        for (unsigned i = 0; i < header.blocksize; ++i)
            dest[i] = (float) src[i] * scale;
    }

    d.frames += (int) header.blocksize;

    if (d.frames >= d.nextReport)
    {
        d.nextReport = d.frames + 10000;
        const auto fraction = d.claimed > 0 ? juce::jmin (1.0, (double) d.frames / (double) d.claimed) : 0.0;
        if (d.keepGoing != nullptr && ! d.keepGoing (fraction))
        {
            d.stopped = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }

    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
{
    auto& d = *static_cast<Decoding*> (client);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO && d.channels == 0)
    {
        d.channels = (int) block->data.stream_info.channels;
        d.bits = block->data.stream_info.bits_per_sample;
        d.claimed = (juce::int64) juce::jmin (block->data.stream_info.total_samples, (FLAC__uint64) std::numeric_limits<int>::max());
    }
}

void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
} // namespace

bool isFlacFile (const juce::File& file)
{
    char magic[4] = {};
    juce::FileInputStream in (file);
    return in.openedOk() && in.read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0;
}

bool decode (const juce::File& file, SampleMemory& out, int& numFrames, const Progress& keepGoing)
{
    numFrames = 0;

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return false;

    Decoding d { out, keepGoing };
    d.fileBytes = file.getSize();

    bool ok = false;
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, metadata, error, &d)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
        FLAC__stream_decoder_finish (decoder);
        ok = d.frames > 0 && ! d.stopped;
    }

    FLAC__stream_decoder_delete (decoder);

    // The unused tail of the reservation goes back.
    numFrames = ok ? d.frames : 0;
    out.trim (numFrames);
    return ok;
}
} // namespace FlacDecoding
