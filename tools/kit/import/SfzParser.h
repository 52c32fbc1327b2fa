#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <vector>

/** Reads the text of an SFZ file into regions, each with every opcode it inherits from its
    <global>, <master> and <group> headers. #define substitutes $NAMEs; <control> gives
    default_path. */
namespace kit::import::sfz
{
using Opcodes = std::map<juce::String, juce::String>;

struct Region
{
    Opcodes opcodes;
    int line = 0;
};

struct File
{
    std::vector<Region> regions;
    juce::String defaultPath;
    juce::StringArray unknownHeaders;
};

bool parse (const juce::String& text, File& out, juce::String& error);

/** A key opcode's value, a MIDI number or a note name (c4 = 60), or -1. */
int keyValue (const juce::String& value);
} // namespace kit::import::sfz
