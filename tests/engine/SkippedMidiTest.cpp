/*
 * Checks that MIDI arriving in a block the synth has to skip, because another thread holds the
 * render lock, still takes effect afterwards. renderBlock sends events through one block under an
 * allocation counter, and renderWhileLocked does the same while a second thread keeps the lock.
 * The tests then play or release notes and count the voices left sounding. Lasting state such as
 * pedals, wheel and released keys must carry over, while a key newly pressed in the skipped block
 * is dropped.
 */
#include "support/AllocationCounter.h"
#include "support/InstrumentBuilder.h"
#include "support/Rendering.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace build;
using Events = std::vector<juce::MidiMessage>;

juce::ValueTree shortSines()
{
    // The 0.01 s release lets a freed note end within a few blocks, so a voice that still sounds
    // later is being held by something.
    return mapping (
        { layer ("notes", "Note On",
                 { sine (60, 100, { { Ids::release, 0.01 } }), sine (64, 100, { { Ids::release, 0.01 } }) }) });
}

void renderBlock (PointSynthesizer& synth, const Events& events)
{
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    // Each event gets its own sample position, which keeps the list's order within the block.
    for (size_t i = 0; i < events.size(); ++i)
        midi.addEvent (events[i], (int) i);
    // Starts once the audio and MIDI buffers are ready, so their own allocations are not counted.
    AllocationCounter counter;
    synth.renderNextBlock (block, midi, 0, 256);
    EXPECT_EQ (counter.count() + counter.frees(), 0u) << "the audio thread neither allocates nor frees";
}

/** Renders one block while another thread holds the render lock, the way a mapping load does;
    with `reload`, that thread loads the set again before it lets go. */
void renderWhileLocked (PointSynthesizer& synth, const Events& events, bool reload)
{
    // Two signals fix the order: the lock is taken before the block is rendered, and let go after
    // it. The 10 s limits keep a failure from hanging the run.
    juce::WaitableEvent held, rendered;
    std::thread loader (
        [&]
        {
            // A juce::CriticalSection is re-entrant, so the load below may take the lock again on
            // this thread.
            const juce::ScopedLock loading (synth.getRenderLock());
            held.signal();
            rendered.wait (10000);
            if (reload)
                loadInMemory (synth, shortSines());
        });
    held.wait (10000);
    renderBlock (synth, events);
    rendered.signal();
    // The thread uses this function's locals by reference, so it must finish before they go out of
    // scope.
    loader.join();
}

void renderFor (PointSynthesizer& synth, int blocks)
{
    // 20 blocks of 256 samples are about 0.107 s, ten times the release of these notes.
    for (int i = 0; i < blocks; ++i)
        renderBlock (synth, {});
}

struct Situation
{
    const char* name;
    int pedalMode;
    Events before, whileLoading;
};

// Each row ends with the pedal up or the notes cut off. In the last two the pedal controller
// itself stays at 127, so messages 123 and 120 must also stop it from holding the next note.
const Situation situations[] {
    { "sustain pedal released", 0, { controllerChange (64, 127) }, { controllerChange (64, 0) } },
    { "sustain pedal released, catching", 1, { controllerChange (64, 127) }, { controllerChange (64, 0) } },
    { "half pedal lifted, continuous",
      2,
      { controllerChange (64, 80) },
      { controllerChange (64, 100), controllerChange (64, 0) } },
    { "pressed and released", 0, {}, { controllerChange (64, 127), controllerChange (64, 0) } },
    { "all notes off under the pedal", 0, { controllerChange (64, 127) }, { controllerChange (123, 0) } },
    { "all sound off under the pedal", 2, { controllerChange (64, 127) }, { controllerChange (120, 0) } },
};

TEST (SkippedMidi, APedalReleasedWhileASetLoadsLetsTheNextNoteEndWithItsKey)
{
    for (const auto& s : situations)
    {
        SCOPED_TRACE (s.name);
        // A new synth for each row, so that no pedal state carries over from the row before.
        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (48000.0);
        synth.settings.pedalMode = s.pedalMode;
        loadInMemory (synth, shortSines());

        renderBlock (synth, s.before);
        renderWhileLocked (synth, s.whileLoading, true);

        renderBlock (synth, { noteOn (60) });
        renderFor (synth, 4);
        ASSERT_EQ (inspect::activeNoteVoices (synth), 1) << "the next note plays";
        renderBlock (synth, { noteOff (60) });
        renderFor (synth, 20);
        EXPECT_EQ (inspect::activeNoteVoices (synth), 0) << "and ends with its key";
    }
}

TEST (SkippedMidi, KeysWheelAndPedalsOfASkippedBlockReachTheNextOne)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    loadInMemory (synth, shortSines());

    // Held through the skipped block, whose holder is no load: the voices live on.
    renderBlock (synth, { noteOn (60), noteOn (64) });
    // Both keys are released before the pedal goes down, the second by a note-on of velocity 0,
    // which MIDI treats as a note-off. Applied in another order, the pedal would catch the notes
    // and they would ring on.
    renderWhileLocked (synth,
                       { noteOff (60), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0),
                         juce::MidiMessage::pitchWheel (1, 12000), controllerChange (64, 127), noteOn (67) },
                       false);
    renderBlock (synth, {});
    // The wheel value sent on channel 1 is kept at index 0, while the pedal flag below is read at
    // index 1.
    EXPECT_EQ (synth.lastPitchWheelValues[0], 12000);
    EXPECT_TRUE (synth.sustainPedalsDown[1]) << "the pedal went down";
    renderFor (synth, 20);
    EXPECT_EQ (inspect::activeNoteVoices (synth), 0) << "both keys were let go; the new note was dropped";
}
} // namespace
