/*
 * Fills a MonolithHeader from a file's header and returns an empty string, or a message naming the
 * file and why it cannot be used. FLAC files go through the STREAMINFO reader, others through a
 * general audio reader, and both meet the same limits at the end.
 */
#include "MonolithHeader.h"

#include "FileGuards.h"
#include "FlacDecoding.h"

juce::String MonolithHeader::read (const juce::File& file, MonolithHeader& header)
{
    // Clears values from an earlier read, so an early return leaves no stale ones.
    header = {};
    const auto name = "\"" + file.getFileName() + "\"";
    if (const auto why = FileGuards::whyNotRegular (file); why.isNotEmpty())
        return name + ": " + why;

    if (FlacDecoding::isFlacFile (file))
    {
        FlacDecoding::StreamInfo info;
        // A file recognised as FLAC is not offered to the general reader when this fails.
        if (! FlacDecoding::readStreamInfo (file, info))
            return name + " is damaged: its FLAC stream marker is not followed by a valid STREAMINFO block";
        header.flac = true;
        header.frames = info.frames;
        header.channels = info.channels;
        header.bitsPerSample = info.bitsPerSample;
    }
    else
    {
        juce::String why;
        const auto reader = FileGuards::openAudioReader (file, why);
        if (reader == nullptr)
            return name + " holds no audio that can be read: " + why;
        header.frames = reader->lengthInSamples;
        header.channels = (int) reader->numChannels;
        header.bitsPerSample = (int) reader->bitsPerSample;
    }

    // For FLAC this is only the header's claim: 0, meaning "not said", passes. A refusal here
    // leaves the header filled in, so callers must go by the returned message.
    if (header.frames > maxFrames)
        return name + " holds " + juce::String (header.frames) + " frames; a sample set may hold at most "
               + juce::String (maxFrames);
    if (header.channels > maxChannels)
        return name + " has " + juce::String (header.channels) + " channels; a sample set may have at most "
               + juce::String (maxChannels);
    return {};
}
