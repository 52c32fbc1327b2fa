/*
 * Builds the framework's parameter objects from the parameter table and supplies the conversions
 * of the synced length. The table is walked in order and each row's kind picks the class to
 * create. A synced length takes its range and texts from the SyncedLength functions, and its text
 * also asks the reverse-mode choice, which therefore has to be created first.
 */
#include "ParameterLayout.h"

#include "model/ParameterTable.h"

#include <charconv>

namespace SyncedLength
{
namespace
{
/** Of the legal lengths 1/16 .. 16 beats. */
int nearestPowerOfTwo (float value)
{
    // Zero, negatives and NaN all fail this test and give the shortest length.
    if (! (value > 0.0f))
        return -4;
    // The inner clamp keeps infinity out of the logarithm, the outer one sets the legal range: 3
    // has a log2 of about 1.58, which rounds to 2, so it snaps to 4 beats.
    return juce::jlimit (-4, 4, (int) std::round (std::log2 (juce::jlimit (1.0f / 64.0f, 64.0f, value))));
}
} // namespace

float fromNormalised (float position) { return std::pow (2.0f, 8.0f * position - 4.0f); }
// Snaps first, so only nine positions come out: 2 beats is exponent 1, hence 5/8, which
// fromNormalised turns back into 2.
float toNormalised (float value) { return (float) (nearestPowerOfTwo (value) + 4) / 8.0f; }
float snap (float value) { return std::pow (2.0f, (float) nearestPowerOfTwo (value)); }

juce::String toText (float value, int reverseMode)
{
    // The clamp keeps the integer casts below in range. Through snap, zero, negatives and NaN
    // become 1/16 and infinity becomes 16.
    value = std::isfinite (value) && value > 0.0f ? juce::jlimit (0.0625f, 32.0f, value) : snap (value);

    auto text = value >= 1.0f ? juce::String ((int) value) : "1/" + juce::String ((int) (1.0f / value));

    if (reverseMode == 3)
        text << ".";
    else if (reverseMode == 4)
        text << "t";

    return text;
}

namespace
{
/** A leading decimal number, or 0; read here because the framework's reader overflows on long
    exponents. */
double leadingNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    double v = 0.0;
    // Reading stops where the number ends and the rest is ignored, so "4 beats" is 4; a number too
    // large for a double is an error and gives 0.
    const auto [last, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), v);
    juce::ignoreUnused (last);
    return error == std::errc() ? v : 0.0;
}
} // namespace

float fromText (const juce::String& text)
{
    const auto length = text.trim().trimCharactersAtEnd (".tT").trim();
    const auto slash = length.indexOfChar ('/');

    const auto value = slash < 0 ? leadingNumber (length)
                                 : leadingNumber (length.substring (0, slash)) / leadingNumber (length.substring (slash + 1));
    // A zero or unreadable denominator gives infinity or NaN, which this turns into 0. The cap is
    // applied while still a double, so the cast to float cannot overflow.
    return std::isfinite (value) && value > 0.0 ? (float) juce::jmin (value, 32.0) : 0.0f;
}
} // namespace SyncedLength

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::AudioParameterChoice* reverseMode = nullptr; // owned by the processor as long as the synced length

    for (const auto& info : parameterTable())
    {
        const auto id = info.id.toString();

        switch (info.kind)
        {
            case ParameterKind::continuous:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, info.name, juce::NormalisableRange<float> (info.start, info.end, info.interval, info.skew), info.defaultValue));
                break;

            case ParameterKind::stepped:
                layout.add (std::make_unique<juce::AudioParameterInt> (id, info.name, (int) info.start, (int) info.end, (int) info.defaultValue));
                break;

            case ParameterKind::choice:
            {
                juce::StringArray texts;
                for (const auto* text : info.choices)
                    if (text != nullptr)
                        texts.add (text);

                auto choice = std::make_unique<juce::AudioParameterChoice> (id, info.name, texts, (int) info.defaultValue);
                // Taken before the move empties the pointer; the object keeps its address when the
                // layout takes it over.
                if (info.id == Ids::reversesamplers)
                    reverseMode = choice.get();
                layout.add (std::move (choice));
                break;
            }

            case ParameterKind::syncedLength:
            {
                jassert (reverseMode != nullptr); // the reverse mode comes first in the table
                juce::NormalisableRange<float> synced (
                    info.start, info.end, [] (float, float, float p) { return SyncedLength::fromNormalised (p); },
                    [] (float, float, float v) { return SyncedLength::toNormalised (v); },
                    [] (float, float, float v) { return SyncedLength::snap (v); });
                // The index is read at each call, so the text follows the current mode: 2 beats is
                // "2." in mode 3 and "2t" in mode 4.
                const auto attributes = juce::AudioParameterFloatAttributes()
                                            .withStringFromValueFunction ([reverseMode] (float v, int)
                                                                          { return SyncedLength::toText (v, reverseMode != nullptr ? reverseMode->getIndex() : 0); })
                                            .withValueFromStringFunction ([] (const juce::String& t) { return SyncedLength::fromText (t); });
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, info.name, synced, info.defaultValue, attributes));
                break;
            }
        }
    }

    return layout;
}
