#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The instrument's automatable parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The synced reverse length: powers of two from 1/16 to 16 beats. */
namespace SyncedLength
{
float fromNormalised (float position);
float toNormalised (float value);
float snap (float value);

/** "1/4", "2", … with "." for dotted and "t" for triplet reverse modes. */
juce::String toText (float value, int reverseMode);

/** Reads every text `toText` writes (in any reverse mode) back to its value: "1/4t" is a
    quarter. Text that is no positive finite length reads as 0, the shortest once snapped. */
float fromText (const juce::String& text);
} // namespace SyncedLength
