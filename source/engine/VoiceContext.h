#pragma once

#include "PlayerScratch.h"

#include <juce_core/juce_core.h>

class InstrumentSettings;
struct TuningTable;
class PlayerPool;
class ReleaseQueue;

namespace juce
{
class AudioPlayHead;
}

/** What a voice and its players may read of, and ask from, the synthesizer that owns them: the
    settings (their atomic copies), players from the pool, the queue for references they give up,
    the render clock and the host's play head. Nothing else upward: the rules that concern several
    voices at once stay with the synthesizer. Audio thread, or a thread holding the render lock. */
class VoiceContext
{
public:
    virtual const InstrumentSettings& getSettings() const noexcept = 0;
    virtual PlayerPool& getPlayerPool() noexcept = 0;

    /** The pitch of every key for the block being rendered. */
    virtual const TuningTable& getTuning() const noexcept = 0;
    virtual ReleaseQueue& getReleases() noexcept = 0;

    /** Milliseconds of output rendered so far; the clock for how long a key was held, so that
        offline renders time release sounds like real-time playback. */
    virtual juce::uint32 getRenderedMillis() const noexcept = 0;

    /** True while rendering offline (a host's bounce, a tool's render): a voice may then wait
        for data from disk instead of playing silence for it. */
    virtual bool mayWaitForData() const noexcept { return false; }

    /** The host's play head while rendering, or null. */
    virtual juce::AudioPlayHead* getPlayHead() const = 0;

    /** How loud each channel pair of a many-channel recording plays; all 1 until an editor
        mixes them. */
    ChannelPairGains channelPairs;

    /** Where the players stage their blocks, one player after another (audio thread). */
    PlayerScratch playerScratch;

    /** What every sample player's block settings read of the synthesizer's own state (the tuning
        table's serial, the settings' Detune, bend range and voice compressions), taken once a
        block before any voice renders (audio thread). Its serial moves whenever any of them did,
        so a player checks one number for all of them. */
    struct BlockInputs
    {
        std::uint32_t tuning = 0;
        int detune = 0, bendRange = 0;
        float forwardCompress = 0.0f, reverseCompress = 0.0f;
        bool operator== (const BlockInputs& o) const noexcept
        {
            return tuning == o.tuning && detune == o.detune && bendRange == o.bendRange
                   && forwardCompress == o.forwardCompress && reverseCompress == o.reverseCompress;
        }
    };
    BlockInputs blockInputs;
    std::uint32_t blockInputsSerial = 1; // never 0: a player's own 0 means it has none yet

protected:
    ~VoiceContext() = default;
};
