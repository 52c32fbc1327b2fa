/*
 * Chooses the status text from two facts, an empty output name and an empty input list; either one
 * sets `problem`, which makes the status line carry a mark.
 */
#include "DeviceStatus.h"

DeviceStatus DeviceStatus::describe (const juce::String& outputName, const juce::StringArray& midiInputs)
{
    const bool silent = outputName.isEmpty(), noKeys = midiInputs.isEmpty();
    const juce::String noOutput = "No audio output: the piano is silent. Choose one under Options.";
    const juce::String noKeyboard = "No MIDI keyboard: play the keys below, or A to K on the computer keyboard.";

    // Both gaps are tested together first, else a single case would hide the other.
    if (silent && noKeys)
        return { noOutput + "\n" + noKeyboard, true };
    if (silent)
        return { noOutput, true };
    if (noKeys)
        return { noKeyboard, true };
    return { "Sound to " + outputName + ", notes from " + midiInputs.joinIntoString (", ") + ".", false };
}

bool DeviceStatus::isPassThrough (const juce::String& midiInputName)
{
    return midiInputName.startsWithIgnoreCase ("Midi Through");
}
