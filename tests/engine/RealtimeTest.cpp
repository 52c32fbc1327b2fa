#include "support/AllocationCounter.h"
#include "support/InstrumentBuilder.h"
#include "support/Rendering.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace build;

TEST (Realtime, BlocksWithoutNewNotesAllocateNothing)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    loadInMemory (synth, mapping ({ layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.05 } }) }),
                                    layer ("rel", "Note Off", { sine (60, 100, { { Ids::release, 0.05 } }) }) }));

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int n = 0; n < 32; ++n)
        midi.addEvent (noteOn (40 + n), n);
    synth.renderNextBlock (block, midi, 0, 256);

    juce::MidiBuffer releases, pitch, pedalUp, empty;
    for (int n = 0; n < 16; ++n)
        releases.addEvent (noteOff (40 + n), n * 8);
    pitch.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 3);
    pitch.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 5);
    pedalUp.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 7);
    for (int n = 16; n < 32; ++n)
        pedalUp.addEvent (noteOff (40 + n), 40 + n);

    // Held notes, wheel and pedal, releases under the pedal, the pedal's release starting the
    // release sounds, then blocks in which released voices and release sounds end and are dropped.
    for (auto* m : { &empty, &pitch, &releases, &pedalUp, &empty, &empty })
    {
        for (int i = 0; i < 20; ++i) // long enough for released voices to end and be dropped
        {
            block.clear();
            AllocationCounter counter;
            synth.renderNextBlock (block, *m, 0, 256);
            EXPECT_EQ (counter.count(), 0u);
            if (m != &empty)
                break;
        }
    }

    EXPECT_EQ (inspect::activeNoteVoices (synth), 0) << "every voice ended inside the checked blocks";
}

TEST (Realtime, RenderNeverWaitsForAMappingLoad)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    loadInMemory (synth, mapping ({ layer ("notes", "Note On", { sine (60, 100) }) }));

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60), 0);

    // A mapping load on another thread holds the render lock while this block is due.
    juce::WaitableEvent held, done;
    std::thread loader ([&]
    {
        const juce::ScopedLock loading (synth.loadLock);
        held.signal();
        done.wait (10000);
    });
    held.wait (10000);
    synth.renderNextBlock (block, midi, 0, 256);
    done.signal();
    loader.join();

    EXPECT_EQ (peak (block, 0, 256), 0.0f);
    EXPECT_EQ (synth.getVoice (2)->isVoiceActive(), false) << "the block's MIDI is dropped";
}
} // namespace

namespace
{
TEST (Realtime, ANoteStartAllocatesOnlyItsPlayers)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    loadInMemory (synth, mapping ({ layer ("notes", "Note On", { sine (60, 100) }),
                                    layer ("hammers", "Note On", { sine (60, 100) }),
                                    layer ("rel", "Note Off", { sine (60, 100) }) }));

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer warmUp, note;
    warmUp.addEvent (noteOn (40), 0);
    synth.renderNextBlock (block, warmUp, 0, 256);
    note.addEvent (noteOn (64), 0);

    AllocationCounter counter;
    synth.renderNextBlock (block, note, 0, 256);
    EXPECT_EQ (counter.count(), 3u) << "one player object per point of the note, nothing else";
}
} // namespace
