#pragma once

#include <juce_core/juce_core.h>

/** A tool's arguments as text: the terminal and the file system hand them over as UTF-8 (the
    framework's own constructors would read them as 8-bit characters, so "Flügel" became
    "FlÃ¼gel"). The program's name is left out. */
inline juce::StringArray commandLineArguments (int argc, const char* const* argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}
