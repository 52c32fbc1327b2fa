/*
 * Renders blocks of 256 samples on the calling thread with an AllocationCounter around them, and
 * expects the synthesizer neither to allocate nor to free while it plays. Mappings are built in
 * memory and loaded first, and MIDI buffers are filled before counting starts, so that only the
 * render is measured. One test holds the render lock on a second thread to show that a block gives
 * up rather than waits. The scenario table drives one parameterised test through pedals, stealing
 * and overfull layers, then checks that the voices have ended and the players are back in their
 * pool. The last test follows a dropped point to the queue from which another thread frees it.
 */
#include "model/MultiPoint.h"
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
    // The second layer sounds on note-off, so the key releases below exercise release sounds as
    // well as the fading of held voices.
    loadInMemory (synth, mapping ({ layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.05 } }) }),
                                    layer ("rel", "Note Off", { sine (60, 100, { { Ids::release, 0.05 } }) }) }));

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // Keys 40 to 71 go down one sample apart. This block is rendered without a counter, since the
    // test is about the blocks after the notes have started.
    for (int n = 0; n < 32; ++n)
        midi.addEvent (noteOn (40 + n), n);
    synth.renderNextBlock (block, midi, 0, 256);

    // Keys 40 to 55 are let up at samples 0 to 120, while the pedal pressed in the pitch buffer is
    // down. In pedalUp the pedal lifts at sample 7, before keys 56 to 71 go up at samples 56 to
    // 71, so those are released without it.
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
        // An empty buffer is rendered 20 times, 5120 samples or about 107 ms, which outlasts the
        // 50 ms release. A buffer with events is rendered once, because repeating it would send
        // its events again.
        for (int i = 0; i < 20; ++i) // long enough for released voices to end and be dropped
        {
            block.clear();
            // A fresh counter for each block, made after the clear, ties a failure to a single
            // render.
            AllocationCounter counter;
            synth.renderNextBlock (block, *m, 0, 256);
            EXPECT_EQ (counter.count(), 0u);
            EXPECT_EQ (counter.frees(), 0u);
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
    // A new AudioBuffer holds undefined samples, so without this the silence check below could
    // fail on leftovers when the render writes nothing.
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60), 0);

    // A mapping load on another thread holds the render lock while this block is due.
    juce::WaitableEvent held, done;
    // The lock has to be taken on another thread: a JUCE critical section is re-entrant, so this
    // thread would simply be let in again.
    std::thread loader (
        [&]
        {
            const juce::ScopedLock loading (synth.getRenderLock());
            held.signal();
            // The timeout keeps the test from deadlocking. If the render did wait for the lock,
            // done would not be signalled, and after 10 s the loader would let go by itself.
            done.wait (10000);
        });
    // Rendering starts only once the loader has the lock, otherwise the block might slip in first
    // and play its note.
    held.wait (10000);
    synth.renderNextBlock (block, midi, 0, 256);
    done.signal();
    loader.join();

    EXPECT_EQ (peak (block, 0, 256), 0.0f);
    EXPECT_EQ (synth.getVoice (2)->isVoiceActive(), false) << "the block's new notes are dropped";
}
} // namespace

