/*
 * Turns parameter values into the short texts controls show, and typed text back into values.
 * Writers format through fixed, defaultNumber or a plain whole number, many of them after catching
 * values that have no sensible figure. Readers take off a unit or recognise a word such as "off",
 * then hand the rest to number or integer. Text that doesn't start with a number reads as 0, not
 * as an error, and no reader holds a value to its parameter's range.
 */
#include "TextFunctions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace TextFunctions
{
namespace
{
juce::String fixed (double value, int decimals)
{
    char text[64];
    // snprintf cuts off what doesn't fit in the 64 bytes, so a huge value loses its end and never
    // overruns the buffer.
    std::snprintf (text, sizeof (text), "%.*f", juce::jmax (0, decimals), value);
    return text;
}

juce::String removeIgnoringCase (juce::String text, const juce::String& what)
{
    // The search starts over after each removal, so a match formed by the join goes too: "mmss"
    // without "ms" becomes "ms", then nothing.
    for (int i = text.indexOfIgnoreCase (what); i >= 0; i = text.indexOfIgnoreCase (what))
        text = text.replaceSection (i, what.length(), {});
    return text;
}

/** Typed text reads as a finite number: "nan" like any other text that is no number (0), and
    an infinity as the far end of whatever range the control snaps it into. */
double number (const juce::String& text)
{
    // Read here rather than by the framework, whose reader overflows on long exponents.
    const auto utf8 = text.trimStart().toStdString();
    // from_chars takes a leading minus but no plus, so a plus is stepped over here.
    const auto* first = utf8.data() + (utf8.size() > 0 && utf8[0] == '+' ? 1 : 0);
    const auto* end = utf8.data() + utf8.size();

    double v = 0.0;
    const auto [last, error] = std::from_chars (first, end, v);
    if (error == std::errc::result_out_of_range)
    {
        // from_chars leaves v untouched when out of range, so the text itself must tell too small
        // from too large: "1e-999" gives 0, "-1e999" the lowest double. The test against last
        // keeps the look at the exponent's sign inside the number.
        const auto exponent = std::find_if (first, last, [] (char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent + 1 < last && exponent[1] == '-';
        return tiny ? 0.0 : (*first == '-' ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max());
    }

    if (error != std::errc() || std::isnan (v))
        return 0.0;
    // from_chars also accepts "inf", which becomes the largest finite double here.
    return juce::jlimit (std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), v);
}

/** A leading whole number, as the framework reads one, but limited instead of overflowing. */
int integer (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const auto* first = utf8.data() + (utf8.size() > 0 && utf8[0] == '+' ? 1 : 0);
    long long v = 0;
    const auto [last, error] = std::from_chars (first, utf8.data() + utf8.size(), v);
    if (error == std::errc::result_out_of_range)
        return *first == '-' ? -1000000000 : 1000000000;
    // Reading stops at the first character that is no digit, so "12.7" gives 12. The limit of a
    // thousand million makes the cast to int fit.
    return error == std::errc() ? (int) juce::jlimit (-1000000000LL, 1000000000LL, v) : 0;
}

/** What a value that is no number shows instead of a figure. */
const char* const notANumber = "-";

juce::String replaceIgnoringCase (juce::String text, const juce::String& what, const juce::String& with)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // word can't loop forever.
    for (int i = text.indexOfIgnoreCase (what); i >= 0; i = text.indexOfIgnoreCase (i + with.length(), what))
        text = text.replaceSection (i, what.length(), with);
    return text;
}
} // namespace

juce::String defaultNumber (double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

juce::String timeTextFromValue (double x)
{
    if (! std::isfinite (x))
        return notANumber;

    if (x == 0.0)
        return "0ms";

    if (x >= 1.0)
        return fixed (x, 2) + "s";

    const auto m = 1000.0 * x;
    if (x >= 0.0001)
    {
        // d counts the digits before the point, which leaves three significant ones: 0.0123 s is
        // 12.3, d is 2, and one decimal gives "12.3ms"; 0.5 s gives "500ms".
        const auto d = (int) std::floor (std::log10 (m) + 1.0);
        return fixed (m, 3 - d) + "ms";
    }

    // Tiny and negative values come here, past the logarithm, which has no result for negative
    // ones.
    return fixed (m, 3) + "ms";
}

double timeValueFromText (const juce::String& text)
{
    // "ms" has to be tested before "s", which it contains; otherwise milliseconds would read as
    // seconds.
    if (text.containsIgnoreCase ("ms"))
        return number (removeIgnoringCase (text, "ms")) * 0.001;

    if (text.containsIgnoreCase ("s"))
        return number (removeIgnoringCase (text, "s"));

    return number (text);
}

juce::String decibelTextFromValue (double x)
{
    if (std::isnan (x))
        return notANumber;
    // The cap at a million keeps the text within the buffer of fixed, and also catches plus
    // infinity.
    return x <= -60.0 ? juce::String ("-inf") : fixed (juce::jmin (x, 1.0e6), 2) + "dB";
}

double decibelValueFromText (const juce::String& text)
{
    // The shown "-inf" can be typed back: it reads as the lowest double, which is still below the
    // -60 where the text turns to "-inf".
    return number (removeIgnoringCase (text, "db"));
}

juce::String detuneTextFromValue (double cents)
{
    if (! std::isfinite (cents) || std::abs (cents) > 1.0e6)
        return notANumber;

    const auto whole = (int) cents;
    // Division and remainder both keep the sign, so 250 gives "2st +50ct" and -250 gives "-2st
    // -50ct". Only a positive remainder needs its plus added.
    const int s = whole / 100, c = whole % 100;

    juce::String text;
    if (s != 0)
        text << s << "st " << (c > 0 ? "+" : "");

    return text + juce::String (c) + "ct";
}

double detuneValueFromText (const juce::String& text)
{
    // "st" becomes a line break that parts semitones from cents: "2st +50ct" gives the lines "2"
    // and " +50", so 250. A lone number counts as cents, and more than two lines give 0.
    const auto lines = juce::StringArray::fromLines (removeIgnoringCase (replaceIgnoringCase (text, "st", "\n"), "ct"));

    if (lines.size() == 1)
        return integer (lines[0]);

    if (lines.size() == 2)
        return integer (lines[0]) * 100.0 + integer (lines[1]);

    return 0.0;
}

juce::String semitoneTextFromValue (double x) { return defaultNumber (x) + "st"; }
double semitoneValueFromText (const juce::String& text) { return integer (removeIgnoringCase (text, "st")); }

juce::String percentTextFromValue (double x) { return defaultNumber (100.0 * x) + "%"; }
double percentValueFromText (const juce::String& text) { return number (text.removeCharacters ("%")) / 100.0; }

juce::String midiChannelTextFromValue (double x)
{
    // The bound comes before the cast, as a double outside int's range has no defined conversion.
    if (! std::isfinite (x) || std::abs (x) > 1.0e6)
        return notANumber;

    const auto channel = (int) x;
    return channel == 0 ? juce::String ("all") : juce::String (channel);
}

double midiChannelValueFromText (const juce::String& text)
{
    return text.toLowerCase() == "all" ? 0.0 : (double) integer (text);
}

juce::String softPedalTextFromValue (double x)
{
    if (std::isnan (x))
        return notANumber;
    return x <= 0.0 ? juce::String ("off") : decibelTextFromValue (-x);
}

double softPedalValueFromText (const juce::String& text)
{
    // Dropping the sign makes "4" and "-4.00dB" both read as a depth of 4.
    return text.trim().equalsIgnoreCase ("off") ? 0.0 : std::abs (decibelValueFromText (text));
}

juce::String velocityCurveTextFromValue (double x)
{
    if (! std::isfinite (x) || std::abs (x) > 1.0e6)
        return notANumber;
    // 0.005 is half of the rounding step, so a value such as 1.004, which would round to "x^1",
    // shows as "linear" instead.
    return std::abs (x - 1.0) < 0.005 ? juce::String ("linear") : "x^" + defaultNumber (std::round (x * 100.0) / 100.0);
}

double velocityCurveValueFromText (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("linear") ? 1.0 : number (removeIgnoringCase (text, "x^"));
}

juce::String hertzTextFromValue (double x)
{
    if (! std::isfinite (x) || std::abs (x) > 1.0e6)
        return notANumber;
    return fixed (x, 1) + " Hz";
}

double hertzValueFromText (const juce::String& text) { return number (removeIgnoringCase (text, "hz")); }

juce::String stretchTextFromValue (double x)
{
    if (std::isnan (x))
        return notANumber;
    return x <= 0.0 ? juce::String ("off") : percentTextFromValue (x);
}

double stretchValueFromText (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off") ? 0.0 : percentValueFromText (text);
}

juce::String voicesTextFromValue (double x)
{
    if (! std::isfinite (x) || std::abs (x) > 1.0e6)
        return notANumber;
    // Rounded, not cut off, so 63.9 shows as "64".
    return juce::String ((int) std::round (x));
}

double voicesValueFromText (const juce::String& text)
{
    return integer (removeIgnoringCase (text, "voices"));
}
} // namespace TextFunctions
