#pragma once

// A piano-sized sample set for the loading benchmarks: one stereo FLAC monolith of over 100 MB
// decoded (300 s at 44.1 kHz), 72 recordings of decaying partials with a little noise (so FLAC
// packs it about as well as a real piano), and 123 points of which 51 reuse a recording another
// point also plays (the softer velocity of the same note).
#include "kit/SampleSetWriter.h"

#include <cmath>
#include <cstdio>

namespace largeSet
{
constexpr double rate = 44100.0;
constexpr int numRecordings = 72, numSharedPoints = 51;
constexpr int framesPerRecording = (int) (300.0 * rate) / numRecordings;
constexpr const char* baseName = "large";

inline juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quellin-bench-large-set");
}

inline juce::File mappingFile() { return folder().getChildFile (juce::String (baseName) + ".kmap"); }
inline juce::File monolithFile() { return folder().getChildFile (juce::String (baseName) + ".flac"); }

/** Bytes of the whole monolith once decoded to floats. */
inline double decodedBytes() { return (double) numRecordings * framesPerRecording * 2.0 * sizeof (float); }

inline juce::AudioBuffer<float> recording (int index)
{
    juce::AudioBuffer<float> audio (2, framesPerRecording);
    juce::Random noise (index + 1);
    const auto hz = 27.5 * std::pow (2.0, (index + 12) / 12.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* out = audio.getWritePointer (ch);
        for (int i = 0; i < framesPerRecording; ++i)
        {
            const auto t = i / rate;
            double v = 0.0;
            for (int k = 1; k <= 4; ++k)
                v += std::sin (juce::MathConstants<double>::twoPi * hz * k * t + ch * 0.3 * k) * std::exp (-t * (0.6 + 0.5 * k)) / k;
            out[i] = (float) (0.35 * v) + (noise.nextFloat() - 0.5f) * 0.002f;
        }
    }
    return audio;
}

/** Writes the set once (it is kept between runs); false with a message when that fails. */
inline bool ensureWritten()
{
    if (mappingFile().existsAsFile() && monolithFile().existsAsFile())
        return true;

    std::printf ("writing the %.0f MB (decoded) benchmark set into %s ...\n", decodedBytes() / 1e6,
                 folder().getFullPathName().toRawUTF8());
    folder().deleteRecursively();

    kit::MonolithBuilder monolith (2, rate);
    std::vector<juce::Range<int>> ranges;
    for (int i = 0; i < numRecordings; ++i)
        ranges.push_back (monolith.append (recording (i)));

    std::vector<juce::ValueTree> sounds;
    for (int i = 0; i < numRecordings; ++i)
        sounds.push_back (kit::monolithSampler (ranges[(size_t) i], rate, 21 + i, 127));
    for (int i = 0; i < numSharedPoints; ++i)
        sounds.push_back (kit::monolithSampler (ranges[(size_t) i], rate, 21 + i, 40));

    juce::String error;
    if (! kit::writeSampleSet (folder(), baseName, kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) }), monolith, error))
    {
        std::printf ("could not write the benchmark set: %s\n", error.toRawUTF8());
        return false;
    }
    return true;
}

/** A field of /proc/self/status ("VmRSS", "VmHWM") in bytes. */
inline double statusBytes (const char* field)
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024.0;
    return 0.0;
}
} // namespace largeSet
