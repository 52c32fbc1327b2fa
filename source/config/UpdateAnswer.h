#pragma once

#include <juce_core/juce_core.h>

/** Reading the product-information service's answer, which comes from the network and is
    trusted in nothing: the framework's JSON parser recurses once per nesting level and
    accumulates integers without an overflow check, so both are bounded before it parses. */
namespace UpdateAnswer
{
/** The answer's nesting is at most this deep; the real one is a flat object. */
constexpr int maxNesting = 32;

/** Digits in a row: the parser accumulates integers and exponents without an overflow check. */
constexpr int maxDigits = 9;

/** True when the framework's JSON parser may have the text: no array or object nests deeper than
    `maxNesting` and no number runs longer than `maxDigits` digits (strings skipped). */
bool isSafeToParse (const juce::String& answer);

/** The "version" member of the answer's top-level object as text; empty for anything else,
    including bytes that are not valid UTF-8. */
juce::String publishedVersion (const void* answer, size_t numBytes);
} // namespace UpdateAnswer
