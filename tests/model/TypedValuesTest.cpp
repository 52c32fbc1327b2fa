/*
 * Checks how typed values pass to and from the text and numbers of a ValueTree: note and velocity
 * pairs, colours, layer triggers and the limits of mapping numbers. The converters are tested
 * alone, by value and by text. The cached value is tested against a live node, changed both
 * through the wrapper and directly, to show when a limit alters only what is read and when it is
 * written to the tree.
 */
#include "model/ConstrainedCachedValue.h"
#include "model/MappingNumbers.h"
#include "model/NoteVel.h"
#include "model/SoundLayer.h"
#include "model/ValueConverters.h"

#include <gtest/gtest.h>

namespace
{
struct NoteVelCase
{
    const char* text;
    int note, velocity;
};

class NoteVelReading : public ::testing::TestWithParam<NoteVelCase>
{
};

TEST_P (NoteVelReading, ParsesTextIntoLimitedValues)
{
    const auto c = GetParam();
    const auto nv = juce::VariantConverter<NoteVel>::fromVar (juce::var (c.text));
    EXPECT_EQ (nv.note, c.note) << c.text;
    EXPECT_EQ (nv.velocity, c.velocity) << c.text;
}

// Velocity is held to 0 to 126, so "60|127" gives 126. A note below 0 becomes 0, but 200 stays
// 200. A part that is missing or is no number reads as 0. Test names use the index, since the
// texts hold characters a test name may not.
INSTANTIATE_TEST_SUITE_P (Texts, NoteVelReading,
                          ::testing::Values (NoteVelCase { "60|100", 60, 100 }, NoteVelCase { "64", 64, 0 },
                                             NoteVelCase { "", 0, 0 }, NoteVelCase { "-5|200", 0, 126 },
                                             NoteVelCase { "60|127", 60, 126 }, NoteVelCase { "200|-3", 200, 0 },
                                             NoteVelCase { "x|y", 0, 0 }, NoteVelCase { "61|", 61, 0 }),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (NoteVelWriting, WritesNoteBarVelocity)
{
    EXPECT_EQ (juce::VariantConverter<NoteVel>::toVar ({ 60, 100 }).toString(), "60|100");
}

// The text is the ARGB value in hex, so dropped zeros come off the alpha first: "ff00" is green
// with alpha 0, not opaque green.
TEST (ColourConversion, LowercaseHexWithoutLeadingZeros)
{
    using C = juce::VariantConverter<juce::Colour>;
    EXPECT_EQ (C::toVar (juce::Colour (0xff90ee90)).toString(), "ff90ee90");
    EXPECT_EQ (C::toVar (juce::Colour (0x00000000)).toString(), "0");
    EXPECT_EQ (C::toVar (juce::Colour (0x0000ff00)).toString(), "ff00");
    EXPECT_EQ (C::fromVar ("ff00"), juce::Colour (0x0000ff00));
    EXPECT_EQ (C::fromVar ("ff90ee90"), juce::Colour (0xff90ee90));
}

TEST (TriggerConversion, TextsByCodeBothWays)
{
    using C = juce::VariantConverter<SoundLayer::LayerTrigger>;
    const char* texts[] = { "Note On", "Note On (1)", "Note Off", "Note Off (No Sustain)", "Sustain On", "Sustain Off", "None" };

    // The code is the position in `texts`, so reordering the enum or the texts breaks this round
    // trip.
    for (int code = 0; code < 7; ++code)
    {
        EXPECT_EQ (C::toVar ((SoundLayer::LayerTrigger) code).toString(), texts[code]);
        EXPECT_EQ ((int) C::fromVar (texts[code]), code);
    }

    // Text that matches nothing falls back to code 0, "Note On"; ignoring case would have given 1
    // here.
    EXPECT_EQ ((int) C::fromVar ("note on (1)"), 0) << "matching is case-sensitive";
    EXPECT_EQ ((int) C::fromVar ("whatever"), 0);
    // A code beyond the last trigger gives empty text instead of a neighbour's name.
    EXPECT_EQ (C::toVar ((SoundLayer::LayerTrigger) 9).toString(), "");
}

TEST (ConstrainedCachedValue, AbsentPropertyReadsDefaultAndIsWrittenOnSet)
{
    juce::ValueTree node ("sound");
    ConstrainedCachedValue<int> detune (node, "detuneCents", nullptr, 0);

    EXPECT_EQ (detune.get(), 0);
    EXPECT_TRUE (detune.isUsingDefault());

    // The value set equals the default already being read, yet it must still be stored: setting
    // makes the property explicit.
    detune.setValue (0, nullptr);
    EXPECT_TRUE (node.hasProperty ("detuneCents"));
    EXPECT_EQ ((int) node["detuneCents"], 0);
}

TEST (ConstrainedCachedValue, FollowsTextPropertiesAndConstrainsWithoutWritingBack)
{
    juce::ValueTree node ("sound");
    node.setProperty ("gain", "2.5", nullptr);
    ConstrainedCachedValue<float> gain (node, "gain", nullptr, 0.0f);
    EXPECT_FLOAT_EQ (gain.get(), 2.5f);

    // Installing the limit applies it at once, to the copy and to the tree: 2.5 becomes 1.0 in
    // both.
    gain.setConstrainer ([] (float v) { return juce::jlimit (0.0f, 1.0f, v); });
    EXPECT_FLOAT_EQ (gain.get(), 1.0f);
    EXPECT_DOUBLE_EQ ((double) node["gain"], 1.0) << "installing a constrainer writes the constrained value";

    // A change made directly on the node is limited only in the copy, so reading never alters what
    // was stored.
    node.setProperty ("gain", "7", nullptr);
    EXPECT_FLOAT_EQ (gain.get(), 1.0f);
    EXPECT_EQ (node["gain"].toString(), "7") << "the tree keeps the unaltered text until the next setValue";

    gain.setValue (0.25f, nullptr);
    EXPECT_FLOAT_EQ (gain.get(), 0.25f);
    // The property began as text; a set through the wrapper replaces it with a number.
    EXPECT_TRUE (node["gain"].isDouble());
}

TEST (ConstrainedCachedValue, UnusableNumbersReadAsTheDefaultBeforeTheConstrainerSeesThem)
{
    juce::ValueTree node ("sound");
    // The constrainer turns a non-finite number into -1, so a reading of -1 would show that it had
    // been handed one. 0.5 proves the default was put in first.
    ConstrainedCachedValue<float> gain (node, "gain", nullptr, 0.5f,
                                        [] (float v) { return std::isfinite (v) ? v : -1.0f; });

    // "1e309" is beyond the largest double, so it belongs with the infinities.
    for (const auto* text : { "nan", "inf", "-inf", "1e309" })
    {
        node.setProperty ("gain", text, nullptr);
        EXPECT_EQ (gain.get(), 0.5f) << text;
    }

    // Removed first, so that the 0.5 found in the tree can only come from the write.
    node.removeProperty ("gain", nullptr);
    gain.setValue (std::numeric_limits<float>::quiet_NaN(), nullptr);
    EXPECT_EQ (gain.get(), 0.5f);
    EXPECT_EQ ((double) node["gain"], 0.5) << "an unusable write stores the default";
}

TEST (MappingNumbers, LegalValuesReadBitForBitAndOthersWithinTheRange)
{
    for (const auto* type : { "sampler", "basic-synth", "multi" })
        for (const auto& p : MappingNumbers::ofSound (type))
        {
            const auto read = p.constrainer<double>();
            // Both ends of the range and a value derived from them must come back exactly equal,
            // so the constrainer may not round or go through a narrower type.
            for (const auto v : { p.range.lowest, p.range.highest, (p.range.lowest + p.range.highest) * 0.37 })
                EXPECT_EQ (read (v), v) << type << " " << p.property().toString() << " " << v;

            EXPECT_EQ (read (std::numeric_limits<double>::quiet_NaN()), p.fallback) << p.property().toString();
            // A range that does not clamp beyond its top may let a huge value through; the lowest
            // double must always come back inside the range.
            EXPECT_TRUE (p.range.holds (read (std::numeric_limits<double>::max())) || ! p.range.clampsBeyond)
                << p.property().toString();
            EXPECT_TRUE (p.range.holds (read (std::numeric_limits<double>::lowest()))) << p.property().toString();
        }

    EXPECT_EQ (MappingNumbers::ofLayer().front().constrainer<float>() (1.0e38f), 1000.0f);
}

TEST (ConstrainedCachedValue, InvalidTreeKeepsDefaultAndWritesNothing)
{
    ConstrainedCachedValue<int> value (juce::ValueTree(), "x", nullptr, 5);
    // Would turn any value into 0. The 5 that stays shows that with no valid node the default is
    // not passed through it.
    value.setConstrainer ([] (int v) { return v * 0; });
    EXPECT_EQ (value.get(), 5);
    EXPECT_TRUE (value.isUsingDefault());
}

TEST (ConstrainedCachedValue, SetDefaultDoesNotRefreshTheCopy)
{
    juce::ValueTree node ("sound");
    ConstrainedCachedValue<double> value (node, "x", nullptr, 1.0);
    // Changes only what getDefault returns; the copy keeps 1.0 even though the property is absent
    // and the old default is what was being read.
    value.setDefault (2.0);
    EXPECT_DOUBLE_EQ (value.get(), 1.0);
    EXPECT_DOUBLE_EQ (value.getDefault(), 2.0);
}
} // namespace