namespace
{
using namespace build;
using Events = std::vector<juce::MidiMessage>;

juce::MidiMessage cc (int number, int value)
{
    return juce::MidiMessage::controllerEvent (1, number, value);
}

/** Oscillators at their own notes that end 10 ms after their release. */
std::vector<juce::ValueTree> sines (int first, int count)
{
    std::vector<juce::ValueTree> out;
    // The 10 ms release is 480 samples at 48 kHz, so a released note fades out within a few
    // blocks.
    for (int i = 0; i < count; ++i)
        out.push_back (
            sine (first + i, 100, { { Ids::shouldRepitch, false }, { Ids::release, 0.01 }, { Ids::gain, 0.01 } }));
    return out;
}

juce::ValueTree notes (const juce::String& trigger = "Note On")
{
    return layer (trigger, trigger, { sine (60, 100, { { Ids::release, 0.01 } }) });
}

/** A resonant low-pass that key, velocity and its envelope move, released with the note. */
juce::ValueTree filtered (const juce::String& trigger)
{
    return layer (trigger, trigger,
                  { sine (60, 100,
                          { { Ids::release, 0.01 },
                            { Ids::filterType, 1 },
                            { Ids::filterCutoff, 300.0 },
                            { Ids::filterResonance, 6.0 },
                            { Ids::filterKeyTrack, 50.0 },
                            { Ids::filterVelocityTrack, 2400.0 },
                            { Ids::filterEnvelopeDepth, -1200.0 },
                            { Ids::filterEnvelopeAttack, 0.002 },
                            { Ids::filterEnvelopeDecay, 0.01 },
                            { Ids::filterEnvelopeSustain, 0.5 },
                            { Ids::filterEnvelopeRelease, 0.005 } }) });
}

// The points take successive notes from 30 up, so a count of 70 uses notes 30 to 99.
juce::ValueTree multi (MultiPoint::MultiType type, int count)
{
    return layer ("multi", "Note On", { kit::multiNode (60, 100, type, sines (30, count)) });
}

std::vector<juce::ValueTree> manyNoteLayers (int count)
{
    std::vector<juce::ValueTree> out;
    // A ValueTree is a handle to a shared node that can have one parent only, so every layer has
    // to be built anew instead of being added repeatedly.
    for (int i = 0; i < count; ++i)
        out.push_back (notes());
    return out;
}

Events chord (std::initializer_list<int> keys, bool down)
{
    Events out;
    for (const int k : keys)
        out.push_back (down ? noteOn (k) : noteOff (k));
    return out;
}

Events manyNotes (int first, int count)
{
    Events out;
    // Keys run from 20 to 109 and then wrap: with first = 50, i = 39 gives key 109 and i = 40
    // gives key 20 again. Over 200 notes, keys are therefore struck again while still held.
    for (int i = 0; i < count; ++i)
        out.push_back (noteOn (20 + (first + i) % 90));
    return out;
}

struct Scenario
{
    const char* name;
    std::vector<juce::ValueTree> layers;
    // One entry is one rendered block; an empty entry renders a block with no events, letting the
    // sound move on.
    std::vector<Events> blocks;
    // Applied after the mapping is loaded. The default lets a scenario leave it out.
    std::vector<std::pair<juce::Identifier, juce::var>> settings = {};
};

// Has to be defined above the suite's instantiation, which reads it during static initialisation
// in order of definition. Counts of 70 are there to exceed what a voice can hold, so the overfull
// paths are counted too.
const std::vector<Scenario> scenarios {
    { "note starts", { notes() }, { chord ({ 60 }, true), chord ({ 64 }, true), chord ({ 60, 64 }, false) } },
    { "chords and the wheel",
      { notes(), notes ("Note On") },
      { chord ({ 48, 60, 64, 67, 72 }, true),
        { juce::MidiMessage::pitchWheel (1, 12000) },
        chord ({ 48, 60, 64, 67, 72 }, false) } },
    { "sustain pedal with pedal sounds",
      { notes(), notes ("Sustain On"), notes ("Sustain Off") },
      { { cc (64, 127) },
        chord ({ 60, 62 }, true),
        chord ({ 60, 62 }, false),
        { noteOn (60) },
        { cc (64, 0) },
        { noteOff (60) } } },
    { "sostenuto",
      { notes() },
      { chord ({ 60 }, true), { cc (66, 127) }, { noteOff (60), noteOn (62) }, { noteOff (62) }, { cc (66, 0) } } },
    { "release layers",
      { notes(), notes ("Note Off"), notes ("Note Off (No Sustain)") },
      { chord ({ 60 }, true), { noteOn (60) }, { cc (64, 127) }, chord ({ 60 }, false), { cc (64, 0) } } },
    { "filtered notes and release sounds",
      { filtered ("Note On"), filtered ("Note Off") },
      { chord ({ 48, 60, 72 }, true), {}, chord ({ 48, 60 }, false), {}, { cc (67, 127) }, chord ({ 72 }, false) } },
    { "single instance", { notes ("Note On (1)") }, { chord ({ 60, 62 }, true), chord ({ 60, 62 }, false) } },
    { "multi points",
      { multi (MultiPoint::all, 3), multi (MultiPoint::roundRobin, 3), multi (MultiPoint::random, 3) },
      { chord ({ 60 }, true), chord ({ 60 }, false), chord ({ 62 }, true), chord ({ 62 }, false) } },
    { "more players than a voice holds",
      { multi (MultiPoint::all, 70) },
      { chord ({ 60 }, true), chord ({ 60 }, true), chord ({ 60 }, false) } },
    { "more layers than a voice holds", manyNoteLayers (70), { chord ({ 60 }, true), chord ({ 60 }, false) } },
    { "a pedal layer with more points than a voice holds",
      { notes(), kit::layerNode ("pedal", "Sustain On", sines (30, 70)) },
      { { cc (64, 127) }, chord ({ 60 }, true), { cc (64, 0) } } },
    { "200-note voice stealing",
      { notes(), notes ("Note Off") },
      { manyNotes (0, 50), manyNotes (50, 50), manyNotes (100, 50), manyNotes (150, 50), { cc (123, 0) } } },
    { "all notes off", { notes() }, { chord ({ 60, 64 }, true), { cc (64, 127) }, { cc (123, 0) }, { cc (64, 0) } } },
    { "half pedalling under the soft pedal with resonance",
      { notes(), notes ("Note Off"), notes ("Sustain On") },
      { { cc (67, 127) },
        chord ({ 60, 64 }, true),
        { cc (64, 50) },
        chord ({ 60, 64 }, false),
        { cc (64, 127) },
        { cc (64, 30) },
        { cc (64, 0), cc (67, 0) } },
      { { Ids::pedalmode, 2 }, { Ids::resonance, 0.7 }, { Ids::velocitycurve, 2.0 } } },
    { "a catching pedal with resonance",
      { notes(), notes ("Note Off") },
      { chord ({ 60, 48 }, true), chord ({ 60 }, false), { cc (64, 127) }, { cc (64, 0) }, chord ({ 48 }, false) },
      { { Ids::pedalmode, 1 }, { Ids::resonance, 1.0 } } },
};

class RealtimeScenario : public testing::TestWithParam<Scenario>
{
};

TEST_P (RealtimeScenario, NeitherAllocatesNorFreesInAnyBlock)
{
    const auto& scenario = GetParam();
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    {
        auto tree = mapping ({});
        for (const auto& l : scenario.layers)
            tree.appendChild (l, nullptr);
        loadInMemory (synth, tree);
    }
    for (const auto& [id, value] : scenario.settings)
        synth.settings.settings.setProperty (id, value, nullptr);

    juce::AudioBuffer<float> block (2, 256);
    // Tracks the lowest number of free players seen after any block; staying at full capacity
    // would mean that the scenario never made a sound.
    int fewestFree = synth.playerPool.available();
    const auto renderCounted = [&] (const Events& events, int index)
    {
        juce::MidiBuffer midi;
        int position = 0;
        // Events land one sample apart, and the wrap keeps their positions inside the block.
        // Adding them may allocate, so it is done before the counter exists.
        for (const auto& m : events)
            midi.addEvent (m, position++ % 256);

        block.clear();
        AllocationCounter counter;
        synth.renderNextBlock (block, midi, 0, 256);
        EXPECT_EQ (counter.count(), 0u) << "allocations in block " << index;
        EXPECT_EQ (counter.frees(), 0u) << "frees in block " << index;
        fewestFree = std::min (fewestFree, synth.playerPool.available());
    };

    int index = 0;
    for (const auto& events : scenario.blocks)
        renderCounted (events, index++);

    // Let every release end and every player go back, still counting.
    renderCounted ({ noteOff (60), noteOff (62), noteOff (64), cc (64, 0), cc (66, 0), cc (123, 0) }, index++);
    // At most 40 blocks, about 213 ms. The limit turns a voice that never ends into a failed check
    // below instead of an endless loop.
    for (int i = 0; i < 40 && inspect::activeNoteVoices (synth) > 0; ++i)
        renderCounted ({}, index++);

    EXPECT_LT (fewestFree, synth.playerPool.capacity()) << "the scenario played";
    EXPECT_EQ (inspect::activeNoteVoices (synth), 0);
    // Fewer players here than the capacity would mean that a voice ended without giving its
    // players back.
    EXPECT_EQ (synth.playerPool.available(), synth.playerPool.capacity()) << "every player went back to the pool";
    EXPECT_EQ (synth.releases.overflows(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RealtimeScenario, testing::ValuesIn (scenarios),
    [] (const auto& info)
    {
        // GoogleTest allows only letters, digits and underscores in these names, so "200-note
        // voice stealing" becomes "200note_voice_stealing". Scenario names must still differ once
        // their punctuation is gone.
        auto name = juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ");
        return name.replace (" ", "_").toStdString();
    });
} // namespace

namespace
{
TEST (Realtime, APointDroppedWhileSoundingIsFreedOffTheAudioThread)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    build::loadInMemory (
        synth,
        build::mapping ({ build::layer ("notes", "Note On", { build::sine (60, 100, { { Ids::release, 0.01 } }) }) }));

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer start, stop, none;
    start.addEvent (noteOn (60), 0);
    stop.addEvent (noteOff (60), 0);
    synth.renderNextBlock (block, start, 0, 256);

    {
        // The editor's way: the list changes under the render lock; the voice keeps the point.
        const juce::ScopedLock rendering (synth.getRenderLock());
        // Drops the layer's reference while the note is held, leaving the voice to let go of the
        // point when it ends, inside a render.
        synth.layers[0]->points.clear();
    }

    // One counter spans the whole release, since the block in which the voice lets go is not known
    // beforehand.
    AllocationCounter counter;
    synth.renderNextBlock (block, stop, 0, 256);
    for (int i = 0; i < 20 && inspect::activeNoteVoices (synth) > 0; ++i)
        synth.renderNextBlock (block, none, 0, 256);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (inspect::activeNoteVoices (synth), 0);
    EXPECT_EQ (synth.releases.pending(), 1) << "the point waits for another thread";

    // Called after the counter has been read, so freeing the point here does not count against the
    // render.
    synth.collectReleasedReferences();
    EXPECT_EQ (synth.releases.pending(), 0);
}
} // namespace
