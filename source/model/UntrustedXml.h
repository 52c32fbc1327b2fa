#pragma once

#include "JuceHeaders.h"

#include <memory>

/** XML from outside the instrument (a host's state, default settings, a mapping file, a settings
    file) is read here and nowhere else. The reader is expat, a streaming parser that runs in time
    linear in its input and keeps open elements on a heap stack, so no document can make it loop
    or recurse; our handlers build the framework's XmlElement tree. The framework's own parser
    never sees outside text: it recurses once per nesting level, trusts UTF-8 validity, and
    never returns on some malformed documents. */
namespace UntrustedXml
{
struct Limits
{
    size_t maxBytes;
    int maxDepth; // element nesting, the root counting as 1

    /** The framework adds attributes one by one, each time walking those it has, and a ValueTree
        does the same: the cost grows with the square of this number (ours carry about 20). */
    int maxAttributesPerElement = 256;
};

/** A "settings" element has no children; a little room is left for wrappers. */
inline constexpr Limits settingsLimits { 1024 * 1024, 4 };

/** layer / sounds / sound / point, with multi points nesting sounds in sounds. */
inline constexpr Limits mappingLimits { 16 * 1024 * 1024, 32 };

/** A properties file: its values, with XML values nested inside them. */
inline constexpr Limits propertiesFileLimits { 1024 * 1024, 16 };

/** Why the text is refused, or empty when it reads. The text ends at its first zero byte; it
    must be UTF-8 (whatever its declaration says), hold one document element, and carry no
    document type declaration and no processing instruction after the prolog. */
juce::String check (const char* utf8, size_t numBytes, Limits limits);

/** The document element, or null when the text is refused (see check()). */
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, Limits limits);
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Limits limits);

/** The document element, or null with the reason in `problem`. */
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, Limits limits, juce::String& problem);

/** Reads a regular file no bigger than the limit (a FIFO or a device is refused, never waited
    on) and parses it as above. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Limits limits);
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Limits limits, juce::String& problem);

/** Why the file is refused (missing, not a regular file, too big, unreadable, or its text is),
    or empty. */
juce::String checkFile (const juce::File& file, Limits limits);

/** True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (const char* utf8, size_t numBytes);
} // namespace UntrustedXml
