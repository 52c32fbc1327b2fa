/*
 * Picks the list of numeric properties, each with its range and default, that belongs to a sound,
 * layer or mapping node. Each list is built once, on first use, and returned by reference, so a
 * caller may hold on to it. The sound lists start from one common list, so a number added there
 * reaches every sound type.
 */
#include "MappingNumbers.h"

namespace MappingNumbers
{
const std::vector<Property>& ofSound (const juce::String& type)
{
    // Must stay ahead of the other lists, which copy it while they are initialised.
    static const std::vector<Property> common {
        detuneCents,         maxNoteOnLength,      attack,
        decay,               sustain,              release,
        pointGain,           hold,                 heldDecay,
        filterType,          filterCutoff,         filterResonance,
        filterKeyTrack,      filterKeyCenter,      filterVelocityTrack,
        filterEnvelopeDepth, filterEnvelopeDelay,  filterEnvelopeAttack,
        filterEnvelopeHold,  filterEnvelopeDecay,  filterEnvelopeSustain,
        filterEnvelopeRelease
    };
    static const std::vector<Property> sampler = []
    {
        auto all = common;
        all.insert (all.end(),
                    { sourceSampleRate, rootMidiNote, maxSampleLengthSeconds, monolithStartSample, monolithEndSample,
                      startSample, endSample, loopCrossfadeSeconds, loopStart, loopEnd, storedRmsLevel });
        return all;
    }();
    static const std::vector<Property> oscillator = []
    {
        auto all = common;
        all.push_back (transpose);
        return all;
    }();

    // A multi point's gain is its sub-layer's: its points play at it.
    static const std::vector<Property> multi = []
    {
        auto all = common;
        // Both entries name Ids::gain, but pointGain falls back to 0 and layerGain to 1, so a
        // multi node without a gain reads 1. Replacing rather than appending keeps the property
        // listed once.
        std::replace_if (
            all.begin(), all.end(), [] (const Property& p) { return p.id == &Ids::gain; }, layerGain);
        return all;
    }();

    if (type == SoundTypes::sampler)
        return sampler;
    if (type == SoundTypes::multi)
        return multi;
    // Any other type text, unknown or empty ones included, gets the oscillator's list.
    return oscillator;
}

const std::vector<Property>& ofLayer()
{
    static const std::vector<Property> layer { layerGain };
    return layer;
}

const std::vector<Property>& ofMapping()
{
    static const std::vector<Property> mapping { highestDamperKey };
    return mapping;
}
} // namespace MappingNumbers
