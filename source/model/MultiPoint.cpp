/*
 * Passes a request for players on to one child point or to all of them, as the multi type says.
 * The point and its sub-layer share one node, and the sub-layer takes the owning layer's colour,
 * both at construction and when the point changes layer.
 */
#include "MultiPoint.h"

MultiPoint::MultiPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : SoundPoint (owningLayer, soundNode),
      SoundLayer (owningLayer != nullptr ? owningLayer->instrumentSettings : nullptr, soundNode),
      state (soundNode)
{
    expanded.referTo (state, Ids::expanded, nullptr, true);
    multiType.referTo (state, Ids::multiType, nullptr, roundRobin);

    if (owningLayer != nullptr)
        SoundLayer::setColour (owningLayer->colour.get());
}

void MultiPoint::createPlayers (PlayerMaker& maker)
{
    auto& children = SoundLayer::points;
    const int count = children.size();

    // Both the round robin's modulo and the random draw need a count above zero.
    if (count == 0)
        return;

    switch (multiType.get())
    {
        case roundRobin:
            // With three children and the start at 0, successive notes play entries 1, 2, 0. The
            // modulo also brings the index back into range after children were removed.
            nextIndex = nextRoundRobinEntry (nextIndex, count);
            children.getUnchecked (nextIndex)->createPlayers (maker);
            break;

        case random:
            nextIndex = randomSource.nextInt (count);
            children.getUnchecked (nextIndex)->createPlayers (maker);
            break;

        case all:
        default:
            for (auto* child : children)
                child->createPlayers (maker);
            break;
    }
}

void MultiPoint::setLayer (SoundLayer* newLayer)
{
    SoundPoint::setLayer (newLayer);
    // The layer is dereferenced here, so it must not be null, although the constructor accepts a
    // null owner.
    SoundLayer::setColour (newLayer->colour.get());
}

void MultiPoint::addPoint (SoundPoint* point)
{
    point->setLayer (this);
    SoundLayer::setColour (SoundLayer::colour.get());
}
