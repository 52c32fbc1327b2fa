#pragma once

#include <juce_core/juce_core.h>

namespace kit::import
{
enum class SourceKind
{
    folder,
    soundFont,   // RIFF "sfbk": SoundFont 2 or 3
    dls,         // RIFF "DLS "
    gigaSampler, // RIFF "DLS " with GigaSampler's own chunks
    sfz,
    decentSampler, // a Decent Sampler preset (XML rooted at <DecentSampler>), library (zip) or bundle (folder)
    unknown
};

/** What a source is, known by its content: a name's extension may be wrong (an SF3 named .sf2, a
    link named for one format pointing at another). A DLS file is GigaSampler's when it has the
    chunks GigaStudio writes (or, lacking them, its name says so); a text file is SFZ when it holds
    an SFZ header or is named .sfz. A folder is a Decent Sampler bundle when it is named .dsbundle or
    holds a .dspreset; any zip archive is taken for a Decent Sampler library. */
SourceKind sourceKindOf (const juce::File& source);

/** A source read by the DLS and GigaSampler reader. */
inline bool isDownloadable (SourceKind kind)
{
    return kind == SourceKind::dls || kind == SourceKind::gigaSampler;
}
} // namespace kit::import
