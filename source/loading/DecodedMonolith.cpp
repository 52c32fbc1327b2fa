/*
 * Turns a sample file into float or 16-bit frames, either held whole in memory or handed over
 * block by block. Both entry points read the header first, and its `flac` flag picks the path:
 * FLAC goes to FlacDecoding, other formats to a reader from FileGuards. The in-memory path also
 * weighs the header's claim against free memory before it allocates, and publishes its view of the
 * frames only once decoding has succeeded. On either path `keepGoing` is asked as decoding
 * proceeds and can end it.
 */
#include "DecodedMonolith.h"

#include "FileGuards.h"
#include "MemoryBudget.h"
#include "MonolithHeader.h"

#include <limits>

namespace
{
// Atomic because monoliths are made on the loader thread but may be freed on others.
std::atomic<int> monolithsAlive { 0 };

constexpr juce::int64 maxFrames = MonolithHeader::maxFrames;

/** A load leaves a tenth of the free memory to the host and the rest of the machine. */
juce::int64 memoryForFrames()
{
    // Dividing first keeps the product from overflowing and rounds down: 1005 bytes free give 100
    // * 9 = 900.
    return MemoryBudget::availableBytes() / 10 * 9;
}

// Matches the width FlacDecoding reserves: 16-bit words up to 16 bits, floats above, so a 24-bit
// value takes 4 bytes.
int bytesPerValue (int bitsPerSample)
{
    return bitsPerSample <= 16 ? 2 : 4;
}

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
    if (totalFrames <= 0 || numChannels > MonolithHeader::maxChannels) // a header may claim any number
        return false;

    // The memory arrives zeroed: frames a damaged file cannot deliver stay silent.
    if (! out.reserve (numChannels, totalFrames))
        return false;

    constexpr int blockFrames = 10000;
    float* destinations[MonolithHeader::maxChannels] = {};

    for (juce::int64 position = 0; position < totalFrames; position += blockFrames)
    {
        // Asked before each block, so 25000 frames report 0, 0.4 and 0.8; the final 1.0 comes from
        // the caller.
        if (keepGoing != nullptr && ! keepGoing ((double) position / (double) totalFrames))
            return false;

        const auto count = (int) juce::jmin ((juce::int64) blockFrames, totalFrames - position);

        for (int ch = 0; ch < numChannels; ++ch)
            destinations[ch] = out.getFloatChannel (ch) + position;

        reader->read (destinations, numChannels, position, count);
    }

    // The narrowing loses nothing: openAudioReader refuses a claim of more frames than an int can
    // hold.
    numFrames = (int) totalFrames;
    return true;
}

bool readWithFrameworkReaderInStretches (const juce::File& file, const FlacDecoding::Stretch& stretch, int& numFrames,
                                         const FlacDecoding::Progress& keepGoing)
{
    juce::String why;
    const auto reader = FileGuards::openAudioReader (file, why);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->numChannels == 0 || reader->numChannels > (unsigned) MonolithHeader::maxChannels)
        return false;

    const auto totalFrames = (int) reader->lengthInSamples;
    const auto numChannels = (int) reader->numChannels;
    constexpr int blockFrames = 10000;
    // One block serves the whole file, so `stretch` must copy whatever it wants to keep past its
    // call.
    juce::AudioBuffer<float> block (numChannels, blockFrames);

    for (int position = 0; position < totalFrames; position += blockFrames)
    {
        if (keepGoing != nullptr && ! keepGoing ((double) position / (double) totalFrames))
            return false;

        const auto count = juce::jmin (blockFrames, totalFrames - position);
        // Frames the reader fails to fill are then silent instead of repeating the previous block.
        block.clear();
        reader->read (block.getArrayOfWritePointers(), numChannels, position, count);
        if (! stretch (block.getArrayOfReadPointers(), numChannels, count))
            return false;
        // Counted only once `stretch` has accepted the block.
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

namespace
{
// Empty when the file may be loaded; `header` is then filled in, and the caller chooses the
// decoder by it.
juce::String whyCannotLoad (const juce::File& file, MonolithHeader& header)
{
    if (const auto why = MonolithHeader::read (file, header); why.isNotEmpty())
        return why;

    // Non-FLAC frames are stored as floats whatever the file's depth, hence 32. A 16-bit stereo
    // FLAC of 1,000,000 frames needs 1,000,000 * 2 * 2 = 4,000,000 bytes.
    const auto needed = header.frames * header.channels * bytesPerValue (header.flac ? header.bitsPerSample : 32);
    if (const auto available = memoryForFrames(); needed > available)
        return "\"" + file.getFileName() + "\" needs " + MemoryBudget::describe (needed) + " of memory; only "
               + MemoryBudget::describe (available) + " are free for it";

    return {};
}
} // namespace

DecodedMonolith::Ptr decodeMonolith (const juce::File& file, const FlacDecoding::Progress& keepGoing,
                                     juce::String* problem)
{
    const auto tell = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return nullptr;
    };

    MonolithHeader header;
    if (const auto why = whyCannotLoad (file, header); why.isNotEmpty())
        return tell (why);

    // Held by reference from the start, so every early return below frees the memory decoded so
    // far.
    DecodedMonolith::Ptr monolith = new DecodedMonolith();

    auto& memory = monolith->memory;
    int frames = 0;
    bool outgrew = false;
    bool ok = false;
    if (header.flac)
    {
        // A header may not say its length (or lie about it): the memory is held to the budget as it grows.
        const auto room = memoryForFrames() / juce::jmax (1, header.channels * bytesPerValue (header.bitsPerSample));
        // `room` counts frames, not bytes: 900,000,000 bytes hold 225,000,000 frames of 16-bit
        // stereo.
        ok = FlacDecoding::decode (file, memory, frames, keepGoing, juce::jmin (room, maxFrames), outgrew,
                                   &monolith->missing);
    }
    else
    {
        ok = decodeWithFrameworkReader (file, memory, frames, keepGoing);
    }

    // Tested before `ok`, which is false here too, so that the message names the memory and not an
    // unreadable file.
    if (outgrew)
        return tell ("\"" + file.getFileName() + "\" holds more frames than the memory that can be had ("
                     + MemoryBudget::describe (memoryForFrames()) + ")");

    if (! ok || memory.getNumChannels() == 0 || frames <= 0)
        return tell ("\"" + file.getFileName() + "\" holds no audio that can be read");

    // Taken last, when the memory no longer grows or gets trimmed.
    monolith->frames = memory.view (frames);

    // The answer is ignored: a finished load can no longer be stopped.
    if (keepGoing != nullptr)
        keepGoing (1.0);

    return monolith;
}

bool readMonolithInStretches (const juce::File& file, const FlacDecoding::Stretch& stretch, int& numFrames,
                              const FlacDecoding::Progress& keepGoing, FlacDecoding::MissingFrames* missing)
{
    numFrames = 0;
    MonolithHeader header;
    // No memory check here, since the frames are never held all at once.
    if (MonolithHeader::read (file, header).isNotEmpty())
        return false;

    // Only the FLAC path fills `missing`; for other formats it stays as the caller passed it.
    const bool ok = header.flac ? FlacDecoding::decodeInStretches (file, stretch, numFrames, keepGoing, missing)
                                : readWithFrameworkReaderInStretches (file, stretch, numFrames, keepGoing);
    if (! ok || numFrames <= 0)
        return false;

    if (keepGoing != nullptr)
        keepGoing (1.0);
    return true;
}
