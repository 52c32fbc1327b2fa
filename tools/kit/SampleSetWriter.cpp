/*
 * Turns recordings and a mapping tree into a sample set on disk. Audio reaches the monolith
 * through an in-memory builder that is encoded in one go, or through a writer that encodes each
 * piece as it comes; both return the frame ranges that sampler nodes store. Once the audio file is
 * complete, its ranges are measured and the levels set on those nodes, and the mapping must be
 * serialised after that to contain them. Tree arguments are handles to shared nodes, so these
 * steps edit the caller's own tree.
 */
#include "SampleSetWriter.h"

#include "DurableFiles.h"
#include "FlacSeekPoints.h"
#include "SetNames.h"
#include "SetPlacement.h"
#include "loading/DecodedMonolith.h"
#include "model/RmsAccumulator.h"
#include "model/UntrustedXml.h"

#include <limits>
#include <map>

namespace kit
{
MonolithBuilder::MonolithBuilder (int channels, double rate)
    : numChannels (channels),
      sampleRate (rate),
      audio (channels, 0)
{
}

juce::Range<int> MonolithBuilder::append (const juce::AudioBuffer<float>& source)
{
    return append (source, 0, source.getNumSamples());
}

// Keeps the frames already there and leaves the new room uncleared, since append fills it before
// `used` covers it. A total below the present allocation changes nothing.
void MonolithBuilder::reserve (int totalFrames)
{
    if (totalFrames > audio.getNumSamples())
        audio.setSize (numChannels, totalFrames, true, false, true);
}

juce::AudioBuffer<float> MonolithBuilder::view() const
{
    // The frames are only read through it (the framework's buffer has no read-only view).
    return juce::AudioBuffer<float> (const_cast<juce::AudioBuffer<float>&> (audio).getArrayOfWritePointers(),
                                     numChannels, used);
}

juce::Range<int> MonolithBuilder::append (const juce::AudioBuffer<float>& source, int start, int frames)
{
    // Growing to at least double keeps many short appends from copying the old frames each time.
    // With 1000 frames allocated and 900 used, 200 more give 2000, while 5000 more give 5900.
    if (used + frames > audio.getNumSamples())
        audio.setSize (numChannels, juce::jmax (used + frames, audio.getNumSamples() * 2), true, true);

    // A source with fewer channels repeats its last one, and one with more loses the rest. The
    // source needs at least one channel, or the index would be -1.
    for (int ch = 0; ch < numChannels; ++ch)
        audio.copyFrom (ch, used, source, juce::jmin (ch, source.getNumChannels() - 1), start, frames);

    const juce::Range<int> range (used, used + frames);
    used += frames;
    return range;
}

juce::AudioBuffer<float> MonolithBuilder::getAudio() const
{
    // Sized by `used`, so the spare room left by growing is not part of the copy.
    juce::AudioBuffer<float> trimmed (numChannels, used);
    for (int ch = 0; ch < numChannels; ++ch)
        trimmed.copyFrom (ch, 0, audio, ch, 0, used);
    return trimmed;
}

juce::ValueTree monolithSampler (juce::Range<int> range, double sampleRate, int rootNote, int velocity,
                                 const Properties& properties)
{
    // The monolith positions count from the start of the file, while startSample and endSample
    // count within the range: frames 1000 to 1500 are stored as 1000 and 1500, then 0 and 500. The
    // cast cuts a fractional sample rate to its whole part.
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

namespace
{
std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& file, double sampleRate, int numChannels,
                                                       int bitsPerSample, bool& streamFailed, juce::String& error)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else
    {
        error = "unsupported audio file type: " + file.getFileName();
        return nullptr;
    }

    // Reached only for a supported extension, so a refused file type leaves an existing file
    // alone.
    file.deleteFile();
    // Not synced here: placing the set syncs the monolith, and a FLAC one is rewritten first.
    auto stream = std::make_unique<CheckedFileStream> (file, streamFailed, false);
    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return nullptr;
    }

    // The unique_ptr keeps the stream until a writer exists. When the format refuses the rate,
    // channel count or bit depth, the result is null and the stream is destroyed on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot encode " + file.getFileName();
        return nullptr;
    }

    stream.release(); // the writer owns the stream now
    return writer;
}
} // namespace

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     int bitsPerSample, juce::String& error)
{
    // Must outlive the writer, whose stream reports failures through this reference until it is
    // destroyed.
    bool streamFailed = false;
    auto writer = createWriter (file, sampleRate, audio.getNumChannels(), bitsPerSample, streamFailed, error);
    if (writer == nullptr)
        return false;

    const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // completes the file
    // streamFailed is read after the reset because completing the file can itself write, and so
    // fail.
    if (! written || streamFailed)
    {
        error = "write failed: " + file.getFullPathName();
        return false;
    }

    return true;
}

