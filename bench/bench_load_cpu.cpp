// CPU time of loading a piano-sized set (over 100 MB decoded, 123 points of which 51 reuse a
// recording) through the instrument, against decoding the same FLAC with libFLAC alone, in one
// run. All count user and kernel time of the whole process (the loader's thread included), the
// best of a few alternating rounds with the file already cached.
//
// libFLAC alone decodes to floats, and a loader must keep them: the reference the target is set
// against keeps them in memory of the kind the instrument uses, so the ratio is what loading adds
// to decoding. For comparison: into a plain buffer (every 4 KB page faulted in on first touch,
// which on virtual machines costs more than the decode) and into a scratch block that keeps
// nothing.
#include "LargeSampleSet.h"
#include "engine/PointSynthesizer.h"
#include "loading/SampleMemory.h"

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

/** Where libFLAC's decoded floats go: nowhere (a scratch block), a plain buffer, or memory of the
    kind the instrument decodes into (kernel mappings asking for huge pages). */
enum class Output
{
    scratch,
    plainBuffer,
    sameMemoryAsTheInstrument
};

/** libFLAC's own decode, each block converted to floats. */
double decodeWithLibFlacAlone (const juce::File& file, Output output)
{
    struct Sink
    {
        Output output = Output::scratch;
        std::vector<float> scratch;
        std::vector<std::unique_ptr<float[]>> plain;
        SampleMemory mapped;
        std::vector<float*> channels;
        size_t written = 0, length = 0;
        double checksum = 0.0;
    } sink;
    sink.output = output;

    const auto metadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& s = *static_cast<Sink*> (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || s.output == Output::scratch)
            return;
        const auto& info = block->data.stream_info;
        s.length = (size_t) info.total_samples;
        if (s.output == Output::plainBuffer)
        {
            for (unsigned ch = 0; ch < info.channels; ++ch)
                s.channels.push_back (s.plain.emplace_back (new float[s.length]).get());
        }
        else if (s.mapped.reserve ((int) info.channels, (juce::int64) s.length))
        {
            for (int ch = 0; ch < (int) info.channels; ++ch)
                s.channels.push_back (s.mapped.getFloatChannel (ch));
        }
    };

    const auto write =
        [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
    {
        auto& s = *static_cast<Sink*> (client);
        const auto n = frame->header.blocksize;
        const auto scale = (float) (1.0 / std::ldexp (1.0, (int) frame->header.bits_per_sample - 1));
        const bool keep = s.output != Output::scratch;
        if (! keep)
            s.scratch.resize (n);
        else if (s.written + n > s.length || s.channels.size() < frame->header.channels)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        for (unsigned ch = 0; ch < frame->header.channels; ++ch)
        {
            auto* out = keep ? s.channels[ch] + s.written : s.scratch.data();
            for (unsigned i = 0; i < n; ++i)
                out[i] = (float) buffer[ch][i] * scale;
            s.checksum += out[n / 2];
        }
        s.written += keep ? n : 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };

    const auto start = processCpuSeconds();
    auto* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_file (
        decoder, file.getFullPathName().toRawUTF8(), write, metadata,
        [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}, &sink);
    FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);
    volatile double keep = sink.checksum; // the decode must not be optimised away
    (void) keep;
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
    const auto monolith = largeSet::monolithFile();
    decodeWithLibFlacAlone (monolith, Output::scratch); // the file into the page cache

    double sameMemory = 1e9, plainBuffer = 1e9, scratchOnly = 1e9, ours = 1e9;
    for (int round = 0; round < 4; ++round)
    {
        // The two that fill fresh huge-page memory run back to back, each first every other round:
        // freed plain pages left behind by another reference could leave fewer huge pages to the next.
        plainBuffer = std::min (plainBuffer, decodeWithLibFlacAlone (monolith, Output::plainBuffer));
        scratchOnly = std::min (scratchOnly, decodeWithLibFlacAlone (monolith, Output::scratch));
        for (int turn = 0; turn < 2; ++turn)
        {
            if ((round + turn) % 2 == 0)
                sameMemory = std::min (sameMemory,
                                       decodeWithLibFlacAlone (monolith, Output::sameMemoryAsTheInstrument));
            else
                ours = std::min (ours, loadThroughTheInstrument (entry));
        }
    }

    std::printf ("the instrument's load: %.3f s CPU\n", ours);
    std::printf ("libFLAC alone into the same kind of memory %.3f s (%.3fx), into a plain buffer %.3f s (%.3fx),\n"
                 "  into a scratch block that keeps nothing %.3f s (%.3fx)\n",
                 sameMemory, ours / sameMemory, plainBuffer, ours / plainBuffer, scratchOnly, ours / scratchOnly);
    std::printf ("summary: loading the set takes %.3fx the CPU time of libFLAC alone decoding its FLAC into the same "
                 "memory (target <= 1.1)\n",
                 ours / sameMemory);
    return ours / sameMemory <= 1.1 ? 0 : 1;
}
