#include "AudioFiles.h"

#include "loading/DecodedMonolith.h"
#include "loading/FileGuards.h"

namespace kit::import
{
bool readRecording (const juce::File& file, Recording& out, juce::String& error)
{
    juce::String why;
    const auto reader = FileGuards::openAudioReader (file, why);
    if (reader == nullptr)
    {
        error = file.getFullPathName() + ": " + (why == "no such file" ? juce::String ("missing sample file") : why);
        return false;
    }

    // The instrument's decoder: its memory grows with the frames the file really holds.
    const auto decoded = decodeMonolith (file, {});
    if (decoded == nullptr || decoded->frames.getNumSamples() <= 0)
    {
        error = file.getFullPathName() + ": no audio frames";
        return false;
    }

    out.name = file.getFileName();
    out.sampleRate = reader->sampleRate;
    out.bitsPerSample = reader->usesFloatingPointData ? 32 : (int) reader->bitsPerSample;
    const auto& frames = decoded->frames;
    out.audio.setSize (juce::jmin (2, frames.getNumChannels()), frames.getNumSamples());
    for (int ch = 0; ch < out.audio.getNumChannels(); ++ch)
        frames.copyTo (out.audio, ch, ch, 0, frames.getNumSamples());
    return true;
}

bool loopMarkers (const juce::File& file, int& start, int& end)
{
    juce::String why;
    const auto reader = FileGuards::openAudioReader (file, why);
    if (reader == nullptr)
        return false;
    const auto& meta = reader->metadataValues;
    if (meta.getValue ("NumSampleLoops", "0").getIntValue() < 1)
        return false;
    start = meta.getValue ("Loop0Start", "0").getIntValue();
    end = meta.getValue ("Loop0End", "0").getIntValue() + 1; // the file's end frame is inclusive
    return end > start;
}
} // namespace kit::import
