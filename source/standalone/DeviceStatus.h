#pragma once

#include <juce_core/juce_core.h>

/** What the standalone's status line says about its devices: plainly what is missing and what
    to do about it, or where the sound goes and the notes come from. */
struct DeviceStatus
{
    juce::String text;
    bool problem = false;

    /** `outputName` is empty without an audio output; `midiInputs` are the enabled inputs that can
        be keyboards (the system's pass-through port is none). */
    static DeviceStatus describe (const juce::String& outputName, const juce::StringArray& midiInputs);

    /** The system's pass-through MIDI port, which no keyboard plays into. */
    static bool isPassThrough (const juce::String& midiInputName);
};
