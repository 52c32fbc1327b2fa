#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <string>

/** Names from outside (a source's preset and instrument names, file names) as a set may hold them:
    every character one an XML 1.0 document can carry, and file names the file system and a user
    can handle. */
namespace kit
{
/** Text a source file stores as bytes: UTF-8 where it is valid UTF-8, otherwise Windows' Latin-1
    (what older tools wrote), with the control characters cleaned as legalName() does. */
juce::String sourceText (const std::string& bytes);

/** The text with each control character (tab and line breaks too) replaced by a space and each
    character XML cannot carry (a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF) by U+FFFD, then
    trimmed. Applying it twice changes nothing more. */
juce::String legalName (const juce::String& text);

/** A legal name that also serves as a file name: none of the characters file systems refuse, not
    hidden (no leading dot), short enough in bytes for any file system with an extension added, and
    `fallback` when nothing is left. */
juce::String legalFileName (const juce::String& text, const juce::String& fallback);

/** Applies legalName() to every text property of the tree and of its descendants. */
void makeNamesLegal (juce::ValueTree tree);
} // namespace kit
