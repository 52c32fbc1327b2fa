#pragma once

#include "JuceHeaders.h"

#include <memory>

/** XML from outside the instrument (a host's state, a mapping file, a settings file) is checked
    before the framework's parser sees it: that parser recurses once per nesting level (a deep
    document overflows the stack), trusts UTF-8 validity, and never returns on a processing
    instruction followed by text inside an element. */
namespace UntrustedXml
{
struct Limits
{
    size_t maxBytes;
    int maxDepth; // element nesting, the root counting as 1
};

/** A "settings" element has no children; a little room is left for wrappers. */
inline constexpr Limits settingsLimits { 1024 * 1024, 4 };

/** layer / sounds / sound / point, with multi points nesting sounds in sounds. */
inline constexpr Limits mappingLimits { 16 * 1024 * 1024, 32 };

/** A properties file: its values, with XML values nested inside them (ours stay far below the
    size; the framework parses long escaped values in quadratic time). */
inline constexpr Limits propertiesFileLimits { 1024 * 1024, 16 };

/** Why text is refused, or empty when the framework's parser may have it. The text ends at its
    first zero byte. */
juce::String check (const char* utf8, size_t numBytes, Limits limits);

/** The document element, or null when the text is refused or does not parse. */
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, Limits limits);
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Limits limits);

/** Reads a file no bigger than the limit and parses it as above. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Limits limits);

/** Why the file is refused (too big, unreadable, or its text is), or empty. */
juce::String checkFile (const juce::File& file, Limits limits);

/** True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (const char* utf8, size_t numBytes);
} // namespace UntrustedXml
