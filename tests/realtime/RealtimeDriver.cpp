// Plays notes, chords, pedals (continuous and catching), the soft pedal, sostenuto, the wheel,
// release and single-instance layers, multi points, 200-note stealing and all-notes-off, with
// the strings resonating, a velocity curve and the polyphony lowered and raised while notes sound, through the processor's processBlock on an audio
// thread of its own, while the main (message) thread loads the set again underneath it: first
// streamed from disk (notes reading what the disk thread brings, a set switch while they stream),
// then held in memory; and the tuning changes (temperament, reference, stretch) while it plays.
// Built with RealtimeSanitizer, which reports any allocation, free or
// blocking call inside processBlock.
#include "plugin/Sampler1AudioProcessor.h"
#include "model/MultiPoint.h"
#include "support/ConfigSandbox.h"
#include "support/InstrumentBuilder.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

MappingEntry writeInstrument (const juce::File& folder)
{
    kit::MonolithBuilder monolith (2, rate);
    const auto tone = monolith.append (fixtures::sineWave (220.0, 0.5, rate, 0.5f, 2));
    const auto knock = monolith.append (fixtures::sineWave (880.0, 0.1, rate, 0.3f, 2));
    const auto sampled = [&] (juce::Range<int> slice, int note) { return kit::monolithSampler (slice, rate, note, 100); };
    const auto sines = [] (int first, int count)
    {
        std::vector<juce::ValueTree> out;
        for (int i = 0; i < count; ++i)
            out.push_back (build::sine (first + i, 100, { { Ids::shouldRepitch, false }, { Ids::gain, 0.01 } }));
        return out;
    };

    const auto root = kit::mappingNode ({
        kit::layerNode ("notes", "Note On", { sampled (tone, 60) }),
        kit::layerNode ("hammers", "Note On", { build::sine (60, 100, { { Ids::release, 0.02 } }) }),
        kit::layerNode ("filtered", "Note On",
                        { kit::monolithSampler (tone, rate, 60, 100,
                                                { { Ids::filterType, 1 },
                                                  { Ids::filterCutoff, 500.0 },
                                                  { Ids::filterVelocityTrack, 1200.0 },
                                                  { Ids::filterEnvelopeDepth, 1200.0 },
                                                  { Ids::filterEnvelopeDecay, 0.1 },
                                                  { Ids::filterEnvelopeSustain, 0.3 },
                                                  { Ids::filterEnvelopeRelease, 0.05 } }) }),
        kit::layerNode ("release", "Note Off", { sampled (knock, 60) }),
        kit::layerNode ("damper", "Note Off (No Sustain)", { sampled (knock, 60) }),
        kit::layerNode ("pedal on", "Sustain On", { sampled (knock, 60) }),
        kit::layerNode ("pedal off", "Sustain Off", { sampled (knock, 60) }),
        kit::layerNode ("single", "Note On (1)", { build::sine (30, 100, { { Ids::release, 0.05 } }) }),
        kit::layerNode ("all", "Note On", { kit::multiNode (60, 100, MultiPoint::all, sines (40, 70)) }),
        kit::layerNode ("turns", "Note On", { kit::multiNode (60, 100, MultiPoint::roundRobin, sines (50, 3)) }),
        kit::layerNode ("dice", "Note On", { kit::multiNode (60, 100, MultiPoint::random, sines (55, 3)) }),
    });

    return fixtures::writeSet (folder, "realtime", root, monolith);
}

juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

