#pragma once

#include "model/PointFilter.h"

#include <functional>
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <vector>

/** What every importer produces: recordings and the regions that play them, in the terms the
    common formats share (key and velocity ranges, root key, tuning, gain, loop, trigger). */
namespace kit::import
{
struct Recording
{
    juce::String name;              // shown in errors and warnings
    juce::AudioBuffer<float> audio; // one to eight channels, when read with the source
    double sampleRate = 44100.0;
    /** The width its values hold exactly (the source's, unless placing it scaled them): a set of
        recordings of 16 bits or fewer is written at 16 bits, which the instrument holds so. */
    int bitsPerSample = 24;

    /** Reads the frames from the source when the set comes to them (again, if it needs them again
        after letting them go), for recordings not read with the source: `frames` and `channels`
        say what it delivers. The error names the recording. */
    std::function<bool (juce::AudioBuffer<float>& audio, juce::String& error)> read;
    int frames = 0, channels = 0;

    int numFrames() const { return read ? frames : audio.getNumSamples(); }
    int numChannels() const { return read ? channels : audio.getNumChannels(); }
};

/** A SoundFont's low-pass filter as it stands for a played note: cutoff (0 for none) and
    resonance (two poles, the resonance 3 dB above a flat response, the pass band lowered by half
    of it). */
struct LowPass
{
    double cutoffHz = 0.0;
    double resonanceDb = 0.0;
};

struct Region
{
    int recording = -1;
    int loKey = 0, hiKey = 127;
    int loVel = 1, hiVel = 127;
    int rootKey = 60;
    double tuneCents = 0.0;
    double gainDb = 0.0;     // the source's own attenuation or amplification
    int start = 0, end = -1; // frames of the recording; end -1 means its end
    bool loop = false;
    int loopStart = 0, loopEnd = 0;    // frames of the recording, end exclusive
    int loopCrossfade = 0;             // frames before the loop's end faded into its start
    bool release = false;              // sounds when the key is let go
    bool releaseOnlyPedalUp = false;   // ... and only when the sustain pedal is up then
    double heldDecayDbPerSecond = 0.0; // a release sound this much softer per second held
    /** Sounds when the sustain pedal goes down or comes up, by no key (a pedal's own noise). */
    enum class Pedal
    {
        none,
        down,
        up
    };
    Pedal pedal = Pedal::none;
    int randomChoices = 1, randomChoice = 0; // one of several regions played at random, each as often
    bool followsKey = true;                  // repitched to the key played; false plays the recording at its own pitch
    int seqLength = 1, seqPosition = 1;      // round robin
    double releaseSeconds = 0.3;             // fade when the key is let go
    double attackSeconds = 0.0;              // level envelope of the source: rising this long,
    double holdSeconds = 0.0;                // full level this long,
    double decaySeconds = 0.0;               // then falling 100 dB per this time
    double sustainDb = 0.0;                  // down to this level (0 or below)
    /** The envelope above is the source's own, its release included: the point plays it whatever
        the instrument's envelope is. Without it, only a region that has an attack, hold or decay does. */
    bool ownEnvelope = false;
    std::function<LowPass (int key, int velocity)> lowpass; // the source's low-pass where the key and
                                                            // velocity played set it; empty for none
    FilterShape filter;                                     // a low-pass the voice runs (an SFZ's)
    std::vector<float> velocityDb;                          // the source's level at velocity 0..127 in decibels; empty:
                                                            // in proportion to the velocity, as the instrument plays
};

struct SourceInstrument
{
    juce::String name;
    /** The preset or instrument read, when the source holds several: its set is named after it
        (made unique within the source), so that each of them can be a set of its own. Empty for
        a source of one. */
    juce::String presetName;
    std::vector<Recording> recordings;
    std::vector<Region> regions;
    juce::StringArray warnings;
    /** Keys above this one have no dampers in the source (-1: it does not say). */
    int highestDamperKey = -1;
    juce::StringArray libraryComplaints; // what the reading library said of the source, a line each
    std::shared_ptr<void> openSource;    // the source file, kept open for the recordings' readers
};

/** Reports how far a long step has come, 0..1. */
using ProgressCallback = std::function<void (const juce::String& stage, double fraction)>;
} // namespace kit::import
