/*
 * Checks the conversions between parameter values and the text shown for them, in both directions.
 * Tables of value and text pairs fix the exact wording, rounding and units, and the reading tests
 * add loose input such as other letter case, missing units and nonsense. The last two tests run
 * every reader and writer named here through extreme input, asking only for a finite number or a
 * text that isn't empty, before a few exact results are pinned.
 */
#include "editor/TextFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace TextFunctions;

template <typename Value>
struct Case
{
    Value value;
    const char* text;
};

TEST (TextFunctions, ValuesToText)
{
    // Times are in seconds. Below a second they show as milliseconds with fewer decimals as they
    // grow: 0.0005 gives "0.500ms", 0.0123 "12.3ms" and 0.25 "250ms".
    const Case<double> times[] = { { 0.0, "0ms" }, { 0.25, "250ms" }, { 0.0123, "12.3ms" }, { 2.0, "2.00s" }, { 1.5, "1.50s" },
                                   { 0.0125, "12.5ms" }, { 0.001, "1.00ms" }, { 0.0005, "0.500ms" }, { 0.00005, "0.050ms" } };
    for (const auto& c : times)
        EXPECT_EQ (timeTextFromValue (c.value), c.text) << c.value;

    // The floor is inclusive: -60 itself already reads "-inf", as does anything lower.
    const Case<double> decibels[] = { { -60.0, "-inf" }, { -75.0, "-inf" }, { -6.0, "-6.00dB" }, { 0.0, "0.00dB" }, { 12.345, "12.35dB" } };
    for (const auto& c : decibels)
        EXPECT_EQ (decibelTextFromValue (c.value), c.text) << c.value;

    // Detune is in cents, split into semitones of 100 with the sign repeated on both parts: -150
    // becomes "-1st -50ct". Under 100 cents the semitone part is dropped, but a whole semitone
    // keeps its "0ct".
    const Case<double> detunes[] = { { 0, "0ct" }, { -5, "-5ct" }, { 150, "1st +50ct" }, { -150, "-1st -50ct" }, { 100, "1st 0ct" }, { 50, "50ct" } };
    for (const auto& c : detunes)
        EXPECT_EQ (detuneTextFromValue (c.value), c.text) << c.value;

    EXPECT_EQ (semitoneTextFromValue (2), "2st");
    EXPECT_EQ (percentTextFromValue (0.57), "57%");
    EXPECT_EQ (percentTextFromValue (1.0), "100%");
    EXPECT_EQ (midiChannelTextFromValue (0), "all");
    EXPECT_EQ (midiChannelTextFromValue (16), "16");

    // The value is a positive reduction that is shown negated, so 4.0 reads "-4.00dB", and zero
    // reads "off".
    const Case<double> softPedal[] = { { 0.0, "off" }, { 4.0, "-4.00dB" }, { 12.0, "-12.00dB" } };
    for (const auto& c : softPedal)
        EXPECT_EQ (softPedalTextFromValue (c.value), c.text) << c.value;

    EXPECT_EQ (voicesTextFromValue (64), "64");
    EXPECT_EQ (voicesTextFromValue (255.6), "256");

    // Exponents show at most two decimals without trailing zeros, and 1.0004, which rounds to 1,
    // counts as linear.
    const Case<double> curves[] = { { 1.0, "linear" }, { 1.0004, "linear" }, { 2.0, "x^2" }, { 0.5, "x^0.5" }, { 1.754, "x^1.75" } };
    for (const auto& c : curves)
        EXPECT_EQ (velocityCurveTextFromValue (c.value), c.text) << c.value;
}

