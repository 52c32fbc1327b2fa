#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded fonts and pictures. */
namespace Resources
{
/** The named resource's bytes, or null with size 0 for a name not in the table. */
const void* getNamed (const char* name, int& sizeInBytes);

/** A picture from the table, decoded through the image cache (invalid for unknown names). */
juce::Image getImage (const char* name);
} // namespace Resources

/** The FontAwesome 4.7 typeface, created on first use and shared by the process. */
juce::Typeface::Ptr getIconTypeface();

/** Drops the shared icon typeface; the next request creates it again. */
void releaseIconTypeface();
