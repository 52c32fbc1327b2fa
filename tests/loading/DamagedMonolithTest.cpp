// A monolith that lies: a file that is no monolith at all is refused from its first bytes on every
// way in, however large it looks; one that lost frames after its set was written still loads, plays
// what it has where it belongs, and says what it lacks.
#include "loading/DecodedMonolith.h"
#include "model/SamplerSoundPoint.h"
#include "streaming/SampleStorage.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int numRecordings = 8;

/** Eight stereo 16-bit recordings of half a second, each its own pitch. */
MappingEntry writeEightRecordings (const TempFolder& dir)
{
    std::vector<juce::AudioBuffer<float>> recordings;
    std::vector<int> roots;
    for (int i = 0; i < numRecordings; ++i)
    {
        // Pitches run from 110 to 880 Hz on roots 40 to 68, so frames that ended up in the wrong
        // recording would not match.
        recordings.push_back (fixtures::sineWave (110.0 * (i + 1), 0.5, rate, 0.5f, 2, 0.7f));
        roots.push_back (40 + 4 * i);
    }
    return fixtures::writeSingleLayerSet (dir.get(), "set", recordings, roots, rate, {}, 2, 16);
}

// The two messages mean different things: problem is set when the monolith is refused, damage when
// it loads with parts lacking.
struct Loaded
{
    juce::String problem, damage;
    int pointsLoaded = 0;
};

Loaded load (const MappingEntry& entry, SampleStorage storage)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    StreamingOptions options;
    options.storage = storage;
    // The storage mode has to be set before the mapping is loaded, as the load below is meant to
    // use it.
    synth.setStreaming (options);
    synth.loadMapping (entry);
    // Loading goes on in the background; the messages and points are only read once the loader is
    // done.
    synth.waitForLoader (-1);
    // Copied out here because the synth ends with this function. The count keeps its initial 0 and
    // is raised below.
    Loaded result { synth.getLoadProblem(), synth.getLoadDamage() };
    for (auto* point : synth.layers[0]->points)
        if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point); sampler != nullptr && sampler->isLoaded())
            ++result.pointsLoaded;
    return result;
}

TEST (DamagedMonolith, AFileThatIsNoMonolithIsRefusedFromItsFirstBytesHoweverLargeItLooks)
{
    TempFolder dir;
    // Written once: the entry keeps pointing at the same path while each case replaces the file's
    // contents.
    const auto entry = writeEightRecordings (dir);
    const juce::File monolith (entry.monolithPath);

    struct Case
    {
        const char* what;
        const char* start; // the first bytes, over zeros
        const char* expected;
    };
    const Case cases[] = {
        { "zeros", "", "\"set.flac\" holds no audio that can be read: not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { "a stream marker and zeros", "fLaC", "\"set.flac\" is damaged: its FLAC stream marker is not followed" },
    };
    // Each storage mode must refuse the file, with the same message and within the same reading
    // limit.
    const SampleStorage storages[] = { SampleStorage::automatic, SampleStorage::memory, SampleStorage::disk };

    for (const auto& c : cases)
    {
        // 4 MB of zeros that claim 2 GB: libFLAC would search all of it for a stream marker.
        ASSERT_TRUE (fixtures::writeSparseZeros (monolith, 4 << 20, 2ll << 30));
        {
            // The stream opens at the end of an existing file, so it is moved back to the start to
            // overwrite the first bytes. The inner scope closes it, so the bytes are on file
            // before the load.
            juce::FileOutputStream out (monolith);
            ASSERT_TRUE (out.setPosition (0));
            out.write (c.start, std::strlen (c.start));
        }
        // Confirms that writing the first bytes neither cut nor lengthened the file. The ll suffix
        // matters, as 2 << 30 does not fit a 32-bit int.
        ASSERT_EQ (monolith.getSize(), 2ll << 30);

        for (const auto storage : storages)
        {
            // The counter covers the whole process, so only the difference across the load is
            // meaningful.
            const auto before = fixtures::bytesReadByProcess();
            const auto result = load (entry, storage);
            const auto read = fixtures::bytesReadByProcess() - before;
            EXPECT_TRUE (result.problem.contains (c.expected)) << c.what << ": " << result.problem;
            EXPECT_EQ (result.pointsLoaded, 0) << c.what;
            // The limit is 1 MB, below the 4 MB of real zeros, so even a search through that part
            // alone would fail.
            EXPECT_LT (read, 1 << 20) << c.what << ": the load read " << read << " bytes";
        }

        // The two direct readers below share one limit of 1 MB between them.
        const auto before = fixtures::bytesReadByProcess();
        juce::String why;
        EXPECT_EQ (decodeMonolith (monolith, {}, &why), nullptr);
        EXPECT_TRUE (why.contains (c.expected)) << why;
        int frames = -1;
        EXPECT_FALSE (
            readMonolithInStretches (monolith, [] (const float* const*, int, int) { return true; }, frames, {}));
        EXPECT_LT (fixtures::bytesReadByProcess() - before, 1 << 20) << c.what;
    }
}

