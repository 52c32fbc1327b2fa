#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The bundled demo performance: chords under the sustain pedal, arpeggios and a closing run. */
namespace kit
{
juce::MidiFile makeDemoPerformance();
bool writeDemoPerformance (const juce::File& file, juce::String& error);
} // namespace kit
