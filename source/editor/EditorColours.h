#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's palette: flat light and dark areas with a few accents. */
namespace EditorColours
{
inline const juce::Colour lightColour { 0xFFEAE5DB };
inline const juce::Colour darkColour { 0xFF282828 };
inline const juce::Colour sliderTrack { 0xFF1E1E1E };
inline const juce::Colour settingsOrange { 0xFFDA8261 };
inline const juce::Colour updateGreen { 0xFF458A5C };
inline const char* const envelopeSliderColour = "ff638461";
} // namespace EditorColours

using EditorColours::darkColour;
using EditorColours::lightColour;
