#include "PointFiller.h"

#include "loading/FileGuards.h"
#include "model/MappingNumbers.h"

namespace
{
float levelOf (const SampleFrames& frames, int numFrames)
{
    if (frames.getNumChannels() == 0 || numFrames <= 0)
        return 0.0f;

    const auto rms = frames.getLevel (0, numFrames);
    return std::isfinite (rms) ? rms : 0.0f;
}
} // namespace

PointFiller::PointFiller (DecodedMonolith::Ptr decodedMonolith, bool monolithFileExists)
    : monolith (std::move (decodedMonolith)),
      monolithExists (monolithFileExists)
{
}

PointFiller::PointFiller (StreamedMonolith::Ptr streamedMonolith, std::map<std::pair<int, int>, float> levels)
    : streamed (std::move (streamedMonolith)),
      measuredLevels (std::move (levels)),
      monolithExists (true)
{
}

void PointFiller::fill (SamplerSoundPoint& point)
{
    // A point meant for the monolith never falls back to a file of its own while the monolith exists,
    // even when it fails to decode.
    if (point.usingMonolith.get() && monolithExists)
        fillFromMonolith (point);
    else
        fillFromOwnFile (point);
}

void PointFiller::fillFromMonolith (SamplerSoundPoint& point)
{
    if (monolith == nullptr && streamed == nullptr)
        return;

    const auto& audio = streamed != nullptr ? streamed->getFrames() : monolith->frames;

    // Only frames that exist are shared; an empty or inverted range leaves the point unloaded.
    const int available = audio.getNumSamples();
    const int first = juce::jlimit (0, available, point.monolithStartSample.get());
    const int last = juce::jlimit (first, available, point.monolithEndSample.get());
    const int frames = last - first;

    if (frames <= 0 || audio.getNumChannels() <= 0)
        return;

    auto& slice = slices[{ first, frames }];
    if (slice.data == nullptr && streamed != nullptr)
    {
        int offset = 0;
        auto* stream = streamed->streamFor (first, frames, offset);
        if (stream == nullptr)
            return;

        slice.data = new SampleData (streamed, audio.slice (first, frames), stream, offset);
        const auto stored = point.storedRmsLevel.get();
        const auto measured = measuredLevels.find ({ first, frames });
        slice.rms = isPlausibleLevel (stored) ? stored : measured != measuredLevels.end() ? measured->second : 0.0f;
    }
    else if (slice.data == nullptr)
    {
        // A set that stores its levels plays by them, as it does streamed: sets written under an
        // earlier rule (channel 0's level) keep sounding as they did.
        slice.data = new SampleData (monolith, audio.slice (first, frames));
        const auto stored = point.storedRmsLevel.get();
        slice.rms = isPlausibleLevel (stored) ? stored : levelOf (slice.data->frames, frames);
    }

    point.publishSample (slice.data, frames, slice.rms, false);
}

void PointFiller::fillFromOwnFile (SamplerSoundPoint& point)
{
    const auto file = resolveOwnFile (point);
    if (file.isEmpty())
        return;

    // A mapping can name any path: a FIFO, a device or a file whose header lies is refused.
    juce::String why;
    const auto reader = FileGuards::openAudioReader (juce::File (file), why);
    if (reader == nullptr)
        return;

    // The loader does not own the tree: it fills the copies the players read, and the message
    // thread writes the properties once the point is marked loaded.
    // Limited before it becomes an int: a header may claim any rate.
    point.sourceSampleRate.setCachedValueOnly (
        (int) juce::jlimit (0.0, MappingNumbers::sampleRate.highest, usableOr (reader->sampleRate, 0.0)));

    int frames = 0;
    SampleData::Ptr data;

    if (point.sourceSampleRate.get() > 0 && reader->lengthInSamples > 0)
    {
        const auto wanted = (double) point.sourceSampleRate.get() * point.maxSampleLengthSeconds.get();
        const auto limit = juce::jmin ((double) reader->lengthInSamples, (double) std::numeric_limits<int>::max());
        frames = std::isfinite (wanted) ? (int) juce::jlimit (0.0, limit, wanted) : 0;

        // A point's own file keeps its first two channels, as it always has: sets that hold more
        // channels (microphone pairs) hold them in their monolith.
        const int channels = juce::jmin ((int) reader->numChannels, 2);
        data = new SampleData (channels, frames);

        if (frames > 0)
            reader->read (data->owned.getArrayOfWritePointers(), channels, 0, frames);
    }

    point.startSample.setCachedValueOnly (point.startSample.get());
    point.endSample.setCachedValueOnly (point.endSample.isUsingDefault() ? frames : point.endSample.get());

    point.publishSample (data, frames, data != nullptr ? levelOf (data->frames, frames) : 0.0f, true);
}

juce::String PointFiller::resolveOwnFile (const SamplerSoundPoint& point)
{
    const auto candidate = point.path.get();
    if (candidate.isEmpty())
        return {};

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (candidate);
    return file.exists() ? file.getFullPathName() : juce::String();
}
