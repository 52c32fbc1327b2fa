/*
 * Makes the files that tests load: sample sets, MIDI files, damaged monoliths and sparse files.
 * Recordings are appended to a monolith builder, and what each append returns goes into a sampler
 * node. The node tree and the monolith are then written out, and the mapping is read back from
 * disk, so a test works with what was really stored. The temporary folder must outlive every use
 * of the files inside it.
 */
#include "SampleFixtures.h"

#include <fcntl.h>
#include <unistd.h>

TempFolder::TempFolder()
    // Unique per process and call: test processes run side by side and must never share a folder.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("quellin-test-" + juce::String ((int) getpid()) + "-"
                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

namespace fixtures
{
juce::AudioBuffer<float> sineWave (double hz, double seconds, double rate, float amplitude, int channels,
                                   float rightScale)
{
    // The length is cut to whole frames: 0.5 s at 44100 Hz gives 22050.
    juce::AudioBuffer<float> out (channels, (int) (seconds * rate));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (ch, i,
                           (ch == 1 ? rightScale : 1.0f) * amplitude
                               * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return out;
}

juce::AudioBuffer<float> steppedSquare (double periodFrames, int frames, float amplitude, float tailAmplitude)
{
    juce::AudioBuffer<float> out (1, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float a = i < frames / 2 ? amplitude : tailAmplitude;
        // The phase comes from the frame index, so fractional periods do not drift. With a period
        // of 100, frames 0 to 49 are positive and 50 to 99 negative.
        out.setSample (0, i, std::fmod (i, periodFrames) < periodFrames / 2 ? a : -a);
    }
    return out;
}

MappingEntry writeSingleLayerSet (const juce::File& folder, const juce::String& baseName,
                                  const std::vector<juce::AudioBuffer<float>>& recordings,
                                  const std::vector<int>& roots, double rate, const kit::Properties& pointProperties,
                                  int channels, int bitsPerSample)
{
    kit::MonolithBuilder monolith (channels, rate);
    std::vector<juce::ValueTree> sounds;

    // Roots are matched to recordings by index, so there must be at least one for each recording.
    for (size_t i = 0; i < recordings.size(); ++i)
        sounds.push_back (kit::monolithSampler (monolith.append (recordings[i]), rate, roots[i], 100, pointProperties));

    return writeSet (folder, baseName, kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) }), monolith,
                     bitsPerSample);
}

MappingEntry writeSet (const juce::File& folder, const juce::String& baseName, const juce::ValueTree& mappingRoot,
                       const kit::MonolithBuilder& monolith, int bitsPerSample)
{
    juce::String error;
    const bool written = kit::writeSampleSet (folder, baseName, mappingRoot, monolith, error, bitsPerSample);
    // Checked in debug builds only, where jassert is active; the line below keeps the variable
    // used in the others.
    jassert (written);
    juce::ignoreUnused (written);
    return readMappingFile (folder.getChildFile (baseName + ".kmap"), folder);
}

void loadAndWait (PointSynthesizer& synth, const MappingEntry& entry)
{
    synth.loadMapping (entry);
    build::waitForLoad (synth);
}

bool damage (const juce::File& monolith, Damage how)
{
    juce::MemoryBlock bytes;
    if (! monolith.loadFileAsData (bytes) || bytes.getSize() < 16)
        return false;
    const auto size = bytes.getSize();
    auto* data = static_cast<char*> (bytes.getData());
    // For 1000 bytes, the first case keeps bytes 0 to 499, the second zeroes 500 to 999 and the
    // third zeroes 400 to 549. The size was read beforehand, and the data pointer is not used
    // again after the block is resized.
    switch (how)
    {
        case Damage::cutInHalf: bytes.setSize (size / 2); break;
        case Damage::tailZeroed: std::fill (data + size / 2, data + size, 0); break;
        case Damage::middleZeroed: std::fill (data + size * 40 / 100, data + size * 55 / 100, 0); break;
    }
    return monolith.replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeSparseZeros (const juce::File& file, juce::int64 zeroBytes, juce::int64 apparentBytes)
{
    juce::MemoryBlock zeros ((size_t) zeroBytes, true);
    if (! file.replaceWithData (zeros.getData(), zeros.getSize()))
        return false;
    // Opened without truncation, so the zeros just written stay and ftruncate only changes the
    // length. A failed open skips ftruncate and returns false.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    const bool grown = fd >= 0 && ::ftruncate (fd, (off_t) apparentBytes) == 0;
    if (fd >= 0)
        ::close (fd);
    return grown;
}

bool writeNoteMidi (const juce::File& file, int note, double ticks)
{
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, note), ticks);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (notes);
    // FileOutputStream continues at the end of an existing file, so an old one has to go first or
    // the new MIDI data would follow it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midi.writeTo (out);
}

juce::int64 bytesReadByProcess()
{
    // The number parser stops at the first character that is not a digit, so the lines after this
    // counter do not matter. Without this file the text is empty and the result 0. Reading the
    // file adds to the counter itself, so the difference between two calls includes a few bytes of
    // its own.
    return juce::File ("/proc/self/io")
        .loadFileAsString()
        .fromFirstOccurrenceOf ("rchar:", false, false)
        .trim()
        .getLargeIntValue();
}
} // namespace fixtures
