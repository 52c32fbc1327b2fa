#pragma once

#include "model/JuceHeaders.h"

#include <memory>

/** Audio files named by something a user downloaded. Only regular files are opened (a FIFO waits
    for a writer for ever, a device never ends), and what a header claims is held against the
    file's size before it sizes anything. Small text files: see readRegularFile. */
namespace FileGuards
{
/** Empty for a regular file (or a link to one), else why it is not one. */
juce::String whyNotRegular (const juce::File& file);

/** A reader for a WAV, AIFF, FLAC or Ogg Vorbis file, the format chosen by the file's first bytes
    (offering a file to every format lets one of them scan a large file of garbage to its end).
    Refused when its header claims more frames than the file's size can hold. */
std::unique_ptr<juce::AudioFormatReader> openAudioReader (const juce::File& file, juce::String& error);
} // namespace FileGuards
