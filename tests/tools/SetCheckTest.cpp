/*
 * Writes small sets of sine recordings to a temporary folder, damages the mapping in one way and
 * looks for the expected words in what the set checker returns. The table of cases drives one
 * parameterised test: each case's function edits the tree after it is built and before it is
 * saved, so the checker meets the fault as it would in a file. Separate tests cover sets that must
 * give no problems, a channel that is silent throughout, a missing monolith and a silent
 * recording.
 */
#include "kit/import/SetCheck.h"

#include "kit/DemoPiano.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr double rate = 44100.0;

/** A clean three-point set with looped recordings; each case breaks one thing. */
juce::File writeSet (const juce::File& folder, const std::function<void (juce::ValueTree&)>& breakIt)
{
    kit::MonolithBuilder monolith (2, rate);
    std::vector<juce::ValueTree> sounds;
    for (const int root : { 48, 60, 72 })
    {
        const auto range = monolith.append (fixtures::sineWave (220.0, 1.0, rate));
        // The loop spans 0.4 of a one-second recording, 17640 frames at this rate, well above the
        // 1000 the checker asks for. The short loop case cuts it to 0.01, which is 441 frames.
        sounds.push_back (kit::monolithSampler (
            range, rate, root, 64, { { Ids::loopMode, 1 }, { Ids::loopStart, 0.5 }, { Ids::loopEnd, 0.9 } }));
    }
    auto root = kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) });
    // The edit must come before the save below, or the file would hold the clean set.
    breakIt (root);

    juce::String error;
    // An ASSERT cannot be used in a function that returns a value, so after a failed write the
    // path is still returned and the caller goes on.
    EXPECT_TRUE (kit::writeSampleSet (folder, "set", root, monolith, error)) << error;
    return folder.getChildFile ("set.kmap");
}

// This is the sampler with root 48 and velocity 64, which is why the expected messages speak of
// point 48|64. The returned handle shares its node with the tree, so setting a property on it
// changes the mapping.
juce::ValueTree firstSound (juce::ValueTree& root)
{
    return root.getChild (0).getChildWithName (Ids::sounds).getChild (0);
}

/** Writes the text as the first sound's attribute. */
std::function<void (juce::ValueTree&)> hostile (const juce::Identifier& id, const char* text)
{
    // The identifier is captured by reference and must outlive the returned function, as the Ids
    // constants in the table do. The value stays text, so spellings such as nan or 1e309 reach the
    // file as written and can be quoted back in the message.
    return [&id, text] (juce::ValueTree& r) { firstSound (r).setProperty (id, text, nullptr); };
}

/** Writes the microphone pairs (name, left, right) into the mapping. */
std::function<void (juce::ValueTree&)> microphones (std::vector<std::array<const char*, 3>> pairs)
{
    // The pairs are captured by value because the parameter is gone by the time the function runs.
    return [pairs] (juce::ValueTree& r)
    {
        juce::ValueTree element (Ids::microphones);
        for (const auto& [name, left, right] : pairs)
            element.appendChild (
                juce::ValueTree (Ids::pair, { { Ids::name, name }, { Ids::left, left }, { Ids::right, right } }),
                nullptr);
        // Appended after the layer, so the layer remains child 0, where the other helpers look for
        // it.
        r.appendChild (element, nullptr);
    };
}

// One row of the table: a fault and the words that must be reported for it.
struct BrokenCase
{
    // Becomes part of the test's name, so it must differ from that of every other case.
    const char* name;
    std::function<void (juce::ValueTree&)> breakIt;
    // Part of a message is enough, since it is searched for in all the problems joined together.
    const char* expected;
};

class CheckBrokenSet : public ::testing::TestWithParam<BrokenCase>
{
};

TEST_P (CheckBrokenSet, ReportsTheProblem)
{
    TempFolder folder;
    const auto set = writeSet (folder.get(), GetParam().breakIt);
    const auto problems = kit::import::checkSet (set);
    // Further problems do not fail a case, because one fault may cause several reports.
    EXPECT_TRUE (problems.joinIntoString ("\n").contains (GetParam().expected)) << problems.joinIntoString ("\n");
}

