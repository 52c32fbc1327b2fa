#pragma once

#include "model/JuceHeaders.h"

/** What memory this process can still take without the kernel killing it or an allocation
    failing: the least of the machine's available memory, the room left under the process's
    address-space limit and the room left in its control group. A load checks a set's needs
    against it before it decodes a byte, so a set too large for the machine is refused with a
    message instead of taking the host down. */
namespace MemoryBudget
{
/** Bytes available now; a large number when no limit can be read. Any thread but the audio thread. */
juce::int64 availableBytes();

/** Bytes as a person reads them: "812 MB", "5.9 GB". */
juce::String describe (juce::int64 bytes);
} // namespace MemoryBudget
