#include "ParameterLayout.h"

#include "model/Identifiers.h"

#include <charconv>

namespace SyncedLength
{
namespace
{
/** Of the legal lengths 1/16 .. 16 beats. */
int nearestPowerOfTwo (float value)
{
    if (! (value > 0.0f))
        return -4;
    return juce::jlimit (-4, 4, (int) std::round (std::log2 (juce::jlimit (1.0f / 64.0f, 64.0f, value))));
}
} // namespace

float fromNormalised (float position) { return std::pow (2.0f, 8.0f * position - 4.0f); }
float toNormalised (float value) { return (float) (nearestPowerOfTwo (value) + 4) / 8.0f; }
float snap (float value) { return std::pow (2.0f, (float) nearestPowerOfTwo (value)); }

juce::String toText (float value, int reverseMode)
{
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
    return std::isfinite (value) && value > 0.0 ? (float) juce::jmin (value, 32.0) : 0.0f;
}
} // namespace SyncedLength

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Int = juce::AudioParameterInt;
    using Choice = juce::AudioParameterChoice;
    using Range = juce::NormalisableRange<float>;

    const auto skewed = [] (float start, float end, float interval, float skew) { return Range (start, end, interval, skew); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Float> (Ids::attack.toString(), "Attack", skewed (0.002f, 5.0f, 0.0f, 0.3f), 0.0f));
    layout.add (std::make_unique<Float> (Ids::decay.toString(), "Decay", skewed (0.002f, 5.0f, 0.0f, 0.3f), 0.4f));
    layout.add (std::make_unique<Float> (Ids::sustain.toString(), "Sustain", skewed (-60.0f, 0.0f, 0.0f, 2.5f), 0.0f));
    layout.add (std::make_unique<Float> (Ids::release.toString(), "Release", skewed (0.001f, 10.0f, 0.0f, 0.15f), 0.1f));
    layout.add (std::make_unique<Float> (Ids::velsens.toString(), "Velocity Sensitivity", 0.0f, 1.0f, 1.0f));
    layout.add (std::make_unique<Int> (Ids::toneshift.toString(), "Tone Shift", -24, 24, 0));
    layout.add (std::make_unique<Float> (Ids::hammervol.toString(), "Hammer Volume", skewed (-60.0f, 20.0f, 0.0f, 2.0f), 0.0f));
    layout.add (std::make_unique<Float> (Ids::pedalvol.toString(), "Pedal Volume", skewed (-60.0f, 20.0f, 0.0f, 2.0f), 0.0f));
    layout.add (std::make_unique<Float> (Ids::noisevol.toString(), "Noise Volume", skewed (-60.0f, 20.0f, 0.0f, 2.0f), 0.0f));
    layout.add (std::make_unique<Float> (Ids::notevol.toString(), "Note Volume", skewed (-60.0f, 20.0f, 0.0f, 2.0f), 0.0f));
    layout.add (std::make_unique<Float> (Ids::outputvol.toString(), "Output Volume", -60.0f, 20.0f, 0.0f));
    layout.add (std::make_unique<Int> (Ids::detunecents.toString(), "Detune", -1200, 1200, 0));

    auto reverse = std::make_unique<Choice> (Ids::reversesamplers.toString(), "Reverse",
                                             juce::StringArray { "off", "time", "note", "dotted", "triplet" }, 0);
    auto* reverseMode = reverse.get(); // owned by the processor for as long as the synced length exists
    layout.add (std::move (reverse));

    layout.add (std::make_unique<Float> (Ids::reversesamplelength.toString(), "Reverse Length", skewed (0.0f, 10.0f, 0.001f, 0.3f), 1.0f));

    Range synced (
        0.0625f, 32.0f, [] (float, float, float p) { return SyncedLength::fromNormalised (p); },
        [] (float, float, float v) { return SyncedLength::toNormalised (v); }, [] (float, float, float v) { return SyncedLength::snap (v); });
    layout.add (std::make_unique<Float> (Ids::reversesamplelengthbpm.toString(), "Reverse Length Synced", synced, 0.25f,
                                         juce::AudioParameterFloatAttributes()
                                             .withStringFromValueFunction ([reverseMode] (float v, int)
                                                                           { return SyncedLength::toText (v, reverseMode->getIndex()); })
                                             .withValueFromStringFunction ([] (const juce::String& t) { return SyncedLength::fromText (t); })));

    layout.add (std::make_unique<Int> (Ids::midichannel.toString(), "Midi Channel", 0, 16, 0));
    layout.add (std::make_unique<Int> (Ids::pitchbendrange.toString(), "Pitch Bend Range", 0, 12, 2));
    layout.add (std::make_unique<Float> (Ids::sampleoffset.toString(), "Sample Start", 0.0f, 3.0f, 0.0f));
    layout.add (std::make_unique<Float> (Ids::forwardcompressamount.toString(), "Voice Compression Forward", 0.0f, 1.0f, 0.0f));
    layout.add (std::make_unique<Float> (Ids::reversecompressamount.toString(), "Voice Compression Reverse", 0.0f, 1.0f, 0.25f));
    layout.add (std::make_unique<Choice> (Ids::loop.toString(), "Loop Tails",
                                          juce::StringArray { "loop tails off", "loop tails on", "loop tails ping-pong" }, 0));
    return layout;
}
