#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** Writes small SoundFont 2 files for the import tests: one instrument per preset, one zone per
    instrument zone, 16-bit samples; or SoundFont 3 files, their samples Ogg Vorbis streams. */
namespace sf2test
{
struct Sample
{
    juce::String name;
    std::vector<float> frames;
    int rate = 44100;
    int root = 60;
    int pitchCorrection = 0;
    int loopStart = 0, loopEnd = 0; // frames of the sample
    int link = -1;                  // the other channel's sample index, for stereo pairs
    int type = 1;                   // 1 mono, 2 right, 4 left
};

/** A modulator record: sources, destination and amount as the format codes them. */
struct Modulator
{
    int source = 0, destination = 0, amount = 0, amountSource = 0, transform = 0;
};

struct Zone
{
    int sample = 0;
    int loKey = 0, hiKey = 127, loVel = 0, hiVel = 127;
    int attenuationCb = 0;
    int fineTune = 0;
    bool loop = false;
    int rootKey = -1;                               // overriding the sample's, when set
    std::vector<std::pair<int, int>> generators {}; // further generators: operator, amount
    std::vector<Modulator> modulators {};           // the zone's own
};

struct Preset
{
    juce::String name;
    int bank = 0, program = 0;
    std::vector<Zone> zones;
    int globalAttenuationCb = 0; // an instrument global zone when not 0
    int presetAttenuationCb = 0; // on the preset zone, added to the instrument's
};

/** How the file is laid out. */
struct Layout
{
    bool oggSamples = false;  // a SoundFont 3: each sample an Ogg Vorbis stream of the 16-bit frames
    bool padOddChunks = true; // some writers leave out the pad byte after an odd-sized chunk
};

bool write (const juce::File& file, const std::vector<Sample>& samples, const std::vector<Preset>& presets,
            const Layout& layout = {});
} // namespace sf2test