TEST (TextFunctions, TextToValues)
{
    // A number without a unit is taken as seconds, and text without a number gives 0. The
    // comparison has a tolerance because scaling milliseconds may not land on exactly the same
    // double.
    const Case<double> times[] = { { 0.3, "300ms" }, { 0.3, "300 MS" }, { 2.0, "2s" }, { 2.0, "2" }, { 0.0, "abc" } };
    for (const auto& c : times)
        EXPECT_NEAR (timeValueFromText (c.text), c.value, 1e-9) << c.text;

    EXPECT_DOUBLE_EQ (decibelValueFromText ("-6.5dB"), -6.5);
    EXPECT_DOUBLE_EQ (decibelValueFromText ("3"), 3.0);

    // "2st 10ct" adds up to 2 * 100 + 10 = 210. Three terms are rejected as a whole and give 0,
    // not the sum of those that could be read.
    const Case<double> detunes[] = { { 210, "2st 10ct" }, { 210, "2ST 10CT" }, { -5, "-5ct" }, { 100, "1st" }, { 0, "1st 2st 3st" }, { 0, "x" } };
    for (const auto& c : detunes)
        EXPECT_DOUBLE_EQ (detuneValueFromText (c.text), c.value) << c.text;

    EXPECT_DOUBLE_EQ (semitoneValueFromText ("7St"), 7.0);
    EXPECT_DOUBLE_EQ (percentValueFromText ("57%"), 0.57);
    EXPECT_DOUBLE_EQ (midiChannelValueFromText ("ALL"), 0.0);
    EXPECT_DOUBLE_EQ (midiChannelValueFromText ("12"), 12.0);

    // The sign is dropped, so "-4.00db" gives 4 and "6" gives 6: both mean a reduction, and the
    // displayed text reads back to its value.
    EXPECT_DOUBLE_EQ (softPedalValueFromText ("-4.00db"), 4.0);
    EXPECT_DOUBLE_EQ (softPedalValueFromText ("6"), 6.0);
    EXPECT_DOUBLE_EQ (softPedalValueFromText ("Off"), 0.0);
    EXPECT_DOUBLE_EQ (velocityCurveValueFromText ("x^2"), 2.0);
    EXPECT_DOUBLE_EQ (velocityCurveValueFromText ("0.5"), 0.5);
    EXPECT_DOUBLE_EQ (velocityCurveValueFromText ("LINEAR"), 1.0);
    EXPECT_DOUBLE_EQ (voicesValueFromText ("128 Voices"), 128.0);
    EXPECT_DOUBLE_EQ (voicesValueFromText ("96"), 96.0);
}
TEST (TextFunctions, TypedTextNeverGivesANonFiniteValue)
{
    // One function type lets a single loop drive all the readers.
    const std::function<double (const juce::String&)> readers[] = { timeValueFromText, decibelValueFromText, detuneValueFromText,
                                                                    semitoneValueFromText, percentValueFromText, midiChannelValueFromText,
                                                                    softPedalValueFromText, velocityCurveValueFromText,
                                                                    voicesValueFromText };
    for (const auto& read : readers)
        for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "nanms", "inf%", "1e999", "-1e999db", "1e5100415650",
                                  "99999999999st", "-99999999999 ct" })
            EXPECT_TRUE (std::isfinite (read (text))) << text;
}

TEST (TextFunctions, ValuesThatAreNoNumberShowADash)
{
    const std::function<juce::String (double)> writers[] = { timeTextFromValue, decibelTextFromValue, detuneTextFromValue,
                                                             semitoneTextFromValue, percentTextFromValue, midiChannelTextFromValue,
                                                             softPedalTextFromValue, velocityCurveTextFromValue,
                                                             voicesTextFromValue };
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const auto& write : writers)
        for (const auto v : { nan, inf, -inf, 1e300 })
            EXPECT_TRUE (write (v).isNotEmpty()) << v;

    EXPECT_EQ (timeTextFromValue (nan), "-");
    EXPECT_EQ (decibelTextFromValue (nan), "-");
    // Negative infinity lies below the decibel floor and keeps its usual text, whereas NaN fails
    // every ordered comparison and gets the dash.
    EXPECT_EQ (decibelTextFromValue (-inf), "-inf");
    EXPECT_EQ (midiChannelTextFromValue (nan), "-");
}
} // namespace
