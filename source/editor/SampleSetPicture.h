#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <vector>

/** What a set's picture shows, gathered once from its mapping tree (never from its samples):
    where its sound points sit in note/velocity space, layer by layer, and the keys it covers. */
struct SetOutline
{
    struct Spot
    {
        int note = 0, velocity = 0;
        juce::Colour colour;
    };

    std::vector<Spot> spots;
    int lowKey = 0, highKey = -1; // an empty range when the set has no points
    juce::Colour tint;

    /** At most this many spots are kept: a picture of a few dozen pixels shows no more. */
    static constexpr size_t maxSpots = 4096;

    static SetOutline of (const juce::ValueTree& mapping);
};

/** The set's picture: its spots over a field tinted from its name, above a strip of the piano's
    keys with the set's range lit. Cheap enough to draw once per size; callers keep the image. */
juce::Image drawSetPicture (const SetOutline& outline, int width, int height);
