#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kit::import
{
namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}
} // namespace

bool readRecording (const juce::File& file, Recording& out, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.getFullPathName() + ": missing sample file";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    if (reader == nullptr)
    {
        error = file.getFullPathName() + ": unsupported or damaged audio file (WAV, FLAC and AIFF are read)";
        return false;
    }
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 30))
    {
        error = file.getFullPathName() + ": no audio frames";
        return false;
    }

    out.name = file.getFileName();
    out.sampleRate = reader->sampleRate;
    out.audio.setSize ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
    if (! reader->read (&out.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = file.getFullPathName() + ": cannot read its frames";
        return false;
    }
    return true;
}

bool loopMarkers (const juce::File& file, int& start, int& end)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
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
