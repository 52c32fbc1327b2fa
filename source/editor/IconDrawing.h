#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Icon glyphs of the icon font rendered once per size and colour, then taken from the cache. */
juce::Image getIconImage (const juce::String& glyph, float size, juce::Colour colour, float scale);

/** Draws an icon image at 1/scale of its pixel size, centred in the area. */
void drawIcon (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float scale);
