#pragma once

#include <juce_core/juce_core.h>

/** Checks a properties file in the framework's XML form before the framework opens it: it
    parses the whole file on reading, and every value that looks like XML again on each save, so
    a hostile value hurts at the next write even if nothing reads it. */
namespace PropertiesFileCheck
{
/** Why the framework must not read the file, or empty when it may (or when there is no file). */
juce::String problemWith (const juce::File& file);

/** Moves a file with a problem aside (to "<name>.unreadable", never overwriting an earlier one)
    and logs a line, so the user keeps it and the first write does not replace its keys. */
void setAsideIfUnreadable (const juce::File& file);
} // namespace PropertiesFileCheck
