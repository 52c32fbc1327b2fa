#pragma once

#include "SoundLayer.h"

/** A point that is also a layer of further points; one node serves both roles. It plays one of
    its points (random or round robin) or all of them. Held only through SoundPoint references. */
class MultiPoint : public SoundPoint, public SoundLayer
{
public:
    enum MultiType : int
    {
        random = 0,
        roundRobin = 1,
        all = 2
    };

    MultiPoint (SoundLayer* owningLayer, juce::ValueTree soundNode);

    bool appliesToNote (int note) override { return true; }
    bool appliesToChannel (int channel) override { return true; }
    void createPlayers (PlayerMaker& maker) override;
    void setLayer (SoundLayer* newLayer) override;
    void addPoint (SoundPoint* point) override;

    /** A round robin plays the entry after the one it played last; before its first note it
        counts as having played entry `roundRobinStart`, so the first note plays the second. */
    static constexpr int roundRobinStart = 0;
    static int nextRoundRobinEntry (int previous, int count) noexcept { return (previous + 1) % count; }

    /** The sub-layer role. */
    SoundLayer& subLayer() noexcept { return *this; }

    juce::ValueTree state;
    juce::CachedValue<bool> expanded;
    AtomicCachedValue<MultiType> multiType;
    int nextIndex = roundRobinStart;

private:
    juce::Random randomSource { juce::Time::getHighResolutionTicks() };
};

QUELLIN_INT_CODE_CONVERTER (MultiPoint::MultiType)
