#include "ParameterLayout.h"

#include "model/Identifiers.h"

namespace SyncedLength
{
namespace
{
int nearestPowerOfTwo (float value)
{
    return value > 0.0f ? (int) std::round (std::log2 (value)) : -4;
}
} // namespace

float fromNormalised (float position) { return std::pow (2.0f, 8.0f * position - 4.0f); }
float toNormalised (float value) { return (float) (nearestPowerOfTwo (value) + 4) / 8.0f; }
float snap (float value) { return std::pow (2.0f, (float) nearestPowerOfTwo (value)); }

juce::String toText (float value, int reverseMode)
{
    auto text = value >= 1.0f ? juce::String ((int) value) : "1/" + juce::String ((int) (1.0f / value));

    if (reverseMode == 3)
        text << ".";
    else if (reverseMode == 4)
        text << "t";

    return text;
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
                                         juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                             [reverseMode] (float v, int) { return SyncedLength::toText (v, reverseMode->getIndex()); })));

    layout.add (std::make_unique<Int> (Ids::midichannel.toString(), "Midi Channel", 0, 16, 0));
    layout.add (std::make_unique<Int> (Ids::pitchbendrange.toString(), "Pitch Bend Range", 0, 12, 2));
    layout.add (std::make_unique<Float> (Ids::sampleoffset.toString(), "Sample Start", 0.0f, 3.0f, 0.0f));
    layout.add (std::make_unique<Float> (Ids::forwardcompressamount.toString(), "Voice Compression Forward", 0.0f, 1.0f, 0.0f));
    layout.add (std::make_unique<Float> (Ids::reversecompressamount.toString(), "Voice Compression Reverse", 0.0f, 1.0f, 0.25f));
    layout.add (std::make_unique<Choice> (Ids::loop.toString(), "Loop Tails",
                                          juce::StringArray { "loop tails off", "loop tails on", "loop tails ping-pong" }, 0));
    return layout;
}
