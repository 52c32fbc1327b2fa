#pragma once

#include "JuceHeaders.h"

/** A position in note/velocity space: a MIDI note and a velocity 0..126.
    Stored in trees as the text "note|velocity", e.g. 60|100. */
struct NoteVel
{
    juce::int32 note = 0;
    juce::int32 velocity = 0;

    static constexpr juce::int32 maxVelocity = 126;

    bool operator== (const NoteVel& other) const noexcept { return note == other.note && velocity == other.velocity; }
    bool operator!= (const NoteVel& other) const noexcept { return ! operator== (other); }

    juce::String toString() const;

    /** Reads "note|velocity": missing tokens read 0, the note is raised to 0,
        the velocity limited to 0..126. */
    static NoteVel fromString (const juce::String& text);
};

namespace juce
{
template <>
struct VariantConverter<NoteVel>
{
    static NoteVel fromVar (const var& v) { return NoteVel::fromString (v.toString()); }
    static var toVar (const NoteVel& nv) { return nv.toString(); }
};
} // namespace juce
