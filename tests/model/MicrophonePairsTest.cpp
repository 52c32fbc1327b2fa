// A mapping's microphone pairs: the ones that hold for the recordings are kept, every other is
// left out with why.
#include "model/MicrophonePairs.h"

#include "model/Identifiers.h"

#include <gtest/gtest.h>

namespace
{
// Channels are kept as text, counted from 1 as a mapping writes them, so a case can also hold "x",
// "1.5" or nothing.
struct Written
{
    juce::String name, left, right;
};

// Builds mapping > microphones > pair nodes in the order given. That order matters, because
// problem messages number a pair by its place in the list, counted from 1.
juce::ValueTree mappingWith (const std::vector<Written>& pairs)
{
    juce::ValueTree mapping ("mapping"), microphones (Ids::microphones);
    for (const auto& p : pairs)
        microphones.appendChild (
            juce::ValueTree (Ids::pair, { { Ids::name, p.name }, { Ids::left, p.left }, { Ids::right, p.right } }),
            nullptr);
    mapping.appendChild (microphones, nullptr);
    return mapping;
}

// One mapping and what reading it must give. A written pair ends up either in `kept` or in
// `problems`, and both lists follow the written order.
struct Case
{
    const char* what;
    std::vector<Written> written;
    // May be 0; then no number can be a channel, and the message shows the empty range "1 to 0".
    int channels;
    std::vector<std::tuple<const char*, int, int>> kept; // name, left, right (from 0)
    std::vector<const char*> problems;
};

// Channels written from 1 come back from 0, and a crossed pair stays crossed: "6" and "5" become 5
// and 4. A rejected pair still counts in the numbering but claims nothing: the nameless pair on
// channels 1 and 2 does not stop "Close" from taking them, and the second "Close" is still
// reported as pair 3. The message quotes the channel texts as written, which is why "99999999999"
// must appear unchanged.
const Case cases[] = {
    { "three pairs of six channels",
      { { "Close", "1", "2" }, { "Player", "3", "4" }, { "Room", "6", "5" } },
      6,
      { { "Close", 0, 1 }, { "Player", 2, 3 }, { "Room", 5, 4 } },
      {} },
    { "a pair past the channels",
      { { "Close", "1", "2" }, { "Room", "3", "4" } },
      2,
      { { "Close", 0, 1 } },
      { "microphone pair 2 \"Room\": channels \"3\" and \"4\" are not both channels of the recordings (1 to 2)" } },
    { "overlapping pairs",
      { { "Close", "1", "2" }, { "Room", "2", "3" } },
      4,
      { { "Close", 0, 1 } },
      { "microphone pair 2 \"Room\": channels \"2\" and \"3\": a channel of an earlier pair" } },
    { "one channel twice",
      { { "Close", "2", "2" } },
      2,
      {},
      { "microphone pair 1 \"Close\": its two channels are one (2)" } },
    { "no name, a name twice",
      { { " ", "1", "2" }, { "Close", "1", "2" }, { "Close", "3", "4" } },
      4,
      { { "Close", 0, 1 } },
      { "microphone pair 1: it has no name", "microphone pair 3 \"Close\": another pair has that name" } },
    { "numbers that are none",
      { { "A", "0", "1" }, { "B", "-1", "2" }, { "C", "1.5", "2" }, { "D", "x", "" }, { "E", "99999999999", "1" } },
      8,
      {},
      { "microphone pair 1 \"A\": channels \"0\" and \"1\" are not both channels of the recordings (1 to 8)",
        "microphone pair 2 \"B\": channels \"-1\" and \"2\" are not both channels of the recordings (1 to 8)",
        "microphone pair 3 \"C\": channels \"1.5\" and \"2\" are not both channels of the recordings (1 to 8)",
        "microphone pair 4 \"D\": channels \"x\" and \"\" are not both channels of the recordings (1 to 8)",
        "microphone pair 5 \"E\": channels \"99999999999\" and \"1\" are not both channels of the recordings (1 to "
        "8)" } },
    { "recordings with no channels",
      { { "Close", "1", "2" } },
      0,
      {},
      { "microphone pair 1 \"Close\": channels \"1\" and \"2\" are not both channels of the recordings (1 to 0)" } },
};

TEST (MicrophonePairs, ThoseThatHoldForTheRecordingsAreKeptAndTheRestNamed)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray problems;
        const auto pairs = MicrophonePairs::read (mappingWith (c.written), c.channels, &problems);
        // Fatal on a mismatch, because the loop below uses the index of `pairs` to read `kept`.
        ASSERT_EQ (pairs.size(), c.kept.size());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            EXPECT_EQ (pairs[i].name, std::get<0> (c.kept[i]));
            EXPECT_EQ (pairs[i].left, std::get<1> (c.kept[i]));
            EXPECT_EQ (pairs[i].right, std::get<2> (c.kept[i]));
        }
        // The whole list is compared, so a missing, extra or reordered message fails as well as a
        // wrong one.
        EXPECT_EQ (problems, juce::StringArray (c.problems.data(), (int) c.problems.size()));
    }
}

TEST (MicrophonePairs, AMappingThatSaysNothingHasNone)
{
    // Shared by both reads below: a mapping without a microphones node, then an invalid tree.
    // Neither may add a problem, since having no pairs is not an error.
    juce::StringArray problems;
    EXPECT_TRUE (MicrophonePairs::read (juce::ValueTree ("mapping"), 2, &problems).empty());
    EXPECT_TRUE (MicrophonePairs::read ({}, 2, &problems).empty());
    EXPECT_TRUE (problems.isEmpty());
}
} // namespace
