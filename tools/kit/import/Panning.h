#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where a source places a recording between the speakers, made part of the recording's own
    channels (the instrument plays every point's channels as they are). */
namespace kit::import
{
/** Channel gains of a mono sound at pan -1 (left) .. 1 (right): constant power, 1 and 1 in the
    middle, as the common SoundFont and SFZ players balance them. */
std::pair<float, float> monoPanGains (double pan);

struct Placed
{
    juce::AudioBuffer<float> audio;
    double gainDb = 0.0; // what the louder side gains: kept out of the audio, which must not clip
    bool exact = true;   // every value kept as it was (or silenced): no gain but 1 or 0 applied
};

/** The audio placed as a source's pan (-1..1) and width (-1..1, 1 as recorded, 0 mono, -1 the
    channels swapped) say: a mono recording becomes two channels unless it stays in the middle;
    a stereo one is narrowed, then each channel gets the gain a mono recording's would there; one
    of several pairs has each pair placed so. */
Placed placed (juce::AudioBuffer<float> audio, double pan, double width);

/** Two channels that each sound on one side at the level their pans give them there. */
Placed pairPlaced (juce::AudioBuffer<float> stereo, double leftPan, double rightPan);
} // namespace kit::import
