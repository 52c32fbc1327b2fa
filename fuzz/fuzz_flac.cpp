// A monolith file as it may be found: corrupt, truncated, or with a header that lies; decoded
// whole, and opened to stream from (heads read at recordings spread over what the header claims).
#include "FuzzSupport.h"
#include "loading/DecodedMonolith.h"
#include "streaming/StreamedMonolith.h"

namespace
{
void checkFinite (const SampleFrames& frames, int first, int count)
{
    for (int ch = 0; ch < frames.getNumChannels(); ++ch)
        for (int i = first; i < first + count; i += 61)
            if (! std::isfinite (frames.getSample (ch, i)))
                __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::scratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzing::inputFile (data, size, "input.flac");
    const auto monolith = decodeMonolith (file, {});

    if (monolith != nullptr)
        checkFinite (monolith->frames, 0, monolith->frames.getNumSamples());

    // Streamed: a header may claim any length; claims past a few million frames are not worth the
    // address space here.
    FlacDecoding::StreamInfo info;
    if (FlacDecoding::readStreamInfo (file, info) && info.frames > 0 && info.frames <= (1 << 22))
    {
        const auto claimed = (int) info.frames;
        const std::vector<juce::Range<int>> ranges { { 0, claimed / 3 },
                                                     { claimed / 4, claimed / 2 },
                                                     { claimed - claimed / 5, claimed + 1000 } };
        StreamedMonolith::Options options;
        options.headFrames = 3000;
        juce::String problem;
        if (const auto streamed = StreamedMonolith::open (file, ranges, options, {}, problem))
        {
            for (const auto r : ranges)
            {
                int offset = 0;
                if (auto* slice = streamed->streamFor (r.getStart(), 1, offset))
                    checkFinite (streamed->getFrames(), slice->first, slice->ready.load());
            }
        }
    }

    return 0;
}
