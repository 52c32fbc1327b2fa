/*
 * Turns a position into its stored text and back, tolerating malformed text.
 */
#include "NoteVel.h"

juce::String NoteVel::toString() const
{
    return juce::String (note) + "|" + juce::String (velocity);
}

NoteVel NoteVel::fromString (const juce::String& text)
{
    const auto tokens = juce::StringArray::fromTokens (text, "|", "");
    const auto token = [&tokens] (int i) { return i < tokens.size() ? tokens[i].getIntValue() : 0; };

    NoteVel result;
    // "60|200" gives note 60, velocity 126; "-3" gives 0 and 0.
    result.note = juce::jmax (0, token (0));
    result.velocity = juce::jlimit (0, maxVelocity, token (1));
    return result;
}
