/*
 * Boils a range of MIDI down to per-channel state that replay can send later: newer values
 * overwrite older ones, and released keys gather in a bitset.
 */
#include "SkippedMidi.h"

void SkippedMidi::note (const juce::MidiBuffer& midi, int startSample, int numSamples) noexcept
{
    for (auto it = midi.findNextSamplePosition (startSample); it != midi.cend(); ++it)
    {
        const auto metadata = *it;
        if (metadata.samplePosition >= startSample + numSamples)
            break;
        if (metadata.numBytes < 2)
            continue;

        const auto* data = metadata.data;
        const auto status = data[0] & 0xf0;
        auto& c = channels[(size_t) (data[0] & 0x0f) + 1];
        const int first = data[1] & 0x7f;
        const int second = metadata.numBytes > 2 ? (data[2] & 0x7f) : 0;

        // A note-on with velocity 0 is a note-off by the MIDI standard.
        if (status == 0x80 || (status == 0x90 && second == 0))
        {
            c.keysUp.set ((size_t) first);
        }
        else if (status == 0xe0 && metadata.numBytes > 2)
        {
            // Low seven bits come first: bytes 0 and 64 give 8192, the wheel's centre.
            c.pitchWheel = first | (second << 7);
        }
        else if (status == 0xb0 && metadata.numBytes > 2)
        {
            if (first == 120 || first == 123)
            {
                // Everything before it on this channel is silenced, its sustain pedal let go.
                (first == 120 ? c.allSoundOff : c.allNotesOff) = true;
                c.keysUp.reset();
                c.pedalValues[0] = -1;
            }

            for (size_t i = 0; i < pedals.size(); ++i)
                if (first == pedals[i])
                    c.pedalValues[i] = second;
        }
        else
        {
            continue;
        }

        // Controllers that are not kept also get here; replay then simply finds nothing to send
        // for them.
        anything = true;
    }
}
