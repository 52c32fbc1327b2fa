#pragma once

#include <juce_core/juce_core.h>

namespace kit::import
{
enum class SourceKind
{
    folder,
    soundFont,    // RIFF "sfbk": SoundFont 2 or 3
    downloadable, // RIFF "DLS ": DLS or GigaSampler
    sfz,
    unknown
};

/** What a source is, known by its content: a name's extension may be wrong (an SF3 named .sf2, a
    link named for one format pointing at another). A text file is SFZ when it holds an SFZ header
    or is named .sfz. */
SourceKind sourceKindOf (const juce::File& source);
} // namespace kit::import
