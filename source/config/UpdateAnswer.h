#pragma once

#include <juce_core/juce_core.h>

/** Reading the product-information service's answer, which comes from the network and is
    trusted in nothing: the framework's JSON parser recurses once per nesting level, so the
    nesting is bounded before it parses. */
namespace UpdateAnswer
{
/** The answer's nesting is at most this deep; the real one is a flat object. */
constexpr int maxNesting = 32;

/** True when no array or object in the text nests deeper than `maxNesting` (strings skipped). */
bool isShallow (const juce::String& answer);

/** The "version" member of the answer's top-level object as text; empty for anything else,
    including bytes that are not valid UTF-8. */
juce::String publishedVersion (const void* answer, size_t numBytes);
} // namespace UpdateAnswer
