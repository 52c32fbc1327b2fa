#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Input built the way a hostile file, host or network would send it, for the entries that
    read untrusted text. */
namespace hostile
{
struct Text
{
    const char* what;
    std::string bytes;
};

/** `<a>` nested `depth` deep and closed again (100,000 deep is about 700 KB). */
std::string deepNesting (int depth);

/** An element opened again and again and never closed, `bytes` long. */
std::string unclosedBlob (size_t bytes);

/** The four kinds every untrusted-XML entry must refuse: 100,000-deep nesting, a 3 MB unclosed
    blob, a processing instruction followed by text, and invalid UTF-8. Each is rooted at
    `rootTag` (with `attributes`) so that only the hostile part makes it unacceptable. */
std::vector<Text> xmlCases (const std::string& rootTag, const std::string& attributes = {});

/** Two inputs the fuzzers found that never returned from the framework's XML parser: a
    132-byte mapping file, and a 128-byte saved state (a whole blob, its header claiming more
    text than follows). */
std::string fuzzFoundMapping();
juce::MemoryBlock fuzzFoundStateBlob();

/** Rewrites the 36-bit total-samples field of a FLAC file's STREAMINFO block; false when the
    bytes are not a FLAC file. */
bool claimFlacLength (juce::MemoryBlock& flac, juce::uint64 frames);

/** Rewrites the size of a WAV file's data chunk; false when it has none. */
bool claimWavDataBytes (juce::MemoryBlock& wav, juce::uint32 bytes);

/** The framework's binary XML wrapper around `text`, as a host stores a state. */
juce::MemoryBlock stateBlob (const std::string& text);
} // namespace hostile