/** The events of block `b`: a 100-block cycle of every kind of event. */
juce::MidiBuffer eventsFor (int b)
{
    juce::MidiBuffer midi;
    const auto add = [&midi] (const juce::MidiMessage& m, int at) { midi.addEvent (m, at % blockSize); };

    switch (b % 100)
    {
        case 0: for (const int k : { 48, 60, 64, 67 }) add (noteOn (k), k); break;
        case 5: add (juce::MidiMessage::pitchWheel (1, 3000 + (b * 37) % 10000), 10); add (cc (64, 127), 20); break;
        case 10: for (const int k : { 48, 60, 64, 67 }) add (noteOff (k), k); break;
        case 15: add (noteOn (72), 0); add (cc (66, 127), 100); break;
        case 20: add (noteOff (72), 0); add (noteOn (74), 50); add (noteOff (74), 200); break;
        case 25: add (cc (64, 0), 0); add (cc (66, 0), 128); break;
        case 30: add (noteOn (60), 0); add (noteOff (60), 3); add (noteOn (60), 6); break;
        case 40:
        case 41:
        case 42:
        case 43: for (int i = 0; i < 50; ++i) add (noteOn (21 + (b * 50 + i) % 88, 1 + i % 127), i * 5); break; // 200 notes
        case 45: add (cc (123, 0), 0); break;
        case 50: add (juce::MidiMessage::pitchWheel (1, 8192), 0); add (noteOn (61), 1); add (cc (64, 127), 2); break;
        case 55: add (noteOff (61), 0); add (juce::MidiMessage::allNotesOff (1), 10); add (cc (64, 0), 20); break;
        // Half pedalling under the soft pedal: a key-up note fades slowly, is caught, let go.
        case 60: add (cc (67, 127), 0); add (noteOn (50, 90), 5); add (noteOn (57, 20), 6); add (cc (64, 40), 40); break;
        case 65: add (noteOff (50), 0); add (cc (64, 90), 100); add (noteOff (57), 120); break;
        case 70: add (cc (64, 0), 0); add (cc (64, 127), 60); add (cc (67, 70), 90); break;
        case 75: add (cc (64, 10), 0); add (cc (67, 0), 30); add (cc (64, 0), 50); break;
        default: break;
    }

    return midi;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder dir;
    const auto entry = writeInstrument (dir.get());

    Sampler1AudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.storageChoice = SampleStorage::disk;
    processor.loadSampleSet (entry);
    if (! processor.synth.waitForLoader (30000))
    {
        std::cerr << "realtime-driver: the set did not load\n";
        return 2;
    }

    // Every piano behaviour on: a continuous pedal until the reload, a catching switch after it.
    auto& settings = processor.synth.settings.settings;
    settings.setProperty (Ids::pedalmode, 2, nullptr);
    settings.setProperty (Ids::resonance, 0.6, nullptr);
    settings.setProperty (Ids::velocitycurve, 2.0, nullptr);
    settings.setProperty (Ids::softpedal, 6.0, nullptr);
    settings.setProperty (Ids::polyphony, 256, nullptr);

    std::atomic<int> reloads { 0 };
    std::atomic<int> blocksRendered { 0 };
    float loudest = 0.0f;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        int afterReload = 0;

        for (int b = 0; afterReload < 300; ++b)
        {
            auto midi = eventsFor (b);
            processor.processBlock (buffer, midi);
            loudest = std::max (loudest, buffer.getMagnitude (0, blockSize));
            blocksRendered.store (b + 1);
            if (reloads.load() == 2)
                ++afterReload;
        }
    });

    // Mapping loads in the middle of the playing: the audio thread must never wait for them. The
    // first switches streamed sets while notes stream, the second brings the set into memory.
    while (blocksRendered.load() < 250)
        std::this_thread::yield();
    const bool streamed = processor.synth.isStreaming();

    processor.loadSampleSet (entry);
    processor.synth.waitForLoader (30000);
    settings.setProperty (Ids::pedalmode, 1, nullptr);
    settings.setProperty (Ids::polyphony, 24, nullptr); // the surplus lets go while notes sound
    reloads.store (1);

    // Tables published while notes sound and strings ring: the audio thread takes them as they come.
    const std::pair<const char*, float> tunings[] = { { "temperament", 0.4f }, { "referencepitch", 0.3f }, { "stretch", 1.0f } };
    for (const auto& [id, value] : tunings)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
        processor.flushAttachmentUpdates();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    while (blocksRendered.load() < 500)
        std::this_thread::yield();
    processor.storageChoice = SampleStorage::memory;
    processor.loadSampleSet (entry);
    processor.synth.waitForLoader (30000);
    settings.setProperty (Ids::polyphony, 128, nullptr);
    reloads.store (2);
    audio.join();

    if (! streamed)
    {
        std::cerr << "realtime-driver: the set did not stream\n";
        return 4;
    }

    std::cout << "realtime-driver: " << blocksRendered.load() << " blocks rendered, peak " << loudest << "\n";
    return loudest > 0.0f ? 0 : 3; // silence would mean nothing was checked
}
