/*
 * Checks the path from tuning settings and scale files to the table of 128 key offsets that the
 * synth plays from. Tests change a processor through its parameters, its file loaders or a
 * restored state blob, then compare the table with one made by TuningTable::compute or with worked
 * numbers. Offsets are semitones away from equal temperament at A 440. The processors are locals
 * of the test bodies, so they are destroyed before the fixture's JUCE initialiser and
 * configuration sandbox.
 */
#include "plugin/Sampler1AudioProcessor.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
class TuningState : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
};

// Returns a reference into what the synth hands out, so a test that compares across a later change
// first takes a copy, as "before" and "tempered" do.
const TuningTable& playing (Sampler1AudioProcessor& p)
{
    return p.synth.tuning.acquire();
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 the host interface
// expects. The flush belongs here because callers read the table straight afterwards, without
// running the message loop.
void set (Sampler1AudioProcessor& p, const juce::Identifier& id, float value)
{
    auto* parameter = p.parameters.getParameter (id.toString());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    p.flushAttachmentUpdates();
}

juce::MemoryBlock stateOf (Sampler1AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps the XML in JUCE's binary form, so the restore enters by the same call a host uses.
void restore (Sampler1AudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Compares the offsets exactly, without a tolerance: the same settings must give the same numbers.
bool sameOffsets (const TuningTable& a, const TuningTable& b)
{
    return a.offsets == b.offsets && a.mapped == b.mapped;
}

const std::string nineteen = []
{
    std::string s = "19-tone equal\n19\n";
    // Writes 18 steps in cents, from 63.157895 up; the closing 2/1 is the 19th note that the
    // header counts. The six decimals of std::to_string are why later checks allow 1e-5 cents.
    for (int step = 1; step < 19; ++step)
        s += std::to_string (1200.0 * step / 19.0) + "\n";
    return s + "2/1\n";
}();

TEST_F (TuningState, AStateFromBeforeTheTuningSettingsPlaysEqualTemperamentAtA440Exactly)
{
    Sampler1AudioProcessor p;
    set (p, Ids::temperament, 2.0f); // something else first, so that the restore must undo it
    juce::XmlElement old ("settings");
    old.setAttribute ("detunecents", 0.0);
    old.setAttribute ("velsens", 1.0);
    restore (p, old);

    const auto& table = playing (p);
    for (int key = 0; key < 128; ++key)
    {
        EXPECT_EQ (table.offsets[(size_t) key], 0.0) << key;
        EXPECT_TRUE (table.mapped[(size_t) key]) << key;
    }

    // And it saves no Scala files.
    const auto saved = stateOf (p);
    const auto xml = Sampler1AudioProcessor::readStateBlob (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (xml->hasAttribute ("scala"));
    EXPECT_EQ (xml->getDoubleAttribute ("referencepitch"), 440.0);
}

TEST_F (TuningState, TheParametersMakeTheTable)
{
    Sampler1AudioProcessor p;
    set (p, Ids::referencepitch, 442.0f);
    set (p, Ids::temperament, 1.0f);
    set (p, Ids::temperamentkey, 7.0f);
    set (p, Ids::stretch, 0.5f);

    TuningSettings expected;
    expected.referenceHz = 442.0;
    expected.temperament = 1;
    expected.key = 7;
    expected.stretch = 0.5;
    const auto table = TuningTable::compute (expected);
    // The parameters pass through float and the 0 to 1 range, while the expected settings are
    // doubles, hence a tolerance instead of sameOffsets.
    EXPECT_NEAR (playing (p).offsets[69], table.offsets[69], 1e-6);
    for (int key = 0; key < 128; ++key)
        EXPECT_NEAR (playing (p).offsets[(size_t) key], table.offsets[(size_t) key], 1e-5) << key;
}

TEST_F (TuningState, AScaleAndItsMappingTravelWithTheProjectToAMachineWithoutTheFiles)
{
    TempFolder dir;
    const auto scl = dir / "19.scl", kbm = dir / "19.kbm";
    scl.replaceWithText (nineteen);
    // A map size of 0 gives each key the next scale step. Key 69 is pinned to 440 Hz, so its
    // offset is 0; key 70 lies 63.158 cents above it instead of 100, an offset of -36.842 cents.
    kbm.replaceWithText ("! one step a key, 69 at 440\n0\n0\n127\n60\n69\n440.0\n19\n");

    juce::MemoryBlock saved;
    TuningTable before;
    {
        Sampler1AudioProcessor p;
        ASSERT_EQ (p.loadScale (scl), "");
        ASSERT_EQ (p.loadKeyboardMapping (kbm), "");
        before = playing (p);
        EXPECT_NEAR (before.offsets[69], 0.0, 1e-9) << p.getTuningProblem();
        EXPECT_NEAR (before.offsets[70] * 100.0, 1200.0 / 19.0 - 100.0, 1e-5) << "one 19-tone step above A4";
        saved = stateOf (p);
    }
    // With both files gone, the second processor can only get the scale from the text held in the
    // state.
    scl.deleteFile();
    kbm.deleteFile();

    Sampler1AudioProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (sameOffsets (playing (q), before));
    EXPECT_EQ (q.getScalaFiles().scalePath, scl.getFullPathName());
    EXPECT_EQ (q.getScalaFiles().mappingPath, kbm.getFullPathName());
    EXPECT_EQ (q.getTuningProblem(), "");

    // Cleared: the temperament again, and the state forgets the files.
    q.clearScala();
    EXPECT_EQ (playing (q).offsets[70], 0.0);
    const auto after = stateOf (q);
    EXPECT_FALSE (
        Sampler1AudioProcessor::readStateBlob (after.getData(), (int) after.getSize())->hasAttribute ("scala"));
}

TEST_F (TuningState, AFileThatIsNoScaleIsRefusedWithItsReasonAndChangesNothing)
{
    TempFolder dir;
    Sampler1AudioProcessor p;
    set (p, Ids::temperament, 1.0f);
    // A copy taken under a temperament other than equal, so that a refused file which reset the
    // tuning would show as a difference.
    const auto tempered = playing (p);

    // The text is a std::string because the first case holds zero bytes; its explicit length of 16
    // keeps what follows them.
    struct Case
    {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        { "a.scl", std::string ("RIFF\0\0\0\0WAVEfmt ", 16), "binary" },
        { "b.scl", "just some words\nand more words\n", "number of notes" },
        { "c.scl", std::string (100 * 1024, '!'), "larger than" },
        { "d.scl", "zero\n1\n0/1\n", "not above zero" },
    };
    for (const auto& c : cases)
    {
        const auto file = dir / c.name;
        // Written as raw bytes with their size, so the zeros reach the file as well.
        file.replaceWithData (c.text.data(), c.text.size());
        const auto refused = p.loadScale (file);
        EXPECT_TRUE (refused.contains (c.reason)) << c.name << ": " << refused;
        EXPECT_TRUE (refused.startsWith (c.name)) << refused;
        EXPECT_TRUE (sameOffsets (playing (p), tempered)) << c.name;
    }
    EXPECT_EQ (p.getScalaFiles().scalePath, "");
    EXPECT_TRUE (p.loadScale (dir / "missing.scl").isNotEmpty());
    EXPECT_TRUE (p.loadScale (dir.get()).isNotEmpty()) << "a folder";
}

TEST_F (TuningState, ARestoredScaleThatDoesNotReadLeavesTheTemperamentAndSaysWhy)
{
    Sampler1AudioProcessor p;
    juce::XmlElement state ("settings");
    state.setAttribute ("temperament", 1.0);
    state.setAttribute ("scalafile", "/elsewhere/broken.scl");
    // The header promises three notes but two lines follow, the second not finite. The temperament
    // beside it in the state must still take effect.
    state.setAttribute ("scala", "broken\n3\n100.0\n-inf\n");
    restore (p, state);

    TuningSettings werckmeister;
    werckmeister.temperament = 1;
    EXPECT_TRUE (sameOffsets (playing (p), TuningTable::compute (werckmeister)));
    EXPECT_TRUE (p.getTuningProblem().contains ("broken.scl")) << p.getTuningProblem();
}
} // namespace
