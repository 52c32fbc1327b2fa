#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <set>
#include <string>
#include <vector>

/** Reads SFZ text into regions, each with every opcode it inherits from its <global>, <master>
    and <group> headers. #define substitutes $NAMEs, #include splices in other files, <control>
    gives default_path. The work is linear in the text, and every kind of growth (included files,
    their bytes and depth, substituted text, regions, opcodes) has a budget. */
namespace kit::import::sfz
{
using Opcodes = std::map<juce::String, juce::String>;

struct Region
{
    Opcodes opcodes;
    juce::String where; // "piano.sfz line 12"
    /** False when an opcode came from a file outside the source's folder: errors and warnings
        about the region then quote none of its values. */
    bool quotable = true;
    juce::String defaultPath; // the <control> default_path in force where the region stands
};

struct File
{
    std::vector<Region> regions;
    Opcodes control; // the last <control> header's opcodes (default_path as it ended)
    std::set<juce::String> unknownHeaders;
};

/** Where the text and its #includes come from: the SFZ's folder for an import, a table in memory
    for the fuzzer. */
class Sources
{
public:
    virtual ~Sources() = default;

    /** The text of a file named as in an #include (or the top file's name). `quotable` is false for
        a file outside the source's own folder: no error may quote its content. */
    virtual bool read (const juce::String& name, size_t maxBytes, std::string& text, bool& quotable,
                       juce::String& error) = 0;
};

/** An #include's file name as a path inside the SFZ's folder ("a/b.sfzh"), forward slashes, no
    "." or ".." left; empty when it is absolute or climbs out of the folder. */
juce::String pathInside (const juce::String& includeName);

/** The files below an SFZ file's folder, names resolved against it; one that leads elsewhere
    (through a link too) is refused. */
class FolderSources : public Sources
{
public:
    explicit FolderSources (const juce::File& folder) : folder (folder) {}
    bool read (const juce::String& name, size_t maxBytes, std::string& text, bool& quotable,
               juce::String& error) override;

private:
    juce::File folder;
};

struct Limits
{
    size_t maxFileBytes = 4 << 20;    // one file
    size_t maxTotalBytes = 16 << 20;  // every file, counted each time it is included
    int maxFiles = 1000;              // the top file and every #include
    int maxDepth = 16;                // #include nesting
    size_t maxDefineBytes = 16 << 20; // text that #define substitution writes
    size_t maxRegions = 20000;
    size_t maxOpcodes = 500000; // opcodes of every region, the inherited ones included (about 150 bytes each)
};

/** Parses the file `topName` of the sources; the error says where and what went wrong. */
bool parse (const juce::String& topName, Sources& sources, File& out, juce::String& error, const Limits& limits = {});

/** A key opcode's value, a MIDI number or a note name (c4 = 60), or -1. */
int keyValue (const juce::String& value);
} // namespace kit::import::sfz
