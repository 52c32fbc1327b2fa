#include "TextFunctions.h"

#include <cstdio>
#include <sstream>

namespace TextFunctions
{
namespace
{
juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", juce::jmax (0, decimals), value);
    return text;
}

juce::String removeIgnoringCase (juce::String text, const juce::String& what)
{
    for (int i = text.indexOfIgnoreCase (what); i >= 0; i = text.indexOfIgnoreCase (what))
        text = text.replaceSection (i, what.length(), {});
    return text;
}

juce::String replaceIgnoringCase (juce::String text, const juce::String& what, const juce::String& with)
{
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
    if (x == 0.0)
        return "0ms";

    if (x >= 1.0)
        return fixed (x, 2) + "s";

    const auto m = 1000.0 * x;
    if (x >= 0.0001)
    {
        const auto d = (int) std::floor (std::log10 (m) + 1.0);
        return fixed (m, 3 - d) + "ms";
    }

    return fixed (m, 3) + "ms";
}

double timeValueFromText (const juce::String& text)
{
    if (text.containsIgnoreCase ("ms"))
        return removeIgnoringCase (text, "ms").getDoubleValue() * 0.001;

    if (text.containsIgnoreCase ("s"))
        return removeIgnoringCase (text, "s").getDoubleValue();

    return text.getDoubleValue();
}

juce::String decibelTextFromValue (double x)
{
    return x <= -60.0 ? juce::String ("-inf") : fixed (x, 2) + "db";
}

double decibelValueFromText (const juce::String& text)
{
    return removeIgnoringCase (text, "db").getDoubleValue();
}

juce::String detuneTextFromValue (double cents)
{
    const auto whole = (int) cents;
    const int s = whole / 100, c = whole % 100;

    juce::String text;
    if (s != 0)
        text << s << "st " << (c > 0 ? "+" : "");

    return text + juce::String (c) + "ct";
}

double detuneValueFromText (const juce::String& text)
{
    const auto lines = juce::StringArray::fromLines (removeIgnoringCase (replaceIgnoringCase (text, "st", "\n"), "ct"));

    if (lines.size() == 1)
        return lines[0].getIntValue();

    if (lines.size() == 2)
        return lines[0].getIntValue() * 100 + lines[1].getIntValue();

    return 0.0;
}

juce::String semitoneTextFromValue (double x) { return defaultNumber (x) + "st"; }
double semitoneValueFromText (const juce::String& text) { return removeIgnoringCase (text, "st").getIntValue(); }

juce::String percentTextFromValue (double x) { return defaultNumber (100.0 * x) + "%"; }
double percentValueFromText (const juce::String& text) { return text.removeCharacters ("%").getDoubleValue() / 100.0; }

juce::String midiChannelTextFromValue (double x)
{
    const auto channel = (int) x;
    return channel == 0 ? juce::String ("all") : juce::String (channel);
}

double midiChannelValueFromText (const juce::String& text)
{
    return text.toLowerCase() == "all" ? 0.0 : (double) text.getIntValue();
}
} // namespace TextFunctions
