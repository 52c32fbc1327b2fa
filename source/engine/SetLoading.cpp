/*
 * Carries out the steps of a mapping load and answers questions about the set while it fills. A
 * load stops the loader, rebuilds the preset tree and the layer list together, then collects the
 * new layers' sampler points and hands them to the loader. That order matters: the points may only
 * be replaced while no pass is filling them. The two names are guarded by a spin lock, and nearly
 * all other queries pass straight to the loader.
 */
#include "SetLoading.h"

#include "ReleaseQueue.h"
#include "streaming/SampleLoader.h"
#include "model/InstrumentSettings.h"

SetLoading::SetLoading (InstrumentSettings& instrumentSettings,
                        juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& instrumentLayers,
                        ReleaseQueue& releaseQueue, std::function<void (float)> progressed)
    : settings (instrumentSettings),
      layers (instrumentLayers),
      releases (releaseQueue),
      sampleLoader (std::make_unique<SampleLoader> (std::move (progressed)))
{
}

// Defined here, where SampleLoader is a complete type, because the unique_ptr must be able to
// delete it; the header only declares it.
SetLoading::~SetLoading() = default;

void SetLoading::name (const MappingEntry& entry)
{
    // Both names change under one lock, but each getter takes it separately, so two calls in a row
    // can straddle a load.
    const juce::SpinLock::ScopedLockType sl (namesLock);
    monolithPath = entry.monolithPath;
    loadedMappingName = entry.mapping[Ids::relativepath].toString();
}

void SetLoading::stopLoader()
{
    sampleLoader->stop();
}

void SetLoading::replaceLayers (const juce::ValueTree& mapping)
{
    layers.clear();

    auto& preset = settings.preset;

    // An invalid mapping empties the preset: its properties go here, the loops below find no
    // children, and addLayerIfNone supplies the one layer.
    if (mapping.isValid())
        preset.copyPropertiesFrom (mapping, nullptr);
    else
        preset.removeAllProperties (nullptr);

    preset.removeAllChildren (nullptr);

    // A tree node can have only one parent, so the children are copied and the mapping keeps its
    // own.
    for (const auto& child : mapping)
        preset.appendChild (child.createCopy(), nullptr);

    // The layers get the preset's copies, not the mapping's children, so each layer and the preset
    // share the same node.
    for (auto child : preset)
        if (child.getType() == Ids::layer)
            layers.add (new SoundLayer (&settings, child));

    addLayerIfNone();

    settings.settings.setProperty (Ids::loadedmapping, mapping[Ids::relativepath], nullptr);
}

void SetLoading::addLayerIfNone()
{
    if (! layers.isEmpty())
        return;

    // The new layer's state joins the preset as well, keeping the tree and the layer list in step.
    auto* layer = new SoundLayer (&settings, juce::String ("Layer 1"));
    settings.preset.appendChild (layer->state, nullptr);
    layers.add (layer);
}

void SetLoading::startLoader (const juce::String& monolith)
{
    std::vector<SamplerSoundPoint::Ptr> samplers;
    for (auto* layer : layers)
        SampleLoader::collectSamplerPoints (*layer, samplers);

    // The old points and samples the audio thread let go of are freed here, not there.
    releases.collect();

    // Copied before the list is moved away, and set before the load starts, because the loader
    // thread reads it at the end of its pass.
    placedPoints = samplers;
    sampleLoader->load (std::move (samplers), monolith);
}

void SetLoading::shutDown()
{
    // Leaves the pointer null, so no call that forwards to the loader may follow.
    sampleLoader.reset();
}

juce::String SetLoading::getLoadedMappingName() const
{
    const juce::SpinLock::ScopedLockType sl (namesLock);
    return loadedMappingName;
}

juce::String SetLoading::getMonolithPath() const
{
    const juce::SpinLock::ScopedLockType sl (namesLock);
    return monolithPath;
}

bool SetLoading::waitForPass (int timeoutMilliseconds) const
{
    return sampleLoader->waitForPass (timeoutMilliseconds);
}

juce::String SetLoading::getProblem() const
{
    return sampleLoader->getProblem();
}

juce::String SetLoading::getDamage() const
{
    return sampleLoader->getDamage();
}

bool SetLoading::isMeasuringLevels() const
{
    return sampleLoader->isMeasuringLevels();
}

void SetLoading::setStreaming (const StreamingOptions& options)
{
    sampleLoader->setStreaming (options);
}

std::int64_t SetLoading::getLateFrames() const
{
    // Fetched once, so the null test and the call concern the same object; a set that is not
    // streamed counts 0.
    const auto streamed = sampleLoader->getStreamedMonolith();
    return streamed != nullptr ? streamed->getLateFrames() : 0;
}

StreamedMonolith::Ptr SetLoading::getStreamedMonolith() const
{
    return sampleLoader->getStreamedMonolith();
}

bool SetLoading::isStreaming() const
{
    return sampleLoader->getStreamedMonolith() != nullptr;
}

juce::String SetLoading::getStreamingProblem() const
{
    const auto streamed = sampleLoader->getStreamedMonolith();
    return streamed != nullptr ? streamed->getProblem() : juce::String();
}
