/*
 * Ties a point to its sound node and builds the right kind of point from such a node. The
 * constructor binds the settings to that node and hands its "point" child to NVStore.
 * createSoundPoint() makes the object but adds it to no list; the layer that calls it does so.
 * setLayer() later moves object and node together.
 */
#include "SoundPoint.h"

#include "BasicSynthSoundPoint.h"
#include "MappingNumbers.h"
#include "MultiPoint.h"
#include "SamplerSoundPoint.h"
#include "SoundLayer.h"

SoundPoint::SoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : NVStore (soundNode.getChildWithName (Ids::point)),
      state (soundNode),
      shouldRepitch (soundNode, Ids::shouldRepitch, nullptr, false),
      shouldUseVelocity (soundNode, Ids::shouldUseVelocity, nullptr, false),
      detuneCents (soundNode, MappingNumbers::detuneCents),
      maxNoteOnLength (soundNode, MappingNumbers::maxNoteOnLength),
      heldDecayDbPerSecond (soundNode, MappingNumbers::heldDecay),
      filter (soundNode),
      layer (owningLayer),
      attack (soundNode, MappingNumbers::attack),
      decay (soundNode, MappingNumbers::decay),
      sustain (soundNode, MappingNumbers::sustain),
      release (soundNode, MappingNumbers::release),
      gain (soundNode, MappingNumbers::pointGain),
      ownEnvelope (soundNode, Ids::ownEnvelope, nullptr, false),
      hold (soundNode, MappingNumbers::hold)
{
    // Connected in the body because changes is declared last and is not yet initialised while the
    // values are.
    shouldRepitch.countChangesIn (changes);
    detuneCents.countChangesIn (changes);
    gain.countChangesIn (changes);
}

SoundPoint::~SoundPoint() = default;

bool SoundPoint::appliesToNote (int)
{
    return true;
}
bool SoundPoint::appliesToChannel (int)
{
    return true;
}

void SoundPoint::setLayer (SoundLayer* newLayer)
{
    jassert (newLayer != nullptr);
    // Leaving the old layer's list releases a reference; this one keeps the point alive until the
    // move is done.
    const Ptr keepAlive (this);

    newLayer->points.add (this);

    if (layer != nullptr)
        layer->points.removeObject (this);

    // A node has one parent at most, so it leaves the old one before it joins the new.
    state.getParent().removeChild (state, nullptr);

    auto sounds = newLayer->state.getChildWithName (Ids::sounds);
    if (sounds.isValid())
        sounds.appendChild (state, nullptr);

    layer = newLayer;
    // layer is a plain pointer that no counted value watches, so the counter is raised by hand
    // once it is set.
    changes.fetch_add (1, std::memory_order_release);
}

SoundPoint::Ptr createSoundPoint (SoundLayer* layer, juce::ValueTree soundNode)
{
    const auto type = soundNode[Ids::type].toString();

    if (type == SoundTypes::sampler)
        return new SamplerSoundPoint (layer, soundNode);

    if (type == SoundTypes::multi)
        return new MultiPoint (layer, soundNode);

    return new BasicSynthSoundPoint (layer, soundNode);
}
