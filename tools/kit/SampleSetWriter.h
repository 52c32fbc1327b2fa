#pragma once

#include "KitTrees.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Writing sample sets: a FLAC monolith and the mapping that points into it. */
namespace kit
{
/** Collects recordings back to back into one monolith and tells each its frame range. */
class MonolithBuilder
{
public:
    MonolithBuilder (int numChannels, double sampleRate);

    /** Appends audio (a mono source feeds every channel); returns its frame range. */
    juce::Range<int> append (const juce::AudioBuffer<float>& audio);

    /** Appends `length` frames of the audio from `start`. */
    juce::Range<int> append (const juce::AudioBuffer<float>& audio, int start, int length);

    /** Makes room for this many frames in all, so that appending never copies what is there. */
    void reserve (int totalFrames);

    juce::AudioBuffer<float> getAudio() const;

    /** The frames appended so far, without a copy; valid until the next append. */
    juce::AudioBuffer<float> view() const;
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    int numChannels;
    double sampleRate;
    juce::AudioBuffer<float> audio;
    int used = 0;
};

/** A sampler node that plays a monolith range at its own rate. */
juce::ValueTree monolithSampler (juce::Range<int> range, double sampleRate, int rootNote, int velocity,
                                 const Properties& properties = {});

/** Writes an audio file in the format its extension names (flac, wav). */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
                     juce::String& error);

/** Writes "<baseName>.flac" and "<baseName>.kmap" (with "monolithpath") into the folder. */
bool writeSampleSet (const juce::File& folder, const juce::String& baseName, juce::ValueTree mappingRoot,
                     const MonolithBuilder& monolith, juce::String& error, int bitsPerSample = 16);
} // namespace kit
