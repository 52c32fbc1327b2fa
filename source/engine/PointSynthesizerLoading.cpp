#include "PointSynthesizer.h"
#include "loading/SampleLoader.h"
#include "model/MappingNumbers.h"

void PointSynthesizer::loadMapping (MappingEntry entry)
{
    // Held throughout: the audio thread renders silence instead of seeing half-built layers.
    const juce::ScopedLock loading (loadLock);

    mappingTree = entry.mapping;
    highestDamperKey = MappingNumbers::wholeReading (MappingNumbers::highestDamperKey,
                                                     entry.mapping.getPropertyPointer (Ids::highestDamperKey));
    {
        const juce::SpinLock::ScopedLockType sl (monolithPathLock);
        monolithPath = entry.monolithPath;
        loadedMappingName = entry.mapping[Ids::relativepath].toString();
    }

    setLoadingProgress (0.0f, true);

    for (auto* voice : voices)
    {
        static_cast<VoicePoint*> (voice)->releaseNote (voice->getCurrentlyPlayingNote(), false, false);
        voice->stopNote (0.0f, false);
    }

    createVoices();

    sampleLoader->stop();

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
            layers.add (new SoundLayer (&settings, child));

    if (layers.isEmpty())
    {
        auto* layer = new SoundLayer (&settings, juce::String ("Layer 1"));
        preset.appendChild (layer->state, nullptr);
        layers.add (layer);
    }

    settings.settings.setProperty (Ids::loadedmapping, entry.mapping[Ids::relativepath], nullptr);

    std::vector<SamplerSoundPoint::Ptr> samplers;
    for (auto* layer : layers)
        SampleLoader::collectSamplerPoints (*layer, samplers);

    // The old points and samples the audio thread let go of are freed here, not there.
    releases.collect();

    placedPoints = samplers;
    for (auto& place : stringPlaces)
        place.store (0.5f, std::memory_order_relaxed);

    sampleLoader->load (std::move (samplers), entry.monolithPath);
}

juce::String PointSynthesizer::getLoadedMappingName() const
{
    const juce::SpinLock::ScopedLockType sl (monolithPathLock);
    return loadedMappingName;
}

juce::String PointSynthesizer::getLoadProblem() const
{
    return sampleLoader->getProblem();
}

juce::String PointSynthesizer::getLoadDamage() const
{
    return sampleLoader->getDamage();
}

void PointSynthesizer::setStreaming (const StreamingOptions& options)
{
    sampleLoader->setStreaming (options);
}

std::int64_t PointSynthesizer::getLateFrames() const
{
    const auto streamed = sampleLoader->getStreamedMonolith();
    return streamed != nullptr ? streamed->getLateFrames() : 0;
}

juce::String PointSynthesizer::getStreamingProblem() const
{
    const auto streamed = sampleLoader->getStreamedMonolith();
    return streamed != nullptr ? streamed->getProblem() : juce::String();
}

bool PointSynthesizer::isMeasuringLevels() const
{
    return sampleLoader->isMeasuringLevels();
}

bool PointSynthesizer::isStreaming() const
{
    return sampleLoader->getStreamedMonolith() != nullptr;
}

bool PointSynthesizer::waitForLoader (int timeoutMilliseconds) const
{
    return sampleLoader->waitForPass (timeoutMilliseconds);
}
