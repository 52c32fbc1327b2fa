#include "DecodedMonolith.h"

#include "FileGuards.h"

namespace
{
std::atomic<int> monolithsAlive { 0 };

bool decodeWithFrameworkReader (const juce::File& file, SampleMemory& out, int& numFrames,
                                const FlacDecoding::Progress& keepGoing)
{
    // A header can claim anything: the reader is refused when the file's size could not hold it.
    juce::String why;
    const auto reader = FileGuards::openAudioReader (file, why);
    if (reader == nullptr)
        return false;

    const auto totalFrames = reader->lengthInSamples;
    const auto numChannels = (int) reader->numChannels;
    if (totalFrames <= 0 || numChannels > 64) // a header may claim any number of channels
        return false;

    // The memory arrives zeroed: frames a damaged file cannot deliver stay silent.
    if (! out.reserve (numChannels, totalFrames))
        return false;

    constexpr int blockFrames = 10000;
    float* destinations[64] = {};

    for (juce::int64 position = 0; position < totalFrames; position += blockFrames)
    {
        if (keepGoing != nullptr && ! keepGoing ((double) position / (double) totalFrames))
            return false;

        const auto count = (int) juce::jmin ((juce::int64) blockFrames, totalFrames - position);

        for (int ch = 0; ch < numChannels; ++ch)
            destinations[ch] = out.getFloatChannel (ch) + position;

        reader->read (destinations, numChannels, position, count);
    }

    numFrames = (int) totalFrames;
    return true;
}
} // namespace

DecodedMonolith::DecodedMonolith()
{
    monolithsAlive.fetch_add (1);
}
DecodedMonolith::~DecodedMonolith()
{
    monolithsAlive.fetch_sub (1);
}
int DecodedMonolith::numAlive() noexcept
{
    return monolithsAlive.load();
}

DecodedMonolith::Ptr decodeMonolith (const juce::File& file, const FlacDecoding::Progress& keepGoing)
{
    if (FileGuards::whyNotRegular (file).isNotEmpty())
        return nullptr;

    DecodedMonolith::Ptr monolith = new DecodedMonolith();

    auto& memory = monolith->memory;
    int frames = 0;
    const bool ok = FlacDecoding::isFlacFile (file) ? FlacDecoding::decode (file, memory, frames, keepGoing)
                                                    : decodeWithFrameworkReader (file, memory, frames, keepGoing);

    if (! ok || memory.getNumChannels() == 0 || frames <= 0)
        return nullptr;

    monolith->frames = memory.view (frames);

    if (keepGoing != nullptr)
        keepGoing (1.0);

    return monolith;
}
