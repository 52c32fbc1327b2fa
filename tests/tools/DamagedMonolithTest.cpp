// quellin-kit check and quellin-render on a set whose monolith lies or lost frames after the set was
// written: check names the damage, render says what it lacks and fails, as a user runs them.
#include "KitProcess.h"
#include "support/HostileInput.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

// One way to damage a monolith, with the text each program has to print about it.
struct DamageCase
{
    const char* what;
    // Returns false when the damage could not be done, which ends the test before the programs are
    // judged.
    std::function<bool (const juce::File& monolith)> breakIt;
    const char* checkSays;
    // Null when the damage leaves the set playable; the test then stops after the check.
    const char* renderSays;
};

// The file is replaced only once it was read and its header changed, so a failed step leaves it as
// it was.
bool claimFrames (const juce::File& monolith, juce::uint64 frames)
{
    juce::MemoryBlock bytes;
    return monolith.loadFileAsData (bytes) && hostile::claimFlacLength (bytes, frames)
           && monolith.replaceWithData (bytes.getData(), bytes.getSize());
}

// The eight recordings hold 22050 frames each, 176400 in all, and 352800 is twice that. 2^36 - 1
// is the largest length that FLAC's 36-bit frame count can state.
const DamageCase damageCases[] = {
    { "cut in half", [] (const juce::File& m) { return fixtures::damage (m, fixtures::Damage::cutInHalf); },
      "past the monolith's end", "recordings, which play silent or cut short there: it ends at frame " },
    { "tail zeroed", [] (const juce::File& m) { return fixtures::damage (m, fixtures::Damage::tailZeroed); },
      "past the monolith's end", "recordings, which play silent or cut short there: it ends at frame " },
    { "middle zeroed", [] (const juce::File& m) { return fixtures::damage (m, fixtures::Damage::middleZeroed); },
      "of the monolith do not decode", " do not decode" },
    { "header claims 64 G frames", [] (const juce::File& m) { return claimFrames (m, (1ull << 36) - 1); },
      "holds 68719476735 frames; a sample set may hold at most 2147483647",
      "holds 68719476735 frames; a sample set may hold at most 2147483647" },
    { "header claims twice its frames", [] (const juce::File& m) { return claimFrames (m, 352800); },
      "its header claims 352800 frames, but 176400 decode", nullptr },
    { "zeros that look 2 GB long",
      [] (const juce::File& m) { return fixtures::writeSparseZeros (m, 4 << 20, 2ll << 30); },
      "holds no audio that can be read: not a WAV, AIFF, FLAC or Ogg Vorbis file",
      "holds no audio that can be read: not a WAV, AIFF, FLAC or Ogg Vorbis file" },
};

class DamagedMonolith : public ::testing::TestWithParam<DamageCase>
{
};

// Writes a set, proves that it checks clean, damages its monolith, then runs both programs on it
// as separate commands.
TEST_P (DamagedMonolith, CheckNamesItAndRenderFailsWithTheMessage)
{
    const auto& c = GetParam();
    TempFolder dir;
    std::vector<juce::AudioBuffer<float>> recordings;
    std::vector<int> roots;
    for (int i = 0; i < 8; ++i)
    {
        // Frequencies run from 110 to 880 Hz and roots from 40 to 68 in steps of 4.
        recordings.push_back (fixtures::sineWave (110.0 * (i + 1), 0.5, rate, 0.5f, 2, 0.7f));
        roots.push_back (40 + 4 * i);
    }
    const auto entry = fixtures::writeSingleLayerSet (dir.get(), "set", recordings, roots, rate, {}, 2, 16);
    const auto mapping = dir / "set.kmap";
    // Without this first run, an exit code of 1 below could come from the set itself and not from
    // the damage.
    ASSERT_EQ (kitprocess::run ({ "check", mapping.getFullPathName() }).exitCode, 0) << "clean before the damage";
    ASSERT_TRUE (c.breakIt (juce::File (entry.monolithPath)));

    const auto checked = kitprocess::run ({ "check", mapping.getFullPathName() });
    EXPECT_EQ (checked.exitCode, 1) << checked.out << checked.err;
    // The two outputs are joined, so the message may appear on either.
    EXPECT_TRUE ((checked.out + checked.err).contains (c.checkSays)) << checked.out << checked.err;

    if (c.renderSays == nullptr)
        return; // every frame the set plays is there: it renders
    const auto midi = dir / "note.mid";
    // Note 68 is the root of the eighth recording, 40 + 4 * 7.
    ASSERT_TRUE (fixtures::writeNoteMidi (midi, 68, 480.0));
    for (const char* storage : { "memory", "automatic" })
    {
        const auto rendered = kitprocess::runProgram (
            QUELLIN_RENDER, { "--mapping", mapping.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                              (dir / "out.wav").getFullPathName(), "--storage", storage });
        // These are expectations, not assertions, so a failure with one storage mode still lets
        // the other run.
        EXPECT_EQ (rendered.exitCode, 1) << storage << ": " << rendered.err;
        EXPECT_TRUE (rendered.err.contains (c.renderSays)) << storage << ": " << rendered.err;
    }
}

// GoogleTest takes only letters, digits and underscores in such names, while the case texts
// contain spaces.
INSTANTIATE_TEST_SUITE_P (Cases, DamagedMonolith, ::testing::ValuesIn (damageCases),
                          [] (const auto& info) { return testName (info.param.what); });
} // namespace
