#include "PointSynthesizer.h"

#include "model/FlacDecoding.h"
#include "model/SamplerSoundPointLoader.h"

void PointSynthesizer::loadMapping (MappingEntry entry)
{
    // Held throughout: the audio thread renders silence instead of seeing half-built layers.
    const juce::ScopedLock loading (loadLock);

    mappingTree = entry.mapping;
    {
        const juce::SpinLock::ScopedLockType sl (monolithPathLock);
        monolithPath = entry.monolithPath;
        loadedMappingName = entry.mapping[Ids::relativepath].toString();
    }

    setLoadingProgress (0.0f, true);

    for (auto* voice : voices)
    {
        static_cast<VoicePoint*> (voice)->releaseNote (voice->currentlyPlayingNote, false, false);
        voice->stopNote (0.0f, false);
    }

    createVoices();

    loader->stopThread (5000);
    loader->beginPass();

    layers.clear();

    auto& preset = settings.preset;

    if (entry.mapping.isValid())
        preset.copyPropertiesFrom (entry.mapping, nullptr);
    else
        preset.removeAllProperties (nullptr);

    preset.removeAllChildren (nullptr);

    for (const auto& child : entry.mapping)
        preset.appendChild (child.createCopy(), nullptr);

    for (auto child : preset)
        if (child.getType() == Ids::layer)
            layers.add (new SoundLayer (this, child));

    if (layers.isEmpty())
    {
        auto* layer = new SoundLayer (this, juce::String ("Layer 1"));
        preset.appendChild (layer->state, nullptr);
        layers.add (layer);
    }

    settings.settings.setProperty (Ids::loadedmapping, entry.mapping[Ids::relativepath], nullptr);

    // The old points and samples the audio thread let go of are freed here, not there.
    releases.collect();

    loader->startThread();
}

juce::String PointSynthesizer::getLoadedMappingName() const
{
    const juce::SpinLock::ScopedLockType sl (monolithPathLock);
    return loadedMappingName;
}

bool PointSynthesizer::waitForLoader (int timeoutMilliseconds) const
{
    return loader->waitForPass (timeoutMilliseconds);
}

void PointSynthesizer::loadMonolith (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return;

    monolithBuffer = std::make_unique<juce::AudioBuffer<float>>();
    const juce::File file (path);

    // FLAC is decoded directly: its header's length is only a claim, and the buffer grows with
    // the frames that really decode.
    if (FlacDecoding::isFlacFile (file))
    {
        FlacDecoding::decode (file, *monolithBuffer, [this] (double fraction)
                              {
                                  setLoadingProgress ((float) fraction * 0.5f, true);
                                  return ! juce::Thread::currentThreadShouldExit();
                              });
        if (! juce::Thread::currentThreadShouldExit())
            setLoadingProgress (0.5f, true);
        return;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (monolithFormatManager.createReaderFor (file));
    if (reader == nullptr)
        return;

    const auto totalFrames = reader->lengthInSamples;
    const auto numChannels = (int) reader->numChannels;

    // A header can claim anything; refuse what a buffer cannot hold, or what the file's size could
    // not hold even compressed, rather than allocate for it.
    if (totalFrames <= 0 || totalFrames > std::numeric_limits<int>::max() || numChannels <= 0 || numChannels > 64
        || totalFrames * numChannels > file.getSize() * 64)
        return;

    try
    {
        monolithBuffer->setSize (numChannels, (int) totalFrames);
    }
    catch (const std::bad_alloc&)
    {
        monolithBuffer = std::make_unique<juce::AudioBuffer<float>>();
        return;
    }

    monolithBuffer->clear();

    constexpr int blockFrames = 10000;
    float* destinations[64] = {};

    for (juce::int64 position = 0; position < totalFrames; position += blockFrames)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        const auto count = (int) juce::jmin ((juce::int64) blockFrames, totalFrames - position);

        for (int ch = 0; ch < numChannels; ++ch)
            destinations[ch] = monolithBuffer->getWritePointer (ch, (int) position);

        reader->read (destinations, numChannels, position, count);
        setLoadingProgress ((float) ((double) (position + count) / (double) totalFrames) * 0.5f, true);
    }
}
