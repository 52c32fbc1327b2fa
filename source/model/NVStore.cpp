/*
 * Ties a position and its display attributes to the properties of one tree node, existing or new.
 */
#include "NVStore.h"

NVStore::NVStore (juce::ValueTree pointNode) : state (std::move (pointNode))
{
    bind ({});
}

NVStore::NVStore (NoteVel position, juce::Colour colour) : state (Ids::point)
{
    // Must come first: the assignments below reach the node only through these references.
    bind (position);
    displayColour = colour;
    displayRadius = 10;
    noteVel = position;
}

void NVStore::bind (NoteVel defaultPosition)
{
    displayColour.referTo (state, Ids::displayColour, nullptr, juce::Colour());
    displayRadius.referTo (state, Ids::displayRadius, nullptr, 0);
    noteVel.referTo (state, Ids::noteVel, nullptr, defaultPosition);
}
