#pragma once

#include "loading/FlacDecoding.h"
#include "model/JuceHeaders.h"

/** Measures each recording's RMS level (its loudest channel's, over its frames that
    exist) in one pass over
    the monolith, holding one stretch at a time: for streamed recordings whose set does not say
    their level. The same values, bit for bit, as measuring the decoded monolith. False when the
    monolith cannot be read or `keepGoing` stopped it. */
bool measureSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                         std::vector<float>& levels, const FlacDecoding::Progress& keepGoing);

/** The levels measureSliceLevels gives, measured once per monolith and kept in the user's cache
    ($XDG_CACHE_HOME, else ~/.cache, / "quellin" / "levels", one file per monolith named by a hash
    of its path). An entry holds the monolith's path, size and modification time; when any of them
    differs, or a range is missing, the monolith is measured again and the entry rewritten. A
    cache that cannot be read or written costs only the pass. */
bool cachedSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                        std::vector<float>& levels, const FlacDecoding::Progress& keepGoing);

/** The cache's half of cachedSliceLevels: true, with the levels, only when the cache holds every
    range for the monolith as it is now. Reads no audio. */
bool readCachedSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                            std::vector<float>& levels);

/** The folder the cache lives in. */
juce::File sliceLevelCacheFolder();
