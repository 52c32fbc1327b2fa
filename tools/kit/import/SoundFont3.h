#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit::import
{
/** A SoundFont 3: a SoundFont 2 whose samples are Ogg Vorbis streams. A compressed sample's header
    gives its stream's byte offsets in the sample chunk as start and end, its loop points in decoded
    frames from the sample's start, and its type has the 0x10 bit.

    libgig reads version 2 only and checks every header against the sample chunk, so it is handed
    an image of the file in SoundFont 2 terms: the same INFO and preset data, version 2, each
    compressed sample starting at 0 with its loop points as they are, and a sample chunk long
    enough for those headers that is a hole in memory (no data, no cost). Presets, instruments and
    zones are read by libgig as for a SoundFont 2; the samples are decoded here from the file
    itself, one at a time as the set comes to them. */
class SoundFont3
{
public:
    ~SoundFont3();

    /** The file read as a SoundFont 3; nullptr when it is another version (the error left empty)
        or cannot be read as one (the error says why). */
    static std::unique_ptr<SoundFont3> open (const juce::File& file, juce::String& error);

    /** The SoundFont 2 image for libgig, valid while this lives. */
    std::string imagePath() const;

    /** Frames of sample `index` (in header order) once decoded; 0 when its data cannot be read. */
    size_t frames (int index);

    /** The frames of sample `index`, mono, as many as `frames` says; false with an error when its
        data cannot be read. */
    bool read (int index, std::vector<float>& out, juce::String& error);

private:
    struct Header
    {
        juce::int64 start = 0, end = 0;
        bool compressed = false;
    };

    SoundFont3() = default;
    bool writeImage (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& info,
                     std::vector<std::pair<juce::String, juce::MemoryBlock>> pdta, juce::String& error);

    juce::File file;
    juce::int64 sampleData = 0, sampleDataSize = 0;
    std::vector<Header> headers;
    std::map<int, size_t> decodedFrames;
    int image = -1;
};
} // namespace kit::import