TEST (DamagedMonolith, AMonolithThatLostFramesLoadsWhatItHasAndSaysWhatItLacks)
{
    struct Case
    {
        const char* what;
        fixtures::Damage damage;
        const char* expected;
    };
    const Case cases[] = {
        { "cut in half", fixtures::Damage::cutInHalf, "it ends at frame " },
        { "tail zeroed", fixtures::Damage::tailZeroed, "it ends at frame " },
        { "middle zeroed", fixtures::Damage::middleZeroed, " do not decode" },
    };

    for (const auto& c : cases)
    {
        // A fresh set per case, because damaging the file is permanent.
        TempFolder dir;
        const auto entry = writeEightRecordings (dir);
        const juce::File monolith (entry.monolithPath);
        // Decoded before the damage is done, as the reference for the comparison further down.
        const auto whole = decodeMonolith (monolith, {});
        ASSERT_NE (whole, nullptr);
        ASSERT_TRUE (fixtures::damage (monolith, c.damage));

        const auto result = load (entry, SampleStorage::memory);
        // Lost frames are reported as damage and must not count as a problem, or the whole set
        // would be refused.
        EXPECT_TRUE (result.problem.isEmpty()) << c.what << ": " << result.problem;
        EXPECT_TRUE (result.damage.startsWith ("\"set.flac\" lacks frames for ")) << c.what << ": " << result.damage;
        EXPECT_TRUE (result.damage.contains (c.expected)) << c.what << ": " << result.damage;
        EXPECT_TRUE (result.damage.contains (" recordings, which play silent or cut short there: ")) << result.damage;
        EXPECT_GT (result.pointsLoaded, 0) << c.what << ": the set plays on with what it has";

        // Frames after a hole stay where they belong; frames in it are silent.
        juce::String why;
        const auto damaged = decodeMonolith (monolith, {}, &why);
        ASSERT_NE (damaged, nullptr) << why;
        const auto& d = damaged->frames;
        // A cut or zeroed end may shorten the result but not lengthen it. The loop below relies on
        // this, as it reads the whole version at the same positions.
        ASSERT_LE (d.getNumSamples(), whole->frames.getNumSamples());
        // Counts samples that differ outside the ranges reported missing. FLAC is lossless, so the
        // rest must match exactly; one frame shifted or lost without being reported shows up here.
        int differing = 0;
        for (int i = 0; i < d.getNumSamples(); ++i)
            if (d.getSample (0, i) != whole->frames.getSample (0, i)
                && ! std::any_of (damaged->missing.begin(), damaged->missing.end(),
                                  [i] (juce::Range<int> m) { return m.contains (i); }))
                ++differing;
        EXPECT_EQ (differing, 0) << c.what << ": frames outside what is missing read as written";
        // Ranges exclude their end, as contains does above, so the two loops agree on which frames
        // are missing. Stops at the first sample that is not silent.
        for (const auto m : damaged->missing)
            for (int i = m.getStart(); i < m.getEnd(); ++i)
                ASSERT_EQ (d.getSample (0, i), 0.0f) << c.what;
        // A hole in the middle must be filled with silence and not closed up, or the recordings
        // after it would move from their mapped positions.
        if (c.damage == fixtures::Damage::middleZeroed)
        {
            EXPECT_EQ (d.getNumSamples(), whole->frames.getNumSamples()) << "the frames after the hole decode";
        }
    }

    // A whole monolith has nothing to say.
    TempFolder dir;
    // The control case: an undamaged set must not be reported as lacking anything.
    EXPECT_TRUE (load (writeEightRecordings (dir), SampleStorage::memory).damage.isEmpty());
}
} // namespace
