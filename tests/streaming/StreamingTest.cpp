// A set played from disk sounds exactly as it does from memory, and a disk that is slow, fails or
// loses its file mid-note costs silence (counted), never garbage, a crash or a stuck voice.
#include "streaming/SampleLoader.h"
#include "streaming/SampleStorage.h"
#include "streaming/SliceLevels.h"
#include "streaming/StreamedMonolith.h"
#include "support/AllocationCounter.h"
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace
{
using namespace fixtures;
constexpr double rate = 48000.0;

/** Decaying noise, different in each channel and recording: a read from the wrong frame, or of
    frames not yet written, shows. Of 16-bit values, as the 16-bit monolith holds them. */
juce::AudioBuffer<float> recording (int seed, double seconds)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto value = (random.nextFloat() * 2.0f - 1.0f) * 0.5f * std::exp (-2.0f * (float) i / (float) rate);
            audio.setSample (ch, i, std::round (value * 32767.0f) / 32768.0f);
        }
    return audio;
}

struct StreamedSet
{
    explicit StreamedSet (const kit::Properties& properties = {}, int bitsPerSample = 16)
    {
        entry = writeSingleLayerSet (dir.get(), "streamed",
                                     { recording (1, 3.0), recording (2, 2.5), recording (3, 2.0) }, { 48, 60, 72 },
                                     rate, properties, 2, bitsPerSample);
    }

    TempFolder dir;
    MappingEntry entry;
};

/** Where the recordings are kept, and how the disk behaves. */
StreamingOptions storedIn (SampleStorage storage, ByteSourceOpener disk = {})
{
    StreamingOptions options;
    options.storage = storage;
    options.stream.headFrames = 2048; // short heads: most of every note comes from the disk
    options.stream.tailBytes = 0;     // tails go back as soon as no voice plays them
    options.stream.openSource = std::move (disk);
    return options;
}

struct Player
{
    Player (const MappingEntry& entry, const StreamingOptions& options, bool offline)
    {
        synth.setCurrentPlaybackSampleRate (rate);
        synth.setStreaming (options);
        synth.setOffline (offline);
        loadAndWait (synth, entry);
    }
    PointSynthesizer synth;
};

const std::vector<TimedEvent> passage { { 0, noteOn (48, 100) }, { 3000, noteOn (60, 80) }, { 9000, noteOn (79, 110) },
                                        { 20000, pedal (true) }, { 30000, noteOff (48) },   { 40000, noteOn (36, 60) },
                                        { 70000, noteOff (60) }, { 90000, pedal (false) } };

/** A disk that waits before every read, or fails every read after the first `goodReads`. */
struct TestDisk final : ByteSource
{
    TestDisk (std::unique_ptr<ByteSource> file, int delayMs, int goodReadsBeforeFailing)
        : inner (std::move (file)),
          delay (delayMs),
          goodReads (goodReadsBeforeFailing)
    {
    }
    int read (juce::int64 offset, void* destination, int bytes) override
    {
        if (delay > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (delay));
        if (goodReads >= 0 && reads++ >= goodReads)
            return -1;
        return inner->read (offset, destination, bytes);
    }
    juce::int64 size() override { return inner->size(); }

    std::unique_ptr<ByteSource> inner;
    int delay, goodReads, reads = 0;
};

ByteSourceOpener testDisk (int delayMs, int goodReads)
{
    return [=] (const juce::File& file, juce::String& why) -> std::unique_ptr<ByteSource>
    {
        auto bytes = openFileBytes (file, why);
        return bytes != nullptr ? std::make_unique<TestDisk> (std::move (bytes), delayMs, goodReads) : nullptr;
    };
}

/** A disk whose tails hold still until the test opens it: what a disk far too slow for the
    passage looks like, made certain. The heads' source and the tails' first read (the header,
    on the open) pass. */
struct HeldDisk
{
    std::atomic<bool> open { false };
    std::atomic<int> sources { 0 };

    struct Bytes final : ByteSource
    {
        Bytes (std::unique_ptr<ByteSource> file, HeldDisk& d, bool held)
            : inner (std::move (file)),
              disk (d),
              holds (held)
        {
        }
        int read (juce::int64 offset, void* destination, int bytes) override
        {
            while (holds && reads > 0 && ! disk.open.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            ++reads;
            return inner->read (offset, destination, bytes);
        }
        juce::int64 size() override { return inner->size(); }

        std::unique_ptr<ByteSource> inner;
        HeldDisk& disk;
        bool holds;
        int reads = 0;
    };

