#pragma once

#include <juce_core/juce_core.h>

/** How the editor's controls show values and read typed ones, in parameter units. */
namespace TextFunctions
{
juce::String timeTextFromValue (double seconds);
double timeValueFromText (const juce::String& text);

juce::String decibelTextFromValue (double decibels);
double decibelValueFromText (const juce::String& text);

juce::String detuneTextFromValue (double cents);
double detuneValueFromText (const juce::String& text);

juce::String semitoneTextFromValue (double semitones);
double semitoneValueFromText (const juce::String& text);

juce::String percentTextFromValue (double fraction);
double percentValueFromText (const juce::String& text);

juce::String midiChannelTextFromValue (double channel);
double midiChannelValueFromText (const juce::String& text);

/** The soft pedal's depth (dB quieter): "off" at 0, else "-4.00dB"; typed either way round. */
juce::String softPedalTextFromValue (double decibels);
double softPedalValueFromText (const juce::String& text);

/** The velocity curve's exponent: "linear" at 1, else "x^2", "x^0.5". */
juce::String velocityCurveTextFromValue (double exponent);
double velocityCurveValueFromText (const juce::String& text);

/** The reference pitch: "440.0 Hz"; typed with or without the unit. */
juce::String hertzTextFromValue (double hz);
double hertzValueFromText (const juce::String& text);

/** The octaves' stretch: "off" at 0, else "50%"; typed either way. */
juce::String stretchTextFromValue (double amount);
double stretchValueFromText (const juce::String& text);
/** The polyphony as a whole number of voices, "64"; typed with or without the word "voices". */
juce::String voicesTextFromValue (double voices);
double voicesValueFromText (const juce::String& text);

/** A number in the stream's default format: 6 significant digits, no fixed decimals. */
juce::String defaultNumber (double value);
} // namespace TextFunctions
