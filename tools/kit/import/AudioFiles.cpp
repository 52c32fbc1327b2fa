/*
 * Turns audio files on disk into recordings, either with their frames at once or with a function
 * that fetches them later. Both ways open the file through the same check of readability and
 * channel count, and take name, rate and bit depth from its reader. The later function goes back
 * through the immediate read, so the file is opened again when it is called. Loop markers are
 * looked up on their own and change no recording.
 */
#include "AudioFiles.h"

#include "Panning.h"
#include "loading/DecodedMonolith.h"
#include "loading/FileGuards.h"
#include "loading/MonolithHeader.h"

#include <limits>

namespace kit::import
{
namespace
{
/** The file's reader, or null with the error naming the file: missing, unreadable or of more
    channels than a set holds. */
std::unique_ptr<juce::AudioFormatReader> openRecording (const juce::File& file, juce::String& error)
{
    juce::String why;
    auto reader = FileGuards::openAudioReader (file, why);
    if (reader == nullptr)
        error = file.getFullPathName() + ": " + (why == "no such file" ? juce::String ("missing sample file") : why);
    else if (reader->numChannels > (unsigned) MonolithHeader::maxChannels)
    {
        error = file.getFullPathName() + ": " + juce::String (reader->numChannels)
                + " channels; a recording may have at most " + juce::String (MonolithHeader::maxChannels);
        // Dropping the reader makes null the one sign of failure, so callers test only the
        // pointer.
        reader.reset();
    }
    return reader;
}
} // namespace

bool readRecording (const juce::File& file, Recording& out, juce::String& error)
{
    const auto reader = openRecording (file, error);
    if (reader == nullptr)
        return false;

    // The instrument's decoder: its memory grows with the frames the file really holds.
    const auto decoded = decodeMonolith (file, {});
    if (decoded == nullptr || decoded->frames.getNumSamples() <= 0)
    {
        error = file.getFullPathName() + ": no audio frames";
        return false;
    }

    // Nothing is written to the recording before this point, so a failed read leaves it as the
    // caller passed it.
    out.name = file.getFileName();
    out.sampleRate = reader->sampleRate;
    out.bitsPerSample = reader->usesFloatingPointData ? 32 : (int) reader->bitsPerSample;
    const auto& frames = decoded->frames;
    out.audio.setSize (frames.getNumChannels(), frames.getNumSamples());
    for (int ch = 0; ch < out.audio.getNumChannels(); ++ch)
        frames.copyTo (out.audio, ch, ch, 0, frames.getNumSamples());
    return true;
}

bool recordingReadWhenNeeded (const juce::File& file, double pan, double width, Recording& out, double& placementDb,
                              juce::String& error)
{
    const auto reader = openRecording (file, error);
    if (reader == nullptr)
        return false;

    // A recording counts its frames in an int, so a length above that range is handled like an
    // unknown one.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->numChannels == 0)
    {
        // No length to plan by: the frames are read now.
        if (! readRecording (file, out, error))
            return false;
        auto placement = placed (std::move (out.audio), pan, width);
        out.audio = std::move (placement.audio);
        if (! placement.exact)
            out.bitsPerSample = 24;
        placementDb = placement.gainDb;
        return true;
    }

    // The placement's channels and gain depend on the pan and width alone.
    const auto layout = placed (juce::AudioBuffer<float> ((int) reader->numChannels, 0), pan, width);
    out.name = file.getFileName();
    out.sampleRate = reader->sampleRate;
    out.bitsPerSample = reader->usesFloatingPointData || ! layout.exact ? 32 : (int) reader->bitsPerSample;
    // This count is the header's claim; no frame has been decoded yet.
    out.frames = (int) reader->lengthInSamples;
    out.channels = layout.audio.getNumChannels();
    placementDb = layout.gainDb;
    // File, pan and width are captured by value, so the function can outlive this call. It places
    // with the same pan and width as the empty buffer above, which keeps its channels in line with
    // those announced here.
    out.read = [file, pan, width] (juce::AudioBuffer<float>& audio, juce::String& readError)
    {
        Recording whole;
        if (! readRecording (file, whole, readError))
            return false;
        audio = placed (std::move (whole.audio), pan, width).audio;
        return true;
    };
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
    // Both outputs are written even when the result is false. Markers 100 and 100 give a loop of
    // one frame, 100 to 101; markers 100 and 99 give an empty one, which is refused.
    start = meta.getValue ("Loop0Start", "0").getIntValue();
    end = meta.getValue ("Loop0End", "0").getIntValue() + 1; // the file's end frame is inclusive
    return end > start;
}
} // namespace kit::import
