#pragma once

#include "model/JuceHeaders.h"

namespace kit::import
{
/** Walks a relative path written in a source (either slash) onto `parts`, a folder already split
    into its names: "." stays, ".." goes up. False for a path that is absolute, names a drive, or
    climbs above `parts`' top; the result is judged again once the dots are gone, so
    "sub/../c:x" does not become a drive. */
bool walkRelativePath (juce::StringArray& parts, const juce::String& path);
} // namespace kit::import
