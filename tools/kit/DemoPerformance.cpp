/*
 * Composes a short piano piece in code and writes it as a MIDI file. `makeDemoPerformance` counts
 * in beats, and `Writer` turns them into ticks and collects the events in one track.
 * `writeDemoPerformance` saves the result and reports failure through its return value and
 * `error`.
 */
#include "DemoPerformance.h"

namespace kit
{
namespace
{
constexpr int ticksPerBeat = 480;

struct Writer
{
    juce::MidiMessageSequence track;

    void note (double beat, double lengthBeats, int note, int velocity)
    {
        const auto on = beat * ticksPerBeat, off = (beat + lengthBeats) * ticksPerBeat;
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), on);
        // Ends one tick early, so that the same key struck right afterwards is not cut off by this
        // note-off: beat 1 with length 0.5 runs from tick 480 to 719.
        track.addEvent (juce::MidiMessage::noteOff (1, note), off - 1);
    }

    void pedal (double beat, bool down)
    {
        track.addEvent (juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0), beat * ticksPerBeat);
    }
};
} // namespace

juce::MidiFile makeDemoPerformance()
{
    Writer w;
    w.track.addEvent (juce::MidiMessage::tempoMetaEvent (625000), 0); // 96 beats per minute

    // Four bars each of C, A minor, F and G: bass octave, a pedalled chord, a rising arpeggio.
    const int roots[] = { 48, 45, 41, 43 };
    const int chords[][3] = { { 60, 64, 67 }, { 60, 64, 69 }, { 60, 65, 69 }, { 59, 62, 67 } };

    // Eight bars of four beats, so the four chords come round twice.
    for (int bar = 0; bar < 8; ++bar)
    {
        const auto start = bar * 4.0;
        const auto& chord = chords[bar % 4];
        const int root = roots[bar % 4];

        // The pedal goes down just after the new notes start and comes up at 3.95, before the next
        // bar, so one chord does not ring into the next.
        w.pedal (start + 0.02, true);
        w.note (start, 3.8, root - 12, 70);
        w.note (start, 3.8, root, 62);
        for (int i = 0; i < 3; ++i)
            w.note (start + 0.01 * i, 1.5, chord[i], 58 + 6 * i);

        for (int step = 0; step < 8; ++step) // eighth-note arpeggio over two octaves
        {
            // Each three steps climb an octave: 60, 64, 67 gives 60, 64, 67, 72, 76, 79, 84, 88.
            const int n = chord[step % 3] + 12 * (step / 3);
            w.note (start + 2.0 + step * 0.25, 0.3, n, 50 + step * 6);
        }

        w.pedal (start + 3.95, false);
    }

    // A closing run up the C major scale, then a full pedalled chord left to ring.
    const int scale[] = { 0, 2, 4, 5, 7, 9, 11 };
    // Beat 32 follows the eight bars; 22 notes reach from 60 to 96, three octaves up.
    for (int i = 0; i < 22; ++i)
        w.note (32.0 + i * 0.125, 0.14, 60 + 12 * (i / 7) + scale[i % 7], 60 + i * 2);

    w.pedal (35.0, true);
    for (const int n : { 36, 48, 55, 64, 67, 72, 76 })
        w.note (35.0, 4.0, n, 96);
    w.pedal (39.5, false);

    w.track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (w.track);
    return file;
}

bool writeDemoPerformance (const juce::File& file, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // juce::FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! makeDemoPerformance().writeTo (out))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace kit
