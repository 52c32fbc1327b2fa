/*
 * Feeds small Scala scale and keyboard-mapping texts to the two readers and checks the values they
 * return or the reason they refuse. Good texts mix comments, labels, spaces and line endings. Bad
 * ones each break one rule, and are matched by a fragment of the error so that the rest of its
 * wording can change.
 */
#include "model/ScalaFile.h"

#include <gtest/gtest.h>

namespace
{
TEST (ScalaFile, ReadsCentsRatiosCommentsAndLabels)
{
    // The first line that is no comment is the description, the next the number of notes. A number
    // with a point is in cents, one without is a ratio: 9/8 gives 1200 * log2 (1.125), about
    // 203.910, and a bare 2 is the octave, 1200. Text after a number is ignored, and one line ends
    // in CR LF.
    const auto read = Scala::readScale ("! meantone.scl\n!\n Quarter-comma meantone, a few notes\n 4\n!\n"
                                        "76.049 ! C#\n 9/8 D\r\n5/4\n2\n");
    ASSERT_TRUE (read.ok()) << read.error;
    EXPECT_EQ (read.value.description, "Quarter-comma meantone, a few notes");
    ASSERT_EQ (read.value.cents.size(), 4u);
    EXPECT_NEAR (read.value.cents[0], 76.049, 1e-9);
    EXPECT_NEAR (read.value.cents[1], 203.910, 1e-3);
    EXPECT_NEAR (read.value.cents[2], 386.314, 1e-3);
    EXPECT_NEAR (read.value.cents[3], 1200.0, 1e-9);

    // Degrees beyond the scale repeat it at its period, below it too.
    EXPECT_NEAR (read.value.centsOf (5), 1200.0 + 76.049, 1e-9);
    // With four notes to the period, degree -1 is degree 3 one period down: 386.314 - 1200 =
    // -813.686.
    EXPECT_NEAR (read.value.centsOf (-1), 386.314 - 1200.0, 1e-3);
    // Degree 0 is the implied 1/1, which the file does not list, so `cents[0]` belongs to degree
    // 1.
    EXPECT_EQ (read.value.centsOf (0), 0.0);
}

TEST (ScalaFile, EveryNumberIsChecked)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    // The expected reason also fixes which check answers first. 5000 notes parse and fail the
    // limit, while a count too long for an integer fails as no number at all. 1/2048 lies eleven
    // octaves below 1/1, so it is refused for its size before its sign. The last note is the
    // period, hence the cases where only that one is at or below 1/1.
    const Case cases[] = {
        { "", "number of notes" },
        { "only a description\n", "number of notes" },
        { "x\nmany\n", "number of notes" },
        { "x\n0\n", "1 to 1024 notes" },
        { "x\n-3\n", "1 to 1024 notes" },
        { "x\n99999999999999999999\n", "number of notes" },
        { "x\n5000\n", "1 to 1024 notes" },
        { "x\n3\n100.0\n200.0\n", "lists 2" },
        { "x\n2\n0/5\n2/1\n", "not above zero" },
        { "x\n2\n-3/2\n2/1\n", "not above zero" },
        { "x\n2\n3/0\n2/1\n", "not above zero" },
        { "x\n2\n3/2/1\n2/1\n", "not a ratio" },
        { "x\n2\n1e400.\n2/1\n", "not a number of cents" },
        { "x\n2\nnan.\n2/1\n", "not a number of cents" },
        { "x\n2\n100.0\n99999999999.0\n", "ten octaves" },
        { "x\n2\n100.0\n1/2048\n", "ten octaves" },
        { "x\n2\n100.0\n0.0\n", "must lie above 1/1" },
        { "x\n2\n100.0\n-50.0\n", "must lie above 1/1" },
        { "x\n2\n100.0\n\n", "lists 1" },
        { "x\n1\n99999999999999999999/3\n", "not a ratio" },
    };
    for (const auto& c : cases)
    {
        const auto read = Scala::readScale (c.text);
        EXPECT_FALSE (read.ok()) << c.text;
        EXPECT_NE (read.error.find (c.reason), std::string::npos) << c.text << " -> " << read.error;
    }

    // The line limit must answer before the missing number of notes does.
    EXPECT_NE (Scala::readScale (std::string (5000, '\n')).error.find ("more than 4096 lines"), std::string::npos);
    // The explicit length carries the NUL into the string; built from the literal alone, it would
    // end at "2/1" and read as a good scale.
    EXPECT_NE (Scala::readScale (std::string ("x\n1\n2/1\0", 9)).error.find ("binary"), std::string::npos);
}

TEST (ScalaFile, ReadsAKeyboardMappingAndChecksIt)
{
    const auto read = Scala::readMapping ("! white keys\n7\n21\n108\n60\n69\n440.0\n12\n! map\n0\n2\n4\n5\n7\n9\nx\n");
    ASSERT_TRUE (read.ok()) << read.error;
    EXPECT_EQ (read.value.mapSize, 7);
    EXPECT_EQ (read.value.firstKey, 21);
    EXPECT_EQ (read.value.referenceKey, 69);
    EXPECT_EQ (read.value.octaveDegree, 12);
    // An "x" leaves a key unmapped and is stored as -1, which is why a negative number written in
    // the file is refused below.
    EXPECT_EQ (read.value.degrees, (std::vector<int> { 0, 2, 4, 5, 7, 9, -1 }));

    struct Case
    {
        const char* text;
        const char* reason;
    };
    // The seven header numbers are checked before the entries: the "last key" case lists none of
    // its 12 entries and is still refused for the key. In the last case the reference key is also
    // the middle key, so it falls on the first entry, "x", and has no degree to carry the
    // frequency.
    const Case cases[] = {
        { "12\n0\n127\n60\n", "seven numbers" },
        { "-1\n0\n127\n60\n69\n440\n12\n", "map size" },
        { "12\n0\n128\n60\n69\n440\n12\n", "last key" },
        { "12\n100\n20\n60\n69\n440\n12\n", "first key lies above its last" },
        { "0\n0\n127\n60\n69\n0\n12\n", "reference frequency" },
        { "0\n0\n127\n60\n69\ninf\n12\n", "reference frequency" },
        { "0\n0\n127\n60\n69\n\n12\n", "reference frequency" },
        { "0\n0\n127\n60\n69\n440\n99999\n", "octave degree" },
        { "2\n0\n127\n60\n60\n440\n12\n-4\n", "map entry" },
        { "2\n0\n127\n60\n60\n440\n12\nx\n1\n", "reference key" },
    };
    for (const auto& c : cases)
    {
        const auto m = Scala::readMapping (c.text);
        EXPECT_FALSE (m.ok()) << c.text;
        EXPECT_NE (m.error.find (c.reason), std::string::npos) << c.text << " -> " << m.error;
    }
}
} // namespace
