#include "SampleSetWriter.h"

namespace kit
{
MonolithBuilder::MonolithBuilder (int channels, double rate) : numChannels (channels), sampleRate (rate), audio (channels, 0)
{
}

juce::Range<int> MonolithBuilder::append (const juce::AudioBuffer<float>& source)
{
    return append (source, 0, source.getNumSamples());
}

void MonolithBuilder::reserve (int totalFrames)
{
    if (totalFrames > audio.getNumSamples())
        audio.setSize (numChannels, totalFrames, true, false, true);
}

juce::AudioBuffer<float> MonolithBuilder::view() const
{
    // The frames are only read through it (the framework's buffer has no read-only view).
    return juce::AudioBuffer<float> (const_cast<juce::AudioBuffer<float>&> (audio).getArrayOfWritePointers(), numChannels,
                                     used);
}

juce::Range<int> MonolithBuilder::append (const juce::AudioBuffer<float>& source, int start, int frames)
{
    if (used + frames > audio.getNumSamples())
        audio.setSize (numChannels, juce::jmax (used + frames, audio.getNumSamples() * 2), true, true);

    for (int ch = 0; ch < numChannels; ++ch)
        audio.copyFrom (ch, used, source, juce::jmin (ch, source.getNumChannels() - 1), start, frames);

    const juce::Range<int> range (used, used + frames);
    used += frames;
    return range;
}

juce::AudioBuffer<float> MonolithBuilder::getAudio() const
{
    juce::AudioBuffer<float> trimmed (numChannels, used);
    for (int ch = 0; ch < numChannels; ++ch)
        trimmed.copyFrom (ch, 0, audio, ch, 0, used);
    return trimmed;
}

juce::ValueTree monolithSampler (juce::Range<int> range, double sampleRate, int rootNote, int velocity,
                                 const Properties& properties)
{
    auto node = soundNode ("sampler", rootNote, velocity,
                           { { Ids::usingMonolith, true },
                             { Ids::monolithStartSample, range.getStart() },
                             { Ids::monolithEndSample, range.getEnd() },
                             { Ids::startSample, 0 },
                             { Ids::endSample, range.getLength() },
                             { Ids::sourceSampleRate, (int) sampleRate },
                             { Ids::rootMidiNote, rootNote },
                             { Ids::rootMidiVelocity, velocity },
                             { Ids::shouldRepitch, true },
                             { Ids::shouldUseVelocity, true },
                             { Ids::gain, 1.0 },
                             { Ids::sustain, 1.0 } });
    return withProperties (node, properties);
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
                     juce::String& error)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else
    {
        error = "unsupported audio file type: " + file.getFileName();
        return false;
    }

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot encode " + file.getFileName();
        return false;
    }

    stream.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "write failed: " + file.getFullPathName();
        return false;
    }

    return true;
}

bool writeSampleSet (const juce::File& folder, const juce::String& baseName, juce::ValueTree mappingRoot,
                     const MonolithBuilder& monolith, juce::String& error, int bitsPerSample)
{
    if (! folder.createDirectory())
    {
        error = "cannot create folder " + folder.getFullPathName();
        return false;
    }

    const auto flac = folder.getChildFile (baseName + ".flac");
    if (! writeAudioFile (flac, monolith.view(), monolith.getSampleRate(), bitsPerSample, error))
        return false;

    mappingRoot.setProperty (Ids::monolithpath, flac.getFileName(), nullptr);

    const auto xml = mappingRoot.createXml();
    const auto mappingFile = folder.getChildFile (baseName + ".kmap");
    if (xml == nullptr || ! xml->writeTo (mappingFile))
    {
        error = "cannot write " + mappingFile.getFullPathName();
        return false;
    }

    return true;
}
} // namespace kit
