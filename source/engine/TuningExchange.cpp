#include "TuningExchange.h"

TuningExchange::TuningExchange()
{
    static_assert (std::atomic<int>::is_always_lock_free);
}

void TuningExchange::publish (const TuningTable& table) noexcept
{
    auto& slot = slots[(size_t) back];
    slot = table;
    slot.serial = ++published;
    // Release: the audio thread that takes this slot sees the whole table.
    back = middle.exchange (back | fresh, std::memory_order_acq_rel) & ~fresh;
}

const TuningTable& TuningExchange::acquire() noexcept
{
    if ((middle.load (std::memory_order_relaxed) & fresh) != 0)
        front = middle.exchange (front, std::memory_order_acq_rel) & ~fresh;
    return slots[(size_t) front];
}
