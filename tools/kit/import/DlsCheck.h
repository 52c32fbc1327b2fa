#pragma once

#include <juce_core/juce_core.h>

namespace kit::import
{
/** Looks at the parts of a DLS or GigaSampler file that libgig uses without checking them, once
    riffStructureIsSound has passed: the wave pool table, each wave's format (libgig divides by its
    frame size), the sample loops it allocates by their claimed count, each DLS region's wave link
    (an index into the table) and each GigaSampler region's dimensions (indices into a fixed array
    of 256 and a 128-entry velocity table). Fails with what is damaged. `gigaSampler` chooses the
    reader the file goes to, as its extension does. */
bool dlsContentIsSound (const juce::File& file, bool gigaSampler, juce::String& error);
} // namespace kit::import