    ByteSourceOpener opener()
    {
        return [this] (const juce::File& file, juce::String& why) -> std::unique_ptr<ByteSource>
        {
            auto bytes = openFileBytes (file, why);
            return bytes != nullptr ? std::make_unique<Bytes> (std::move (bytes), *this, sources++ > 0) : nullptr;
        };
    }
};

/** Renders the passage in real time's blocks without waiting for the disk, pausing between
    blocks as a live host's callback would be paced (`pace` of real time). */
juce::AudioBuffer<float> playLive (PointSynthesizer& synth, int numSamples, double pace)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::MidiBuffer midi;
    constexpr int block = 512;
    for (int start = 0; start < numSamples; start += block)
    {
        const int count = juce::jmin (block, numSamples - start);
        midi.clear();
        for (const auto& e : passage)
            if (e.sample >= start && e.sample < start + count)
                midi.addEvent (e.message, e.sample); // positions count from the buffer's start
        synth.renderNextBlock (out, midi, start, count);
        if (pace > 0.0)
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (count / rate * 1.0e6 * pace)));
    }
    return out;
}
} // namespace

TEST (Streaming, APassagePlayedFromDiskIsBitForBitThePassagePlayedFromMemory)
{
    struct Situation
    {
        const char* name;
        kit::Properties point;
        int reverse;
        int bits = 16;
    };
    const Situation situations[] = {
        { "plain notes", {}, 0 },
        { "plain notes, 24-bit monolith (held as floats)", {}, 0, 24 },
        { "forward loops",
          { { Ids::loopStart, 0.6 }, { Ids::loopEnd, 1.5 }, { Ids::loopCrossfadeSeconds, 0.05 }, { Ids::loopMode, 1 } },
          0 },
        { "ping-pong loops",
          { { Ids::loopStart, 0.4 }, { Ids::loopEnd, 1.2 }, { Ids::loopCrossfadeSeconds, 0.05 }, { Ids::loopMode, 2 } },
          0 },
        { "reversed", {}, 1 },
    };

    for (const auto& situation : situations)
    {
        StreamedSet set (situation.point, situation.bits);
        const auto play = [&] (SampleStorage storage, bool& streamed, std::int64_t& late, ByteSourceOpener disk = {})
        {
            Player player (set.entry, storedIn (storage, std::move (disk)), true);
            player.synth.settings.settings.setProperty (Ids::reversesamplers, situation.reverse, nullptr);
            player.synth.settings.settings.setProperty (Ids::forwardcompressvoices, 0.5, nullptr);
            auto out = render (player.synth, passage, 150000);
            streamed = player.synth.isStreaming();
            late = player.synth.getLateFrames();
            return out;
        };

        bool fromMemoryStreamed = true, fromDiskStreamed = false;
        std::int64_t late = -1, unused = 0;
        const auto fromMemory = play (SampleStorage::memory, fromMemoryStreamed, unused);
        const auto fromDisk = play (SampleStorage::disk, fromDiskStreamed, late);
        // A disk that keeps the notes waiting at the edge of what is ready: a read past it shows.
        std::int64_t lateFromSlowDisk = -1;
        const auto fromSlowDisk = play (SampleStorage::disk, fromDiskStreamed, lateFromSlowDisk, testDisk (1, -1));

        EXPECT_FALSE (fromMemoryStreamed) << situation.name;
        EXPECT_TRUE (fromDiskStreamed) << situation.name;
        EXPECT_EQ (late + lateFromSlowDisk, 0) << situation.name << ": an offline render waits for the disk";
        EXPECT_GT (peak (fromMemory, 0, 150000), 0.05f) << situation.name;
        EXPECT_EQ (maxDifference (fromMemory, fromDisk), 0.0f) << situation.name;
        EXPECT_EQ (maxDifference (fromMemory, fromSlowDisk), 0.0f) << situation.name << ", slow disk";
    }
}

TEST (Streaming, ASlowDiskCostsCountedSilenceAndThePassageStillPlays)
{
    StreamedSet set;
    Player player (set.entry, storedIn (SampleStorage::disk, testDisk (30, -1)), false);
    ASSERT_TRUE (player.synth.isStreaming());

    const auto out = playLive (player.synth, 60000, 0.0);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (player.synth.getLateFrames(), 0);
    EXPECT_GT (peak (out, 0, 2000), 0.01f); // the heads play at once
    EXPECT_TRUE (player.synth.getLoadProblem().isEmpty());
    EXPECT_TRUE (player.synth.getStreamingProblem().isEmpty());
}

