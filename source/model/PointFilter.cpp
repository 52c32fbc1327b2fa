/*
 * Binds a sound node's filter numbers to cached values and copies them into a plain FilterShape,
 * so that a voice works on its own numbers and not on the tree.
 */
#include "PointFilter.h"

#include "MappingNumbers.h"

PointFilter::PointFilter (juce::ValueTree node)
    : type (node, MappingNumbers::filterType),
      cutoff (node, MappingNumbers::filterCutoff),
      resonance (node, MappingNumbers::filterResonance),
      keyTrack (node, MappingNumbers::filterKeyTrack),
      keyCenter (node, MappingNumbers::filterKeyCenter),
      velocityTrack (node, MappingNumbers::filterVelocityTrack),
      depth (node, MappingNumbers::filterEnvelopeDepth),
      delay (node, MappingNumbers::filterEnvelopeDelay),
      attack (node, MappingNumbers::filterEnvelopeAttack),
      hold (node, MappingNumbers::filterEnvelopeHold),
      decay (node, MappingNumbers::filterEnvelopeDecay),
      sustain (node, MappingNumbers::filterEnvelopeSustain),
      release (node, MappingNumbers::filterEnvelopeRelease)
{
}

// Returns by value: a later change to the node reaches the next shape taken, not the ones already
// handed out.
FilterShape PointFilter::shape() const noexcept
{
    FilterShape s;
    // The node's number is the enumerator's value, 1 meaning twoPole, so renumbering
    // FilterShape::Type would change what existing nodes mean.
    s.type = (FilterShape::Type) type.get();
    s.cutoffHz = cutoff.get();
    s.resonanceDb = resonance.get();
    s.keyTrackCents = keyTrack.get();
    s.keyCenter = keyCenter.get();
    s.velocityTrackCents = velocityTrack.get();
    s.depthCents = depth.get();
    s.delay = delay.get();
    s.attack = attack.get();
    s.hold = hold.get();
    s.decay = decay.get();
    s.sustain = sustain.get();
    s.release = release.get();
    return s;
}