// Rows build on the set from writeSet: points at keys 48, 60 and 72, all at velocity 64, on a
// two-channel monolith. A change there can alter the numbers expected here.
const BrokenCase brokenCases[] = {
    { "slice past the end",
      [] (juce::ValueTree& r) { firstSound (r).setProperty (Ids::monolithEndSample, 10000000, nullptr); },
      "past the monolith's end" },
    { "empty slice", [] (juce::ValueTree& r) { firstSound (r).setProperty (Ids::monolithEndSample, 0, nullptr); },
      "empty slice" },
    { "short loop", [] (juce::ValueTree& r) { firstSound (r).setProperty (Ids::loopEnd, 0.51, nullptr); },
      "shorter than 1000" },
    { "loop outside", [] (juce::ValueTree& r) { firstSound (r).setProperty (Ids::loopEnd, 3.0, nullptr); },
      "outside the slice" },
    { "missing sample file",
      [] (juce::ValueTree& r)
      {
          // With the flag off the sampler is judged by its own file path instead of its slice of
          // the monolith.
          firstSound (r).setProperty (Ids::usingMonolith, false, nullptr);
          firstSound (r).setProperty (Ids::path, "/nonexistent/a.wav", nullptr);
      },
      "missing or unreadable sample file" },
    { "unreached keys",
      [] (juce::ValueTree& r)
      {
          // Moves the middle point from key 60 to 100, leaving points at 48, 72 and 100. Keys 85
          // to 87 are then more than 12 semitones from any point: 85 is 13 above 72 and 15 below
          // 100.
          r.getChild (0)
              .getChildWithName (Ids::sounds)
              .getChild (1)
              .getChildWithName (Ids::point)
              .setProperty (Ids::noteVel, "100|64", nullptr);
      },
      "reach no playable recording within an octave" },
    { "recording rendered silent",
      [] (juce::ValueTree& r) { firstSound (r).setProperty (Ids::gain, 1.0e-12, nullptr); },
      "renders silent at 1 point (48|64)" },
    { "a kit's empty keys",
      [] (juce::ValueTree& r)
      {
          for (auto s : r.getChild (0).getChildWithName (Ids::sounds))
          {
              // Low and high key both equal the root, so the source fills only keys 48, 60 and 72,
              // and everything above 72 counts as left empty.
              s.setProperty (Ids::sourceLowKey, s[Ids::rootMidiNote], nullptr);
              s.setProperty (Ids::sourceHighKey, s[Ids::rootMidiNote], nullptr);
          }
      },
      "keys 73-108, which the source leaves empty, play a neighbour's recording repitched" },
    { "velocity gap",
      [] (juce::ValueTree& r)
      {
          // Puts all three points on key 60 at velocities 0, 5 and 10, which leaves the louder
          // velocities without a point.
          for (auto s : r.getChild (0).getChildWithName (Ids::sounds))
              s.getChildWithName (Ids::point)
                  .setProperty (Ids::noteVel, "60|" + juce::String (s.getParent().indexOf (s) * 5), nullptr);
      },
      "has no point near velocities" },
    // A number the instrument would not take as written: the sound, the attribute and the text.
    { "gain huge", hostile (Ids::gain, "1e38"), "point 48|64: gain 1e38 lies outside 0..1000, plays as 1000" },
    { "gain nan", hostile (Ids::gain, "nan"), "point 48|64: gain nan is not a finite number, plays as if absent" },
    { "gain minus infinity", hostile (Ids::gain, "-inf"), "point 48|64: gain -inf is not a finite number" },
    { "sustain nan", hostile (Ids::sustain, "nan"), "point 48|64: sustain nan is not a finite number" },
    { "note length overflowing", hostile (Ids::maxNoteOnLength, "1e309"),
      "point 48|64: maxNoteOnLength 1e309 is not a finite number" },
    { "attack huge", hostile (Ids::attack, "1e38"), "point 48|64: attack 1e38 lies outside 0..3600, plays as 3600" },
    { "release negative", hostile (Ids::release, "-5"), "point 48|64: release -5 lies outside 0..3600, plays as 0" },
    { "loop start nan", hostile (Ids::loopStart, "nan"), "point 48|64: loopStart nan is not a finite number" },
    { "detune huge", hostile (Ids::detuneCents, "99999"),
      "point 48|64: detuneCents 99999 lies outside -24000..24000, plays as 24000" },
    { "filter resonance huge", hostile (Ids::filterResonance, "99"),
      "point 48|64: filterResonance 99 lies outside 0..40, plays as 40" },
    { "filter type unknown", hostile (Ids::filterType, "7"), "point 48|64: filterType 7 lies outside 0..2" },
    { "sample rate huge", hostile (Ids::sourceSampleRate, "1e12"), "point 48|64: sourceSampleRate 1e12 lies outside" },
    { "damper keys beyond the keyboard",
      [] (juce::ValueTree& r) { r.setProperty (Ids::highestDamperKey, "200", nullptr); },
      "mapping: highestDamperKey 200 lies outside 0..127, plays as 127" },
    { "damper keys nan", [] (juce::ValueTree& r) { r.setProperty (Ids::highestDamperKey, "nan", nullptr); },
      "mapping: highestDamperKey nan is not a finite number, plays as if absent" },
    { "layer gain nan", [] (juce::ValueTree& r) { r.getChild (0).setProperty (Ids::gain, "nan", nullptr); },
      "layer \"notes\": gain nan is not a finite number" },
    // Microphone pairs of the two-channel monolith.
    { "microphone pair beyond the channels", microphones ({ { "Close", "1", "2" }, { "Room", "3", "4" } }),
      "mapping: microphone pair 2 \"Room\": channels \"3\" and \"4\" are not both channels of the recordings (1 to "
      "2)" },
    { "microphone pairs sharing a channel", microphones ({ { "Close", "1", "2" }, { "Room", "2", "1" } }),
      "mapping: microphone pair 2 \"Room\": channels \"2\" and \"1\": a channel of an earlier pair" },
    { "microphone pair without a name", microphones ({ { " ", "1", "2" } }),
      "mapping: microphone pair 1: it has no name" },
};