TEST (Streaming, ANoteWhoseDataIsLateKeepsTimeAndIsNeverLouderThanWithAFastDisk)
{
    struct Situation
    {
        const char* name;
        kit::Properties point;
    };
    const Situation situations[] = {
        { "plain notes", {} },
        { "forward loops",
          { { Ids::loopStart, 0.6 },
            { Ids::loopEnd, 1.5 },
            { Ids::loopCrossfadeSeconds, 0.05 },
            { Ids::loopMode, 1 } } },
        { "ping-pong loops",
          { { Ids::loopStart, 0.4 },
            { Ids::loopEnd, 1.2 },
            { Ids::loopCrossfadeSeconds, 0.05 },
            { Ids::loopMode, 2 } } },
    };
    constexpr int length = 150000, block = 512;
    constexpr int comesAt = 80 * block; // the disk gives nothing past the heads until here

    for (const auto& situation : situations)
    {
        StreamedSet set (situation.point);
        // Live until the disk comes; from then on each block waits for its data, so the notes
        // hear their frames exactly when the disk has them.
        std::size_t lateBlockAllocations = 0;
        const auto play = [&] (HeldDisk* disk, std::vector<int>& voices, std::int64_t& late)
        {
            Player player (set.entry, storedIn (SampleStorage::disk, disk != nullptr ? disk->opener() : nullptr), true);
            player.synth.setOffline (disk == nullptr);
            juce::AudioBuffer<float> out (2, length);
            out.clear();
            juce::MidiBuffer midi;
            for (int start = 0; start < length; start += block)
            {
                if (disk != nullptr && start == comesAt)
                {
                    disk->open.store (true);
                    player.synth.setOffline (true);
                }
                const int count = juce::jmin (block, length - start);
                midi.clear();
                for (const auto& e : passage)
                    if (e.sample >= start && e.sample < start + count)
                        midi.addEvent (e.message, e.sample);
                {
                    // Between the notes' starts, the late blocks allocate nothing.
                    const AllocationCounter allocations;
                    player.synth.renderNextBlock (out, midi, start, count);
                    if (start >= 10240 && start + count < 40000)
                        lateBlockAllocations += allocations.count() + allocations.frees();
                }
                voices.push_back (inspect::activeNoteVoices (player.synth));
            }
            late = player.synth.getLateFrames();
            return out;
        };

        std::vector<int> fastVoices, lateVoices;
        std::int64_t fastLate = -1, lateFrames = 0;
        HeldDisk disk;
        const auto fast = play (nullptr, fastVoices, fastLate);
        const auto held = play (&disk, lateVoices, lateFrames);

        EXPECT_EQ (fastLate, 0) << situation.name;
        EXPECT_GT (lateFrames, 30000) << situation.name << ": the notes' frames past their heads came late";
        EXPECT_TRUE (allFinite (held)) << situation.name;
        EXPECT_EQ (lateBlockAllocations, 0u) << situation.name;
        EXPECT_LE (peak (held, 0, length), peak (fast, 0, length)) << situation.name;
        // The last head ends at 44,096 (the one note started late plays its recording at half speed).
        EXPECT_EQ (peak (held, 12000, 28000), 0.0f) << situation.name << ": silent while late";

        // Once the data is there, the notes go on where the music is: after their short fade
        // back in, the same samples as with a fast disk, and each ends when it would have.
        juce::AudioBuffer<float> fastAfter (2, length - comesAt - 2000), heldAfter (2, length - comesAt - 2000);
        for (int ch = 0; ch < 2; ++ch)
        {
            fastAfter.copyFrom (ch, 0, fast, ch, comesAt + 2000, fastAfter.getNumSamples());
            heldAfter.copyFrom (ch, 0, held, ch, comesAt + 2000, heldAfter.getNumSamples());
        }
        EXPECT_GT (peak (fastAfter, 0, fastAfter.getNumSamples()), 0.01f) << situation.name;
        EXPECT_EQ (maxDifference (fastAfter, heldAfter), 0.0f) << situation.name;
        EXPECT_EQ (fastVoices, lateVoices) << situation.name << ": voices sounding after each block";
        EXPECT_LT (fastVoices.back(), fastVoices[comesAt / block]) << situation.name << ": notes end meanwhile";
    }
}

