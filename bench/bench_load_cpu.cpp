// CPU time of loading a piano-sized set (over 100 MB decoded, 123 points of which 51 reuse a
// recording) through the instrument, against decoding the same FLAC with libFLAC alone, in one
// run. All count user and kernel time of the whole process (the loader's thread included), the
// best of a few alternating rounds with the file already cached.
//
// libFLAC alone decodes to floats in memory, as a decoder must put its output somewhere: a plain
// buffer sized from the stream's header (the reference the target is set against), and, for
// comparison, a scratch block that keeps nothing (no memory to fault in at all).
#include "LargeSampleSet.h"
#include "engine/PointSynthesizer.h"

#include <FLAC/stream_decoder.h>
#include <sys/resource.h>

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** libFLAC's own decode, each block converted to floats, kept whole in memory or not at all. */
double decodeWithLibFlacAlone (const juce::File& file, bool keepInMemory)
{
    struct Sink
    {
        bool keep = true;
        std::vector<float> scratch;
        std::vector<std::unique_ptr<float[]>> channels;
        size_t written = 0, length = 0;
        double checksum = 0.0;
    } sink;
    sink.keep = keepInMemory;

    const auto metadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& s = *static_cast<Sink*> (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || ! s.keep)
            return;
        s.length = (size_t) block->data.stream_info.total_samples;
        for (unsigned ch = 0; ch < block->data.stream_info.channels; ++ch)
            s.channels.emplace_back (new float[s.length]);
    };

    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
    {
        auto& s = *static_cast<Sink*> (client);
        const auto n = frame->header.blocksize;
        const auto scale = (float) (1.0 / std::ldexp (1.0, (int) frame->header.bits_per_sample - 1));
        if (! s.keep)
            s.scratch.resize (n);
        else if (s.written + n > s.length || s.channels.size() < frame->header.channels)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        for (unsigned ch = 0; ch < frame->header.channels; ++ch)
        {
            auto* out = s.keep ? s.channels[ch].get() + s.written : s.scratch.data();
            for (unsigned i = 0; i < n; ++i)
                out[i] = (float) buffer[ch][i] * scale;
            s.checksum += out[n / 2];
        }
        s.written += s.keep ? n : 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };

    const auto start = processCpuSeconds();
    auto* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, metadata,
                                    [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}, &sink);
    FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);
    volatile double keep = sink.checksum; // the decode must not be optimised away
    (void) keep;
    sink.channels.clear();
    return processCpuSeconds() - start;
}

double loadThroughTheInstrument (const MappingEntry& entry)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);

    const auto start = processCpuSeconds();
    synth.loadMapping (entry);
    synth.waitForLoader (-1);
    return processCpuSeconds() - start;
}
} // namespace

int main()
{
    if (! largeSet::ensureWritten())
        return 1;

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto entry = readMappingFile (largeSet::mappingFile(), largeSet::folder());
    decodeWithLibFlacAlone (largeSet::monolithFile(), false); // the file into the page cache

    double inMemory = 1e9, scratchOnly = 1e9, ours = 1e9;
    for (int round = 0; round < 3; ++round)
    {
        inMemory = std::min (inMemory, decodeWithLibFlacAlone (largeSet::monolithFile(), true));
        scratchOnly = std::min (scratchOnly, decodeWithLibFlacAlone (largeSet::monolithFile(), false));
        ours = std::min (ours, loadThroughTheInstrument (entry));
    }

    std::printf ("libFLAC alone into memory %.3f s CPU, into a scratch block %.3f s; the instrument's load %.3f s\n",
                 inMemory, scratchOnly, ours);
    std::printf ("the load against libFLAC into a scratch block that keeps nothing: %.3fx\n", ours / scratchOnly);
    std::printf ("summary: loading the set takes %.3fx the CPU time of decoding its FLAC into memory with libFLAC alone (target <= 1.1)\n",
                 ours / inMemory);
    return ours / inMemory <= 1.1 ? 0 : 1;
}
