#pragma once

#include <array>
#include <bitset>
#include <juce_audio_basics/juce_audio_basics.h>

/** What the MIDI of blocks the synthesizer could not render (a load held the render lock) leaves
    for the next block it renders: each channel's last sustain, sostenuto and soft pedal value and
    pitch-wheel position, all-notes-off and all-sound-off, and the keys let go. New notes are
    dropped: a note heard late is worse than one not heard. Audio thread only; fixed size, so
    noting and replaying neither allocate nor lock. */
class SkippedMidi
{
public:
    /** Keeps what the messages of the block's range leave behind. */
    void note (const juce::MidiBuffer& midi, int startSample, int numSamples) noexcept;

    /** Hands the kept state to the synthesizer as messages, in an order that leaves it as the
        skipped messages would have (silencing first, then releases, then pedals and wheel), and
        forgets it. */
    template <typename Handler>
    void replay (Handler&& handle)
    {
        if (! anything)
            return;

        for (int ch = 1; ch <= 16; ++ch)
        {
            auto& c = channels[(size_t) ch];
            if (c.allSoundOff)
                handle (juce::MidiMessage::allSoundOff (ch));
            else if (c.allNotesOff)
                handle (juce::MidiMessage::allNotesOff (ch));

            if (c.keysUp.any())
                for (int key = 0; key < 128; ++key)
                    if (c.keysUp[(size_t) key])
                        handle (juce::MidiMessage::noteOff (ch, key));

            for (size_t i = 0; i < pedals.size(); ++i)
                if (c.pedalValues[i] >= 0)
                    handle (juce::MidiMessage::controllerEvent (ch, pedals[i], c.pedalValues[i]));

            if (c.pitchWheel >= 0)
                handle (juce::MidiMessage::pitchWheel (ch, c.pitchWheel));

            c = {};
        }

        anything = false;
    }

private:
    static constexpr std::array<int, 3> pedals { 64, 66, 67 }; // sustain, sostenuto, soft

    struct Channel
    {
        std::bitset<128> keysUp;
        std::array<int, 3> pedalValues { -1, -1, -1 }; // -1: not moved
        int pitchWheel = -1;
        bool allNotesOff = false;
        bool allSoundOff = false;
    };

    std::array<Channel, 17> channels {}; // 1..16
    bool anything = false;
};
