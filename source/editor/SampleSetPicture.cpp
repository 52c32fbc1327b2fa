/*
 * Turns a mapping tree into a small picture of which keys and velocities have recordings.
 * SetOutline::of() first reduces the tree to a tint, a key range and a limited number of coloured
 * spots. drawSetPicture() then needs only that outline, so it can draw again at another size
 * without reading the tree.
 */
#include "SampleSetPicture.h"

#include "EditorColours.h"
#include "model/Identifiers.h"
#include "model/NoteVel.h"

namespace
{
// The piano's keys: what falls outside is drawn at the nearest end.
constexpr int lowestKey = 21, highestKey = 108;

const juce::Colour layerColours[] = { lightColour,
                                      EditorColours::settingsOrange,
                                      juce::Colour (0xFF638461),
                                      juce::Colour (0xFF7FA6C9),
                                      EditorColours::updateGreen,
                                      juce::Colour (0xFFB5A642) };
const juce::Colour tints[] = { EditorColours::settingsOrange, juce::Colour (0xFF638461), EditorColours::updateGreen,
                               juce::Colour (0xFF4B5D73), juce::Colour (0xFF7A5A8C) };

// Searches nested nodes at any depth and visits points in tree order; it does not look inside a
// point.
template <typename Visit>
void forEachPoint (const juce::ValueTree& node, Visit&& visit)
{
    for (const auto& child : node)
    {
        if (child.hasType (Ids::point))
            visit (NoteVel::fromString (child[Ids::noteVel].toString()));
        else
            forEachPoint (child, visit);
    }
}

// Maps a key to a position with a margin of 2 on both sides. At width 76, key 21 gives 2, key 60
// about 34.3 and key 108 gives 74.
float keyX (int key, float width)
{
    const auto k = juce::jlimit (lowestKey, highestKey, key);
    return 2.0f + (width - 4.0f) * (float) (k - lowestKey) / (float) (highestKey - lowestKey);
}
} // namespace

SetOutline SetOutline::of (const juce::ValueTree& mapping)
{
    SetOutline outline;
    const auto name = mapping[Ids::name].toString();
    // The mask keeps the hash from being negative, so the remainder is a valid index. The same
    // name gets the same tint each time.
    outline.tint = tints[(size_t) (name.hashCode64() & 0x7fffffff) % std::size (tints)];

    // These start values lie outside the note range, so the first point replaces both; a high
    // still at -1 means no points were found.
    int low = 128, high = -1, layerIndex = 0;
    for (const auto& layer : mapping)
    {
        if (! layer.hasType (Ids::layer))
            continue;

        const auto stored = layer[Ids::col].toString();
        const auto colour = stored.isNotEmpty() ? juce::Colour::fromString (stored).withAlpha (1.0f)
                                                : layerColours[(size_t) layerIndex % std::size (layerColours)];
        // Counts layers with a stored colour too, so the third layer without one takes the third
        // default whatever the first two use.
        ++layerIndex;

        forEachPoint (layer,
                      [&] (NoteVel p)
                      {
                          const int note = juce::jlimit (0, 127, (int) p.note);
                          low = juce::jmin (low, note);
                          high = juce::jmax (high, note);
                          // The limit applies to the spots only; the key range above still takes
                          // in every point.
                          if (outline.spots.size() < maxSpots)
                              outline.spots.push_back (
                                  { note, juce::jlimit (0, (int) NoteVel::maxVelocity, (int) p.velocity), colour });
                      });
    }

    if (high >= 0)
    {
        outline.lowKey = low;
        outline.highKey = high;
    }
    return outline;
}

juce::Image drawSetPicture (const SetOutline& outline, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const auto w = (float) width, h = (float) height;
    // At a height of 41 the keys take 8 and the field ends at 32; at 20 they shrink to 5.
    const auto keysHeight = juce::jmin (8.0f, h * 0.25f);
    const auto fieldBottom = h - keysHeight - 1.0f;

    g.setGradientFill (juce::ColourGradient (outline.tint, 0.0f, 0.0f, darkColour, 0.0f, fieldBottom, false));
    g.fillRect (0.0f, 0.0f, w, fieldBottom);

    // Faint octave lines, so a range reads against the whole keyboard.
    g.setColour (lightColour.withAlpha (0.12f));
    // Key 24 is a C, and steps of 12 reach the other Cs up to 108.
    for (int c = 24; c <= highestKey; c += 12)
        g.fillRect (keyX (c, w), 0.0f, 1.0f, fieldBottom);

    for (const auto& spot : outline.spots)
    {
        const auto x = keyX (spot.note, w);
        // Louder is higher: with the field ending at 32, full velocity gives y = 2 and velocity 0
        // gives 29, so the 3 by 3 spot stays inside.
        const auto y = 2.0f + (fieldBottom - 5.0f) * (1.0f - (float) spot.velocity / (float) NoteVel::maxVelocity);
        g.setColour (spot.colour);
        g.fillRect (x - 1.0f, y - 1.0f, 3.0f, 3.0f);
    }

    // The keyboard strip: the whole piano dim, the set's range light.
    const auto top = h - keysHeight;
    g.setColour (darkColour);
    g.fillRect (0.0f, fieldBottom, w, h - fieldBottom);
    g.setColour (lightColour.withAlpha (0.25f));
    g.fillRect (keyX (lowestKey, w), top, keyX (highestKey, w) - keyX (lowestKey, w) + 1.0f, keysHeight);
    if (outline.highKey >= outline.lowKey)
    {
        const auto x0 = keyX (outline.lowKey, w), x1 = keyX (outline.highKey, w);
        g.setColour (lightColour);
        // A set with a single key would be only 2 wide, so the minimum of 3 applies.
        g.fillRect (x0 - 1.0f, top, juce::jmax (3.0f, x1 - x0 + 2.0f), keysHeight);
    }
    // Drawn last, so the octave marks stay visible across the light range.
    g.setColour (darkColour);
    for (int c = 24; c <= highestKey; c += 12)
        g.fillRect (keyX (c, w), top, 1.0f, keysHeight);

    return image;
}
