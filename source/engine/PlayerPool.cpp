#include "PlayerPool.h"

PlayerPool::PlayerPool (int capacity, ReleaseQueue& releaseQueue)
    : slots ((size_t) capacity), releases (releaseQueue)
{
    freeSlots.reserve (slots.size());

    // Handed out from the back: the first slots first, which keeps a short session's players close.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        freeSlots.push_back (&*it);
}

PlayerPool::~PlayerPool()
{
    // Every player must be back: a live one would outlive its storage.
    jassert (available() == capacity());
}

void PlayerPool::release (SoundPlayer* player) noexcept
{
    auto* slot = static_cast<Slot*> (player->poolSlot);
    player->handOverReferences (releases);
    player->~SoundPlayer();
    freeSlots.push_back (slot);
}

void juce::ContainerDeletePolicy<SoundPlayer>::destroy (SoundPlayer* player) noexcept
{
    if (player->pool != nullptr)
        player->pool->release (player);
    else
        delete player;
}
