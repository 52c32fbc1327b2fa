/*
 * Turns an audio file into samples in memory, or passes it on in stretches without keeping it. For
 * memory, the path is tested first, then the header's claims are held against the frame limit and
 * the free memory, and then FLAC goes to FlacDecoding and other formats to the framework's reader.
 * The frame view is set after decoding has succeeded. Reading in stretches makes the same choice
 * of decoder but skips the memory check, as it holds one block at a time.
 */
#include "DecodedMonolith.h"

#include "FileGuards.h"
#include "MemoryBudget.h"

#include <limits>

namespace
{
std::atomic<int> monolithsAlive { 0 };

constexpr juce::int64 maxFrames = std::numeric_limits<int>::max();

/** A load leaves a tenth of the free memory to the host and the rest of the machine. */
juce::int64 memoryForFrames()
{
    // Dividing before multiplying keeps the product from overflowing; 1009 bytes give 900.
    return MemoryBudget::availableBytes() / 10 * 9;
}

int bytesPerValue (int bitsPerSample)
{
    // Has to agree with the sample width FlacDecoding reserves (16-bit integers up to 16 bits,
    // floats above), or the budget check measures the wrong size.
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
    if (totalFrames <= 0 || numChannels > 64) // a header may claim any number of channels
        return false;

    // The memory arrives zeroed: frames a damaged file cannot deliver stay silent.
    if (! out.reserve (numChannels, totalFrames))
        return false;

    constexpr int blockFrames = 10000;
    // One pointer per channel, so its size has to match the channel limit tested above.
    float* destinations[64] = {};

    for (juce::int64 position = 0; position < totalFrames; position += blockFrames)
    {
        // Asked before each block: 25000 frames report 0, 0.4 and 0.8. The final 1.0 comes from
        // decodeMonolith.
        if (keepGoing != nullptr && ! keepGoing ((double) position / (double) totalFrames))
            return false;

        const auto count = (int) juce::jmin ((juce::int64) blockFrames, totalFrames - position);

        for (int ch = 0; ch < numChannels; ++ch)
            destinations[ch] = out.getFloatChannel (ch) + position;

        reader->read (destinations, numChannels, position, count);
    }

    // The cast cannot cut anything off, as openAudioReader refuses more frames than an int holds.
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
    // One buffer serves every block, so the pointers given to `stretch` hold their frames only
    // during that call.
    juce::AudioBuffer<float> block (numChannels, blockFrames);

    for (int position = 0; position < totalFrames; position += blockFrames)
    {
        if (keepGoing != nullptr && ! keepGoing ((double) position / (double) totalFrames))
            return false;

        const auto count = juce::jmin (blockFrames, totalFrames - position);
        // Without this, frames the reader fails to deliver could repeat the previous block instead
        // of being silent.
        block.clear();
        reader->read (block.getArrayOfWritePointers(), numChannels, position, count);
        if (! stretch (block.getArrayOfReadPointers(), numChannels, count))
            return false;
        // Counted after the stretch was accepted, so a refused one is left out.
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

juce::String whyMonolithCannotLoad (const juce::File& file)
{
    juce::int64 frames = 0;
    // 32 bits stands for the floats that framework readers decode to; only a FLAC header lowers
    // it. When nothing can be read, frames stay 0, no memory is asked for, and decodeMonolith
    // reports the failure later.
    int channels = 0, bits = 32;

    if (FlacDecoding::StreamInfo info; FlacDecoding::readStreamInfo (file, info))
    {
        frames = info.frames;
        channels = info.channels;
        bits = info.bitsPerSample;
    }
    else if (! FlacDecoding::isFlacFile (file))
    {
        juce::String why;
        if (const auto reader = FileGuards::openAudioReader (file, why))
        {
            frames = reader->lengthInSamples;
            channels = (int) reader->numChannels;
        }
    }

    const auto name = "\"" + file.getFileName() + "\"";
    if (frames > maxFrames)
        return name + " holds " + juce::String (frames) + " frames; a sample set may hold at most "
               + juce::String (maxFrames);

    // 48000 stereo frames need 192000 bytes at 16 bits and 384000 at 24. The frame limit tested
    // above keeps this product small enough for 64 bits.
    const auto needed = frames * channels * bytesPerValue (bits);
    if (const auto available = memoryForFrames(); needed > available)
        return name + " needs " + MemoryBudget::describe (needed) + " of memory; only "
               + MemoryBudget::describe (available) + " are free for it";

    return {};
}

DecodedMonolith::Ptr decodeMonolith (const juce::File& file, const FlacDecoding::Progress& keepGoing,
                                     juce::String* problem)
{
    const auto tell = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return nullptr;
    };

    // Comes before anything opens the path, since reading the header of a FIFO could wait for
    // ever.
    if (const auto why = FileGuards::whyNotRegular (file); why.isNotEmpty())
        return tell ("\"" + file.getFileName() + "\": " + why);

    if (const auto why = whyMonolithCannotLoad (file); why.isNotEmpty())
        return tell (why);

    // Held by a Ptr from the start, so each early return below frees it.
    DecodedMonolith::Ptr monolith = new DecodedMonolith();

    auto& memory = monolith->memory;
    int frames = 0;
    bool outgrew = false;
    bool ok = false;
    if (FlacDecoding::StreamInfo info; FlacDecoding::readStreamInfo (file, info))
    {
        // A header may not say its length (or lie about it): the memory is held to the budget as it grows.
        const auto room = memoryForFrames() / juce::jmax (1, info.channels * bytesPerValue (info.bitsPerSample));
        // Room is counted in frames: 900000000 bytes at 4 bytes per stereo 16-bit frame allow
        // 225000000. The divisor is at least 1, even when the header gives no channels.
        ok = FlacDecoding::decode (file, memory, frames, keepGoing, juce::jmin (room, maxFrames), outgrew);
    }
    else if (! FlacDecoding::isFlacFile (file))
    {
        // A file that has the FLAC mark but no readable stream header reaches neither decoder and
        // is refused below.
        ok = decodeWithFrameworkReader (file, memory, frames, keepGoing);
    }

    // Tested before `ok`, which is false in this case too and would give the less exact message.
    if (outgrew)
        return tell ("\"" + file.getFileName() + "\" holds more frames than the memory that can be had ("
                     + MemoryBudget::describe (memoryForFrames()) + ")");

    if (! ok || memory.getNumChannels() == 0 || frames <= 0)
        return tell ("\"" + file.getFileName() + "\" holds no audio that can be read");

    // The view covers the frames that decoded, which may be fewer than the header claimed.
    monolith->frames = memory.view (frames);

    // The answer is ignored because nothing is left to stop. A FLAC file of unstated length
    // reports 0 until this call.
    if (keepGoing != nullptr)
        keepGoing (1.0);

    return monolith;
}

bool readMonolithInStretches (const juce::File& file, const FlacDecoding::Stretch& stretch, int& numFrames,
                              const FlacDecoding::Progress& keepGoing)
{
    // Cleared first, so a file refused below leaves 0 and not the caller's old value.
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