TEST (Streaming, OpeningReadsEachHeadInOneRequestTellingTheFileNotToReadAhead)
{
    /** The heads' source: whether it was told the reads jump about before the first came. */
    struct Advised final : ByteSource
    {
        Advised (std::unique_ptr<ByteSource> file, std::atomic<int>& told)
            : inner (std::move (file)),
              randomFirst (told)
        {
        }
        int read (juce::int64 offset, void* destination, int bytes) override
        {
            if (reads++ == 0)
                randomFirst += random ? 1 : 0;
            return inner->read (offset, destination, bytes);
        }
        juce::int64 size() override { return inner->size(); }
        void expectRandomReads (bool r) override { random = r; }

        std::unique_ptr<ByteSource> inner;
        std::atomic<int>& randomFirst;
        bool random = false;
        int reads = 0;
    };

    StreamedSet set;
    std::atomic<int> randomFirst { 0 };
    auto options = storedIn (SampleStorage::disk,
                             [&] (const juce::File& file, juce::String& why) -> std::unique_ptr<ByteSource>
                             {
                                 auto bytes = openFileBytes (file, why);
                                 return bytes != nullptr ? std::make_unique<Advised> (std::move (bytes), randomFirst)
                                                         : nullptr;
                             });
    options.stream.headFrames = 16384;
    Player player (set.entry, options, true);
    const auto streamed = player.synth.getStreamedMonolith();
    ASSERT_NE (streamed, nullptr);

    const auto& heads = streamed->getHeadReading();
    EXPECT_EQ (randomFirst.load(), 1) << "the heads' source, before its first read";
    EXPECT_EQ (heads.requests, 1 + 3) << "the header, then one a head";
    EXPECT_GT (heads.compressedBytes, 3 * 16384);
    EXPECT_LE (heads.bytesRead, 2 * heads.compressedBytes);
}

TEST (Streaming, ADiskThatFailsEndsTheNotesAtTheirLastGoodFrameAndSaysSo)
{
    StreamedSet set;
    // The heads' reads succeed (the header's and one a head); after a few of the tails' reads, a
    // disk's worth each and together less than the file, every read fails.
    Player player (set.entry, storedIn (SampleStorage::disk, testDisk (0, 4)), true);
    ASSERT_TRUE (player.synth.isStreaming());

    const auto out = render (player.synth, passage, 150000);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (inspect::activeNoteVoices (player.synth), 0) << "no voice waits for data that will not come";
    EXPECT_TRUE (player.synth.getStreamingProblem().contains ("a read failed")) << player.synth.getStreamingProblem();
}

TEST (Streaming, AMonolithCutShortWhileItStreamsEndsTheNotesAndSaysSo)
{
    StreamedSet set;
    Player player (set.entry, storedIn (SampleStorage::disk), true);
    ASSERT_TRUE (player.synth.isStreaming());

    // Another program truncates the file under the open set.
    juce::File monolith (set.entry.monolithPath);
    ASSERT_EQ (::truncate (monolith.getFullPathName().toRawUTF8(), monolith.getSize() / 3), 0);

    // Long enough for every note to have ended from memory too (the lowest plays at half speed).
    const auto out = render (player.synth, passage, 400000);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (inspect::activeNoteVoices (player.synth), 0);
    EXPECT_TRUE (player.synth.getStreamingProblem().contains ("could not be read"))
        << player.synth.getStreamingProblem();
}

TEST (Streaming, TailsGoBackWhenNoVoicePlaysThemAndComeAgainForTheNextNote)
{
    StreamedSet set;
    Player player (set.entry, storedIn (SampleStorage::disk), true);
    const auto streamed = player.synth.isStreaming();
    ASSERT_TRUE (streamed);

    const auto first = render (player.synth, { { 0, noteOn (60, 100) }, { 40000, noteOff (60) } }, 90000);
    // Once the note is over, the disk thread gives its tail back (the budget for tails is 0).
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const auto again = render (player.synth, { { 0, noteOn (60, 100) }, { 40000, noteOff (60) } }, 90000);
    EXPECT_EQ (maxDifference (first, again), 0.0f);
    EXPECT_GT (peak (again, 20000, 10000), 0.01f);
}

TEST (Streaming, SwitchingSetsWhileNotesStreamLetsTheOldSetGoOnceItsVoicesEnd)
{
    StreamedSet a, b;
    Player player (a.entry, storedIn (SampleStorage::disk, testDisk (2, -1)), false);
    playLive (player.synth, 20000, 0.0);

    const auto before = StreamedMonolith::numAlive();
    loadAndWait (player.synth, b.entry);
    const auto out = playLive (player.synth, 400000, 0.0);
    EXPECT_TRUE (allFinite (out));
    EXPECT_TRUE (player.synth.isStreaming());

    // The old set's last references wait in the release queue until the next rate change or load.
    player.synth.setCurrentPlaybackSampleRate (rate);
    EXPECT_EQ (StreamedMonolith::numAlive(), before);
}