MonolithWriter::MonolithWriter (int channels, double rate) : numChannels (channels), sampleRate (rate) {}

MonolithWriter::~MonolithWriter() = default;

bool MonolithWriter::open (const juce::File& target, int bitsPerSample, juce::String& error)
{
    file = target;
    // A member rather than a local, because the stream goes on reporting into it after open has
    // returned.
    streamFailed = false;
    writer = createWriter (file, sampleRate, numChannels, bitsPerSample, streamFailed, error);
    return writer != nullptr;
}

juce::Range<int> MonolithWriter::append (const juce::AudioBuffer<float>& audio)
{
    const int frames = audio.getNumSamples();
    // After one failed write nothing more is written, as later ranges might no longer match the
    // frames in the file. An empty recording also gets an empty range, but does not count as a
    // failure.
    if (writer == nullptr || failed || frames <= 0)
        return {};

    if (audio.getNumChannels() == numChannels)
    {
        failed = ! writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    else
    {
        // A mono recording feeds every channel; one of fewer channels than the monolith's is not its.
        const bool mono = audio.getNumChannels() == 1;
        std::vector<const float*> channels;
        // For a stereo monolith a mono recording supplies the same pointer twice, and a recording
        // with more channels supplies its first two. Two channels for a monolith of six yield only
        // two pointers, so the append fails before anything is written.
        for (int ch = 0; ch < numChannels && (mono || ch < audio.getNumChannels()); ++ch)
            channels.push_back (audio.getReadPointer (mono ? 0 : ch));
        failed = (int) channels.size() != numChannels
                 || ! writer->writeFromFloatArrays (channels.data(), numChannels, frames);
    }
    if (failed)
        return {};

    const juce::Range<int> range (used, used + frames);
    // Advanced only after a successful write: recordings of 100 and then 50 frames get the ranges
    // 0 to 100 and 100 to 150.
    used += frames;
    return range;
}

bool MonolithWriter::finish (juce::String& error)
{
    // Noted before the reset clears the pointer, so that finishing without an open file is
    // reported as a failure.
    const bool opened = writer != nullptr;
    writer.reset(); // completes the file
    if (! opened || failed || streamFailed)
    {
        error = "write failed: " + file.getFullPathName();
        return false;
    }
    return true;
}

namespace
{
/** The sampler nodes under `node` that play a monolith range, by range. */
void collectMonolithNodes (const juce::ValueTree& node,
                           std::map<std::pair<juce::int64, juce::int64>, std::vector<juce::ValueTree>>& byRange)
{
    for (const auto& child : node)
    {
        // Nodes with equal bounds share one entry, so their range is measured once. What is stored
        // is a handle, so a property set on it later lands in the mapping itself.
        if ((bool) child[Ids::usingMonolith] && child.hasProperty (Ids::monolithStartSample)
            && child.hasProperty (Ids::monolithEndSample))
            byRange[{ (juce::int64) child[Ids::monolithStartSample], (juce::int64) child[Ids::monolithEndSample] }]
                .push_back (child);
        // Runs for every child, whether or not it was collected, so samplers nested inside other
        // nodes are found at any depth.
        collectMonolithNodes (child, byRange);
    }
}
} // namespace

bool addLevelsAndSeekPoints (const juce::File& monolith, juce::ValueTree mappingRoot, juce::String& error)
{
    std::map<std::pair<juce::int64, juce::int64>, std::vector<juce::ValueTree>> byRange;
    collectMonolithNodes (mappingRoot, byRange);

    std::vector<juce::Range<juce::int64>> ranges;
    // Each map entry yields exactly one range, even when its end lies before its start: 500 to 200
    // becomes an empty range at 500. Skipping such an entry would shift the levels against the
    // nodes.
    for (const auto& entry : byRange)
        ranges.emplace_back (entry.first.first, juce::jmax (entry.first.first, entry.first.second));

    std::vector<float> levels;
    if (monolith.hasFileExtension ("flac"))
    {
        if (! addSeekPoints (monolith, ranges, levels, error))
            return false;
    }
    else
    {
        RangeLevels measured (ranges);
        int frames = 0;
        const auto take = [&measured] (const float* const* channels, int numChannels, int numFrames)
        {
            measured.add (channels, numChannels, numFrames);
            return true;
        };
        if (! readMonolithInStretches (monolith, take, frames, {}))
        {
            error = "cannot read " + monolith.getFullPathName();
            return false;
        }
        levels = measured.getLevels();
    }

    // Written as a double holding the float exactly, so that it reads back as the same float.
    size_t i = 0;
    // Walks the map in the same order that built the ranges, so levels[i] belongs to this entry.
    // This relies on one level for each range, in the order given.
    for (auto& entry : byRange)
    {
        for (auto& node : entry.second)
            node.setProperty (Ids::rmsLevel, (double) levels[i], nullptr);
        ++i;
    }
    return true;
}

namespace
{
/** One element a line: wrapping a sampler point's attributes over lines of 60 would add a sixth
    to the text, in indentation the instrument's reader drops. */
juce::XmlElement::TextFormat mappingTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = std::numeric_limits<int>::max();
    return format;
}
} // namespace

