#include "DecodedMonolith.h"

#include "FileGuards.h"

#include <limits>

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
    if (totalFrames <= 0)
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
            destinations[ch] = out.getChannel (ch) + position;

        reader->read (destinations, numChannels, position, count);
    }

    numFrames = (int) totalFrames;
    return true;
}

bool readWithFrameworkReaderInStretches (const juce::File& file, const FlacDecoding::Stretch& stretch, int& numFrames,
                                         const FlacDecoding::Progress& keepGoing)
{
    juce::String why;
    const auto reader = FileGuards::openAudioReader (file, why);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->numChannels == 0 || reader->numChannels > 64)
        return false;

    const auto totalFrames = (int) reader->lengthInSamples;
    const auto numChannels = (int) reader->numChannels;
    constexpr int blockFrames = 10000;
    juce::AudioBuffer<float> block (numChannels, blockFrames);

    for (int position = 0; position < totalFrames; position += blockFrames)
    {
        if (keepGoing != nullptr && ! keepGoing ((double) position / (double) totalFrames))
            return false;

        const auto count = juce::jmin (blockFrames, totalFrames - position);
        block.clear();
        reader->read (block.getArrayOfWritePointers(), numChannels, position, count);
        if (! stretch (block.getArrayOfReadPointers(), numChannels, count))
            return false;
        numFrames = position + count;
    }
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

    monolith->audio.setDataToReferTo (memory.getChannels(), memory.getNumChannels(), frames);

    if (keepGoing != nullptr)
        keepGoing (1.0);

    return monolith;
}

bool readMonolithInStretches (const juce::File& file, const FlacDecoding::Stretch& stretch, int& numFrames,
                              const FlacDecoding::Progress& keepGoing)
{
    numFrames = 0;
    if (FileGuards::whyNotRegular (file).isNotEmpty())
        return false;

    const bool ok = FlacDecoding::isFlacFile (file)
                        ? FlacDecoding::decodeInStretches (file, stretch, numFrames, keepGoing)
                        : readWithFrameworkReaderInStretches (file, stretch, numFrames, keepGoing);
    if (! ok || numFrames <= 0)
        return false;

    if (keepGoing != nullptr)
        keepGoing (1.0);
    return true;
}
