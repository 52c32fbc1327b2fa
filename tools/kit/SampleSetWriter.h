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

/** Writes a monolith's audio file as recordings are appended, so that nothing but the recording
    being appended is held in memory. */
class MonolithWriter
{
public:
    MonolithWriter (int numChannels, double sampleRate);
    ~MonolithWriter();

    /** Starts the file (flac or wav, by its extension), replacing one that is there. */
    bool open (const juce::File& file, int bitsPerSample, juce::String& error);

    /** Appends the audio (a mono source feeds every channel); returns its frame range, empty when
        the write failed (see finish). */
    juce::Range<int> append (const juce::AudioBuffer<float>& audio);

    /** Completes the file; false when any write failed. */
    bool finish (juce::String& error);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getNumFrames() const noexcept { return used; }

private:
    int numChannels;
    double sampleRate;
    juce::File file;
    bool streamFailed = false; // set by the writer's stream, so declared before it
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int used = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (MonolithWriter)
};

/** A sampler node that plays a monolith range at its own rate. */
juce::ValueTree monolithSampler (juce::Range<int> range, double sampleRate, int rootNote, int velocity,
                                 const Properties& properties = {});

/** Writes an audio file in the format its extension names (flac, wav). */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     int bitsPerSample, juce::String& error);

/** Measures the RMS level of every monolith range the mapping's sampler nodes play and stores it
    on each as "rmsLevel" (the loader's rule, so the two agree exactly). A FLAC monolith also gets
    a seek point for each range's start, measured in the same decode (addSeekPoints); another
    monolith is read in stretches. Either way memory does not grow with the monolith. */
bool addLevelsAndSeekPoints (const juce::File& monolith, juce::ValueTree mappingRoot, juce::String& error);

/** Writes "<baseName>.kmap" into the folder, its "monolithpath" naming the monolith file beside it;
    synced, and false when any of it did not reach the disk. Every text in the tree is made legal
    (legalName) first. A mapping larger than the instrument reads is refused before anything is
    written, as is a monolith file name that legalName would change (the mapping could not name it). */
bool writeMapping (const juce::File& folder, const juce::String& baseName, juce::ValueTree mappingRoot,
                   const juce::String& monolithFileName, juce::String& error);

/** The size of the node's text in a mapping file: a lower bound, its indentation there being deeper. */
size_t mappingTextBytes (const juce::ValueTree& node);

/** Why a mapping of this many bytes (`estimated` when not measured) is not written: its size and
    the most the instrument reads. */
juce::String mappingTooLarge (size_t bytes, bool estimated = false);

/** Writes the set "<baseName>.kmap" and its FLAC monolith (named by "monolithpath") into the
    folder, with the levels and seek points of addLevelsAndSeekPoints. Both are written into a
    staging folder first and put into place as placeSet does; a set of that name already there is
    replaced only with `replace`, and stays whole when anything fails. */
bool writeSampleSet (const juce::File& folder, const juce::String& baseName, juce::ValueTree mappingRoot,
                     const MonolithBuilder& monolith, juce::String& error, int bitsPerSample = 16, bool replace = true);
} // namespace kit
