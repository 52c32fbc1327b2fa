#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The instrument's 21 automatable parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The synced reverse length: powers of two from 1/16 to 16 beats. */
namespace SyncedLength
{
float fromNormalised (float position);
float toNormalised (float value);
float snap (float value);

/** "1/4", "2", … with "." for dotted and "t" for triplet reverse modes. */
juce::String toText (float value, int reverseMode);
} // namespace SyncedLength
