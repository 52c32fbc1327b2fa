#pragma once

#include "SoundPoint.h"
#include "ValueConverters.h"

/** A point that plays a generated sine or noise at the note's pitch. */
class BasicSynthSoundPoint : public SoundPoint
{
public:
    enum Waveform : int
    {
        sine = 0,
        noise = 1
    };

    BasicSynthSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode);

    bool appliesToNote (int note) override { return true; }
    bool appliesToChannel (int channel) override { return true; }
    void createPlayers (PlayerMaker& maker) override { maker.makePlayer (*this); }

    /* Both copies listen to the node, so a changed property replaces them without a reload. */
    ConstrainedCachedValue<Waveform> waveform;
    ConstrainedCachedValue<int> transpose;
};

QUELLIN_INT_CODE_CONVERTER (BasicSynthSoundPoint::Waveform)