TEST (Streaming, AMonolithDeletedWhileItStreamsPlaysOnFromWhatWasOpened)
{
    StreamedSet set;
    Player fromMemory (set.entry, storedIn (SampleStorage::memory), true);
    const auto expected = render (fromMemory.synth, passage, 150000);

    Player player (set.entry, storedIn (SampleStorage::disk), true);
    ASSERT_TRUE (juce::File (set.entry.monolithPath).deleteFile());
    const auto out = render (player.synth, passage, 150000);
    EXPECT_EQ (maxDifference (expected, out), 0.0f);
    EXPECT_TRUE (player.synth.getStreamingProblem().isEmpty());
}

/** The streamed set as a set made elsewhere: the same recordings, no stored levels, and a cache
    of levels of its own (none yet) for as long as it lives. */
struct UnmeasuredSet
{
    UnmeasuredSet()
    {
        ::setenv ("XDG_CACHE_HOME", cache.get().getFullPathName().toRawUTF8(), 1);
        const juce::File mapping (set.dir / "streamed.kmap");
        auto text = juce::StringArray::fromLines (mapping.loadFileAsString()).joinIntoString ("\n");
        mapping.replaceWithText (text.replace (" rmsLevel=\"", " x=\""));
        entry = readMappingFile (mapping, set.dir.get());
    }
    ~UnmeasuredSet() { ::setenv ("XDG_CACHE_HOME", previous.toRawUTF8(), 1); }

    TempFolder cache;
    const juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    StreamedSet set;
    MappingEntry entry;
};

TEST (Streaming, AFirstOpenPlaysWhileItsLevelsAreMeasured)
{
    UnmeasuredSet unmeasured;
    const auto& entry = unmeasured.entry;

    // A note played from inside the level pass, on the loader's own thread: the set already plays.
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    synth.setStreaming (storedIn (SampleStorage::disk));
    synth.setOffline (true);
    float peakWhileMeasuring = -1.0f;
    synth.onLoadingProgress = [&] (float)
    {
        if (peakWhileMeasuring < 0.0f && synth.isMeasuringLevels())
        {
            const auto out = render (synth, { { 0, noteOn (60, 100) }, { 8000, noteOff (60) } }, 12000);
            peakWhileMeasuring = peak (out, 0, out.getNumSamples());
        }
    };
    synth.loadMapping (entry);
    ASSERT_TRUE (synth.waitForLoader (60000));
    synth.onLoadingProgress = nullptr;
    EXPECT_GT (peakWhileMeasuring, 0.01f) << "a note played before the levels were known";
    EXPECT_FALSE (synth.isMeasuringLevels());
    EXPECT_GE (synth.getLoadingProgress(), 1.0f);

    // Measured, the levels are those of the decoded recordings.
    Player fromMemory (entry, storedIn (SampleStorage::memory), true);
    std::vector<SamplerSoundPoint::Ptr> streamedPoints, decodedPoints;
    for (auto* layer : synth.layers)
        SampleLoader::collectSamplerPoints (*layer, streamedPoints);
    for (auto* layer : fromMemory.synth.layers)
        SampleLoader::collectSamplerPoints (*layer, decodedPoints);
    ASSERT_EQ (streamedPoints.size(), decodedPoints.size());
    for (size_t i = 0; i < streamedPoints.size(); ++i)
        EXPECT_EQ (streamedPoints[i]->getRmsLevel(), decodedPoints[i]->getRmsLevel()) << i;
}

TEST (Streaming, ASetThatDoesNotSayItsLevelsIsMeasuredOnceAndSoundsTheSame)
{
    UnmeasuredSet unmeasured;
    const auto& entry = unmeasured.entry;
    const auto& cache = unmeasured.cache;
    ASSERT_FALSE ((unmeasured.set.dir / "streamed.kmap").loadFileAsString().contains ("rmsLevel"));

    const auto play = [&] (SampleStorage storage)
    {
        Player player (entry, storedIn (storage), true);
        return render (player.synth, passage, 100000);
    };
    const auto fromMemory = play (SampleStorage::memory);
    const auto measured = play (SampleStorage::disk);
    const auto cacheFolder = sliceLevelCacheFolder();
    const auto entries = cacheFolder.findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_EQ (entries.size(), 1);
    const auto written = entries[0].getLastModificationTime();
    juce::Thread::sleep (20);
    const auto fromCache = play (SampleStorage::disk);

    EXPECT_EQ (maxDifference (fromMemory, measured), 0.0f);
    EXPECT_EQ (maxDifference (fromMemory, fromCache), 0.0f);
    EXPECT_EQ (entries[0].getLastModificationTime(), written) << "the second open reads the levels it kept";
    EXPECT_TRUE (cacheFolder.isAChildOf (cache.get()));
}
