/*
 * Swaps the instrument for another mapping while holding the render lock: the sounding voices are
 * ended and rebuilt, the layers replaced, and the loader started last, once the new layers stand.
 */
#include "PointSynthesizer.h"
#include "model/MappingNumbers.h"

void PointSynthesizer::loadMapping (MappingEntry entry)
{
    // Held throughout: the audio thread renders silence instead of seeing half-built layers.
    const juce::ScopedLock holding (getRenderLock());

    mappingTree = entry.mapping;
    highestDamperKey = MappingNumbers::wholeReading (MappingNumbers::highestDamperKey,
                                                     entry.mapping.getPropertyPointer (Ids::highestDamperKey));
    loading.name (entry);
    setLoadingProgress (0.0f, true);

    for (auto* voice : voices)
    {
        static_cast<VoicePoint*> (voice)->releaseNote (voice->getCurrentlyPlayingNote(), false, false);
        voice->stopNote (0.0f, false);
    }

    createVoices();
    // The previous loader is stopped before the layers change, so the two passes do not overlap on
    // one layer list.
    loading.stopLoader();
    loading.replaceLayers (entry.mapping);

    for (auto& place : stringPlaces)
        place.store (0.5f, std::memory_order_relaxed);

    loading.startLoader (entry.monolithPath);
}