INSTANTIATE_TEST_SUITE_P (Cases, CheckBrokenSet, ::testing::ValuesIn (brokenCases),
                          [] (const auto& info) { return testName (info.param.name); });

// The broken cases only search for a phrase, so this test shows that the unbroken set brings no
// complaints of its own. The second set does the same for a valid microphone pair.
TEST (CheckSet, CleanSetsHaveNoProblems)
{
    TempFolder folder;
    EXPECT_TRUE (kit::import::checkSet (writeSet (folder / "clean", [] (juce::ValueTree&) {})).isEmpty());
    EXPECT_TRUE (
        kit::import::checkSet (writeSet (folder / "pairs", microphones ({ { "Close", "1", "2" } }))).isEmpty());

    juce::String error;
    ASSERT_TRUE (kit::writeDemoSet (folder / "demo", 1, error)) << error;
    const auto problems = kit::import::checkSet (
        (folder / "demo").getChildFile (juce::String (kit::demoBaseName) + ".kmap"));
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

// The first pass silences the right channel of both recordings, the second only that of root 60.
// The left channel sounds throughout, so the report must come from looking at each channel over
// the whole layer.
TEST (CheckSet, AChannelNoPointPlaysIsReported)
{
    TempFolder folder;
    for (const auto rightScale : { 0.0f, 1.0f })
    {
        kit::MonolithBuilder monolith (2, rate);
        std::vector<juce::ValueTree> sounds;
        for (const int root : { 48, 60 })
            sounds.push_back (kit::monolithSampler (
                monolith.append (fixtures::sineWave (220.0, 1.0, rate, 0.5f, 2, root == 48 ? rightScale : 0.0f)), rate,
                root, 64));
        juce::String error;
        // Each pass gets a folder named after its scale, so the second does not meet the first
        // one's files.
        const auto dir = folder / juce::String (rightScale);
        ASSERT_TRUE (kit::writeSampleSet (
            dir, "set", kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) }), monolith, error))
            << error;
        const auto problems = kit::import::checkSet (dir.getChildFile ("set.kmap")).joinIntoString ("\n");
        if (rightScale == 0.0f)
            EXPECT_TRUE (problems.contains ("layer \"notes\": its right channel renders silent at every point"))
                << problems;
        else
            EXPECT_TRUE (problems.isEmpty()) << "one recording on the right is enough: " << problems;
    }
}

TEST (CheckSet, MissingMonolithAndSilenceAreReported)
{
    TempFolder folder;
    auto set = writeSet (folder / "a", [] (juce::ValueTree&) {});
    // The mapping stays in place, so the checker can read it and fails only on the FLAC beside it.
    set.withFileExtension ("flac").deleteFile();
    EXPECT_TRUE (kit::import::checkSet (set).joinIntoString ("\n").contains ("missing or unreadable monolith"));

    kit::MonolithBuilder monolith (2, rate);
    juce::AudioBuffer<float> silence (1, 44100);
    // A new AudioBuffer's contents are undefined until cleared.
    silence.clear();
    const auto range = monolith.append (silence);
    const auto root = kit::mappingNode (
        { kit::layerNode ("notes", "Note On", { kit::monolithSampler (range, rate, 60, 64) }) });
    juce::String error;
    ASSERT_TRUE (kit::writeSampleSet (folder / "b", "set", root, monolith, error));
    const auto problems = kit::import::checkSet ((folder / "b").getChildFile ("set.kmap")).joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("silent sample")) << problems;
    // The silent recording is the set's only one, so leaving it out must also be reported as
    // having nothing to play.
    EXPECT_TRUE (problems.contains ("no playable point")) << problems;
    // A mapping that does not exist must give a problem, since an empty list means a clean set.
    EXPECT_FALSE (kit::import::checkSet (folder / "nothing.kmap").isEmpty());
}
} // namespace