juce::String mappingTooLarge (size_t bytes, bool estimated)
{
    return juce::String ("the mapping would be ") + (estimated ? "about " : "")
           + juce::File::descriptionOfSizeInBytes ((juce::int64) bytes) + ", more than the instrument reads ("
           + juce::File::descriptionOfSizeInBytes ((juce::int64) UntrustedXml::mappingLimits.maxBytes) + ")";
}

size_t mappingTextBytes (const juce::ValueTree& node)
{
    juce::MemoryOutputStream text;
    if (const auto xml = node.createXml())
        xml->writeTo (text, mappingTextFormat().withoutHeader());
    return text.getDataSize();
}

bool writeMapping (const juce::File& folder, const juce::String& baseName, juce::ValueTree mappingRoot,
                   const juce::String& monolithFileName, juce::String& error)
{
    const auto mappingFile = folder.getChildFile (baseName + ".kmap");
    // Compared before makeNamesLegal runs over the tree, which would otherwise change the stored
    // path so that it no longer matched the file. A tab in the name, for example, would become a
    // space.
    if (legalName (monolithFileName) != monolithFileName)
    {
        error = "the monolith's file name cannot be written into a mapping: " + monolithFileName.quoted();
        return false;
    }
    mappingRoot.setProperty (Ids::monolithpath, monolithFileName, nullptr);
    makeNamesLegal (mappingRoot);

    // Measured before anything is written: a mapping the instrument would refuse is never left behind.
    juce::MemoryOutputStream text;
    const auto xml = mappingRoot.createXml();
    if (xml != nullptr)
        xml->writeTo (text, mappingTextFormat());
    // A text of exactly the limit still passes; the size counts encoded bytes, not characters.
    if (text.getDataSize() > UntrustedXml::mappingLimits.maxBytes)
    {
        error = mappingTooLarge (text.getDataSize());
        return false;
    }

    bool failed = xml == nullptr;
    if (! failed)
    {
        // The inner scope destroys the stream before `failed` is tested, so whatever it reports up
        // to its end is counted.
        CheckedFileStream stream (mappingFile, failed);
        stream.write (text.getData(), text.getDataSize());
    }
    if (failed)
    {
        error = "cannot write " + mappingFile.getFullPathName();
        return false;
    }

    return true;
}

bool writeSampleSet (const juce::File& folder, const juce::String& baseName, juce::ValueTree mappingRoot,
                     const MonolithBuilder& monolith, juce::String& error, int bitsPerSample, bool replace)
{
    // Asked before any folder or file is made, so a refusal leaves the disk as it was. placeSet
    // asks again once it holds the folder's lock.
    if (error = whyTargetsBlocked (folder, baseName, replace); error.isNotEmpty())
        return false;
    const bool folderExisted = folder.isDirectory();
    if (! folder.createDirectory())
    {
        error = "cannot create folder " + folder.getFullPathName();
        return false;
    }

    bool placed = false;
    {
        // Lives in its own scope because its destructor deletes the staging folder. That has to
        // happen before the output folder below can be empty and so be removed.
        StagingFolder staging (folder, baseName);
        if (staging.create (error))
        {
            const auto flac = staging.get().getChildFile (baseName + ".flac");
            // The order matters: the levels are measured from the finished FLAC, and placeSet
            // writes the mapping text that must already contain them. The first failure skips the
            // rest and leaves its message in `error`.
            placed = writeAudioFile (flac, monolith.view(), monolith.getSampleRate(), bitsPerSample, error)
                     && addLevelsAndSeekPoints (flac, mappingRoot, error)
                     && placeSet (staging, flac, mappingRoot, baseName, replace, error);
        }
    }
    if (! placed && ! folderExisted)
        folder.deleteFile(); // only while it is empty
    return placed;
}
} // namespace kit
