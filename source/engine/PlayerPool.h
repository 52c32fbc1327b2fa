#pragma once

#include "BasicSynthSoundPlayer.h"
#include "ReleaseQueue.h"
#include "SamplerSoundPlayer.h"

#include <algorithm>
#include <new>

/** Fixed storage for every player the voices can hold at once. A player is built in place when a
    note starts and goes back when its last reference ends (see the delete policy in
    SoundPoint.h), its point and sample references handed to the release queue, so starting and
    ending notes neither allocates nor frees. The free list has no lock: the audio thread uses it
    while rendering, other threads only while they hold the render lock or nothing renders. */
class PlayerPool
{
public:
    PlayerPool (int capacity, ReleaseQueue& releases);
    ~PlayerPool();

    /** Builds a player in a free slot; null when every slot is taken (the note then lacks it). */
    template <typename PlayerType, typename... Args>
    SoundPlayer::Ptr acquire (Args&&... args) noexcept
    {
        static_assert (sizeof (PlayerType) <= sizeof (Slot) && alignof (PlayerType) <= alignof (Slot));

        if (freeSlots.empty())
            return nullptr;

        auto* slot = freeSlots.back();
        freeSlots.pop_back();

        auto* player = new (slot->bytes) PlayerType (std::forward<Args> (args)...);
        player->pool = this;
        player->poolSlot = slot;
        return player;
    }

    /** Takes back a player whose last reference ended. */
    void release (SoundPlayer* player) noexcept;

    int capacity() const noexcept { return (int) slots.size(); }
    int available() const noexcept { return (int) freeSlots.size(); }

private:
    struct alignas (std::max (alignof (SamplerSoundPlayer), alignof (BasicSynthSoundPlayer))) Slot
    {
        std::byte bytes[std::max (sizeof (SamplerSoundPlayer), sizeof (BasicSynthSoundPlayer))];
    };

    std::vector<Slot> slots;
    std::vector<Slot*> freeSlots;
    ReleaseQueue& releases;

    JUCE_DECLARE_NON_COPYABLE (PlayerPool)
};
