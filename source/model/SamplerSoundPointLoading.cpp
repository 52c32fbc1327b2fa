/*
 * Fills one sampler point with audio, either by copying its range out of the synthesizer's
 * monolith buffer or by decoding the point's own file. loadSample() picks the source: the monolith
 * when the point uses it and its file exists, otherwise the path that resolvePath() finds. Both
 * routes end in markLoaded(), which sets the data, frame count and level before the loaded flag.
 * When no source can be opened, the routes return early and leave the flag alone.
 */
#include "SamplerSoundPoint.h"

#include "engine/PointSynthesizer.h"

namespace
{
float rmsOfFirstChannel (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    if (buffer.getNumChannels() == 0 || numFrames <= 0)
        return 0.0f;

    const auto rms = buffer.getRMSLevel (0, 0, numFrames);
    // Float recordings can hold NaN or infinite frames, which would make the level non-finite too.
    return std::isfinite (rms) ? rms : 0.0f;
}

bool monolithAvailable (const PointSynthesizer* synth, juce::String& pathOut)
{
    if (synth == nullptr)
        return false;

    pathOut = synth->getMonolithPath();
    return pathOut.isNotEmpty() && juce::File (pathOut).exists();
}
} // namespace

void SamplerSoundPoint::markLoaded (SampleData::Ptr data, int numFrames)
{
    // The data may be null here, for a file whose rate or length is not positive; the point is
    // then marked loaded with no frames and a level of 0.
    sample = std::move (data);
    numLoadedSamples = numFrames;
    rmsLevel = sample != nullptr ? rmsOfFirstChannel (sample->buffer, numFrames) : 0.0f;
    triggerAsyncUpdate();
    loaded.store (true, std::memory_order_release); // data complete before the audio thread may see it
}

void SamplerSoundPoint::loadSample()
{
    juce::String monolith;

    if (usingMonolith.get() && monolithAvailable (getSynth(), monolith))
    {
        loadFromMonolith();
        return;
    }

    const auto file = resolvePath();
    if (file.isEmpty())
        return;

    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (juce::File (file)));
    if (reader == nullptr)
        return;

    // The loader does not own the tree: it fills the copies the players read, and the message
    // thread writes the properties once the point is marked loaded.
    sourceSampleRate.setCachedValueOnly ((int) reader->sampleRate);

    int frames = 0;
    SampleData::Ptr data;

    if (sourceSampleRate.get() > 0 && reader->lengthInSamples > 0)
    {
        // A limit of 2 seconds at 44100 Hz asks for 88200 frames, but a file of 50000 frames
        // yields 50000. The arithmetic stays in double so that a huge product is clamped before
        // the cast to int.
        const auto wanted = (double) sourceSampleRate.get() * maxSampleLengthSeconds.get();
        const auto limit = juce::jmin ((double) reader->lengthInSamples, (double) std::numeric_limits<int>::max());
        frames = std::isfinite (wanted) ? (int) juce::jlimit (0.0, limit, wanted) : 0;

        const int channels = juce::jmin ((int) reader->numChannels, 2);
        data = new SampleData (channels, frames);
        data->buffer.clear();

        if (frames > 0)
            reader->read (data->buffer.getArrayOfWritePointers(), channels, 0, frames);
    }

    startSample.setCachedValueOnly (startSample.get());
    // An end still at its default becomes the number of frames loaded; one that was set is kept as
    // it is.
    endSample.setCachedValueOnly (endSample.isUsingDefault() ? frames : endSample.get());

    loadedFromOwnFile.store (true, std::memory_order_relaxed);
    markLoaded (data, frames);
}

void SamplerSoundPoint::loadFromMonolith()
{
    auto* synth = getSynth();
    const auto* monolith = synth != nullptr ? synth->monolithBuffer.get() : nullptr;

    if (monolith == nullptr)
        return;

    // Only frames that exist are copied; an empty or inverted range leaves the point unloaded.
    const int available = monolith->getNumSamples();
    // With 1000 frames available, a range of 900 to 1500 becomes 900 to 1000, so 100 frames. A
    // range of 900 to 800 becomes 900 to 900, so none.
    const int first = juce::jlimit (0, available, monolithStartSample.get());
    const int last = juce::jlimit (first, available, monolithEndSample.get());
    const int frames = last - first;

    if (frames <= 0 || monolith->getNumChannels() <= 0)
        return;

    SampleData::Ptr data = new SampleData (monolith->getNumChannels(), frames);

    for (int ch = 0; ch < monolith->getNumChannels(); ++ch)
        data->buffer.copyFrom (ch, 0, *monolith, ch, first, frames);

    markLoaded (data, frames);
}

juce::String SamplerSoundPoint::resolvePath() const
{
    juce::String monolith;
    juce::String candidate;

    if (usingMonolith.get() && monolithAvailable (getSynth(), monolith))
        candidate = monolith;
    else
        candidate = path.get();

    if (candidate.isEmpty())
        return {};

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (candidate);
    return file.exists() ? file.getFullPathName() : juce::String();
}
