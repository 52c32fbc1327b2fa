/*
 * Checks that no order of key, pedal, all-notes-off and setting changes leaves a note sounding
 * once everything that could hold it has been let go. One test walks through a table of fixed
 * sequences, the other plays random ones and then lifts all the keys and pedals it used. Both
 * start from heldNotes(), whose oscillators never end by themselves, so a missed release shows up
 * as a voice that is still active.
 */
#include "support/Instrument.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;
constexpr double rate = Instrument::rate;

// Oscillators sustain until released, like loop tails: a note nobody ends keeps its voice.
Instrument heldNotes()
{
    // All three layers fade within 0.02 s, so the half second played before each check is ample
    // for any note that was properly released.
    return Instrument { layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.02 } }) }),
                        layer ("rel", "Note Off", { sine (60, 100, { { Ids::release, 0.02 } }) }),
                        layer ("rel ns", "Note Off (No Sustain)", { sine (60, 100, { { Ids::release, 0.02 } }) }) };
}

juce::MidiMessage sostenuto (bool down, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, 66, down ? 127 : 0);
}

juce::MidiMessage allNotesOff (int channel) { return juce::MidiMessage::controllerEvent (channel, 123, 0); }

TEST (NoteEnd, KeysPedalsAndAllNotesOffEndEveryNote)
{
    // Each case plays its first messages, checks whether something still sounds, optionally
    // changes the channel filter, then plays the rest and expects silence.
    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> before;
        int midiChannelInBetween; // -1: unchanged
        std::vector<juce::MidiMessage> after;
        bool soundsInBetween;
    };
    // In the midichannel cases the filter moves to channel 2 while the note belongs to channel 1.
    // The messages that end it still arrive on channel 1 and must get through, or the note would
    // hang.
    const Case cases[] = {
        { "sostenuto holds the released key until it rises", { noteOn (60), sostenuto (true), noteOff (60) }, -1,
          { sostenuto (false) }, true },
        { "sostenuto, then a sustain cycle", { noteOn (60), sostenuto (true), noteOff (60), sostenuto (false) }, -1,
          { pedal (true), pedal (false) }, false },
        { "sustain outlasts sostenuto", { noteOn (60), sostenuto (true), pedal (true), noteOff (60), sostenuto (false) }, -1,
          { pedal (false) }, true },
        { "sostenuto does not hold notes struck after it", { sostenuto (true), noteOn (60), noteOff (60) }, -1, {}, false },
        { "all-notes-off on channel 1 leaves channel 2's pedal in charge",
          { noteOn (60, 100, 2), pedal (true, 2), noteOff (60, 2), allNotesOff (1) }, -1, { pedal (false, 2) }, true },
        { "midichannel changed while the key is held", { noteOn (60) }, 2, { noteOff (60) }, true },
        { "midichannel changed while the pedal holds the note", { pedal (true), noteOn (60), noteOff (60) }, 2,
          { pedal (false) }, true },
        { "midichannel changed while sostenuto holds the note", { noteOn (60), sostenuto (true), noteOff (60) }, 2,
          { sostenuto (false) }, true },
    };

    for (const auto& c : cases)
    {
        auto inst = heldNotes();
        std::vector<TimedEvent> before, after;
        // Messages 480 samples apart are handled one by one; closer than 32 samples, they would
        // share a block split.
        for (size_t i = 0; i < c.before.size(); ++i)
            before.push_back ({ (int) i * 480, c.before[i] });
        for (size_t i = 0; i < c.after.size(); ++i)
            after.push_back ({ (int) i * 480, c.after[i] });

        inst.play (before, (int) (0.5 * rate));
        EXPECT_EQ (inspect::activeNoteVoices (inst.synth) > 0, c.soundsInBetween) << c.what;

        if (c.midiChannelInBetween >= 0)
            inst.setting (Ids::midichannel, c.midiChannelInBetween);

        // For the case with no further messages this only renders more time, and the voice count
        // must stay at zero.
        inst.play (after, (int) (0.5 * rate));
        EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0) << c.what;
    }
}

TEST (NoteEnd, RandomPlayingWithPedalsAndSettingChangesLeavesNothingSounding)
{
    for (const int seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        auto inst = heldNotes();
        // A fixed seed repeats the same sequence on each run, so the seed printed on failure is
        // enough to reproduce it.
        juce::Random random (seed);

        for (int step = 0; step < 300; ++step)
        {
            const int channel = 1 + random.nextInt (2);
            const int note = 60 + random.nextInt (8);
            const bool down = random.nextBool();
            std::vector<TimedEvent> events;

            // Keys take two of the seven outcomes. Filter and toneshift changes fall between
            // note-ons and their note-offs, so a note may have to end under other settings than it
            // began with.
            switch (random.nextInt (7))
            {
                case 0:
                case 1: events.push_back ({ 0, down ? noteOn (note, 100, channel) : noteOff (note, channel) }); break;
                case 2: events.push_back ({ 0, pedal (down, channel) }); break;
                case 3: events.push_back ({ 0, sostenuto (down, channel) }); break;
                case 4: events.push_back ({ 0, allNotesOff (channel) }); break;
                case 5: inst.setting (Ids::midichannel, random.nextInt (3)); break;
                default: inst.setting (Ids::toneshift, random.nextInt (5) - 2); break;
            }

            inst.play (events, 240);
        }

        // Every key and pedal up, on both channels, whatever the settings are now.
        std::vector<TimedEvent> ends;
        // These loops cover exactly the channels 1 and 2 and the notes 60 to 67 drawn above;
        // widening the random ranges means widening them too, or held notes would remain.
        for (int channel = 1; channel <= 2; ++channel)
        {
            for (int note = 60; note < 68; ++note)
                ends.push_back ({ 0, noteOff (note, channel) });
            ends.push_back ({ 0, pedal (false, channel) });
            ends.push_back ({ 0, sostenuto (false, channel) });
        }

        inst.play (ends, (int) (0.5 * rate));
        EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0) << "seed " << seed;
    }
}
} // namespace
