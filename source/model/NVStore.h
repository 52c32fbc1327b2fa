#pragma once

#include "AtomicCachedValue.h"
#include "Identifiers.h"
#include "NoteVel.h"
#include "ValueConverters.h"


/** A position in note/velocity space with its display attributes, shared by sound points and
    voices. Only noteVel reaches the engine. */
class NVStore
{
public:
    /** Binds to an existing "point" node and writes nothing. */
    explicit NVStore (juce::ValueTree pointNode);

    /** Creates a parentless "point" node holding colour, radius 10 and the given position. */
    NVStore (NoteVel position, juce::Colour colour);

    virtual ~NVStore() = default;

    juce::ValueTree state;
    juce::CachedValue<juce::Colour> displayColour;
    juce::CachedValue<int> displayRadius;
    AtomicCachedValue<NoteVel> noteVel;

private:
    void bind (NoteVel defaultPosition);

    JUCE_DECLARE_NON_COPYABLE (NVStore)
};
