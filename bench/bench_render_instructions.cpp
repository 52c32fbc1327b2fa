// Instructions the sampler spends per stereo voice-frame on a dense looping passage of the demo
// piano, against a bare linear-interpolation stereo mix over the same number of voice-frames, and
// with the set held at 16 bits (as its monolith is written) against the same set held as floats
// (its monolith rewritten at 24 bits, which loads as floats of the same values), and the 16-bit set
// streamed from disk (short heads, so the notes read what the disk thread brings; rendered as a
// bounce is, waiting for the disk, so every run plays the same frames) against the floats, and
// every note point played through a resonant low-pass that key, velocity and its envelope move,
// against the same passage unfiltered.
// Counted by callgrind: run natively, the program runs itself again under valgrind and reads the
// dumps. `--native [--dump file]` renders without valgrind (and writes the passage as raw floats).
#include "CallgrindSupport.h"
#include "engine/PointSynthesizer.h"
#include "engine/SamplerSoundPlayer.h"
#include "kit/DemoPiano.h"
#include "kit/SampleSetWriter.h"
#include "loading/MappingFile.h"
#include "model/SamplerSoundPoint.h"
#include "streaming/SampleStorage.h"

#include <cstdio>
#include <cstring>
#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 48000.0;
// The cast binds before the division, so this is whole blocks: 144000 / 512 gives 281, and the
// passage is 143872 frames long, just under three seconds.
constexpr int passageBlocks = (int) (3.0 * rate) / blockSize;

struct Passage
{
    juce::AudioBuffer<float> output;
    // One player sounding for one frame counts once, both channels together. renderPassage() adds
    // to it a block at a time, so it is a multiple of blockSize.
    long long voiceFrames = 0;
};

// Counts players rather than voices, since one voice can run several. Other player types are left
// out, so the figure covers sample playback alone.
int soundingSamplerPlayers (const PointSynthesizer& synth)
{
    int count = 0;
    for (int v = 0; v < synth.getNumVoices(); ++v)
        for (auto& player : synth.getPointVoice (v)->getPlayers())
            if (dynamic_cast<const SamplerSoundPlayer*> (player.get()) != nullptr && player->isStarted
                && ! player->isFinished)
                ++count;
    return count;
}

/** Chords of four notes every half second under the sustain pedal, each released before the next. */
juce::MidiBuffer eventsForBlock (int block)
{
    static const int chords[][4] = { { 48, 55, 60, 64 }, { 45, 52, 57, 60 }, { 41, 48, 53, 57 },
                                     { 43, 50, 55, 59 }, { 48, 52, 55, 60 }, { 36, 43, 48, 52 } };
    // 24000 / 512 rounds down to 46 blocks, so chords really start every 23552 frames, about 0.49
    // s, and events can sit on frame 0 of a block.
    constexpr int blocksPerChord = (int) (0.5 * rate) / blockSize;
    juce::MidiBuffer midi;

    if (block == 0)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    // Chords start at blocks 0, 46, ... 230. Block 276 is also a multiple of 46 and lies within
    // the 281-block passage, so without the second test it would read a seventh chord past the end
    // of the table.
    if (block % blocksPerChord == 0 && block / blocksPerChord < 6)
        for (const int note : chords[block / blocksPerChord])
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 96), 0);

    // Keys go up two blocks before the next chord, at blocks 44, 90, ... 274. The pedal from block
    // 0 is never lifted, so earlier chords can ring on beneath later ones.
    if (block % blocksPerChord == blocksPerChord - 2 && block / blocksPerChord < 6)
        for (const int note : chords[block / blocksPerChord])
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

    return midi;
}

// Feeds the synth block by block, as a host would, and keeps the output so that its peak can be
// printed and its samples dumped. Event building, player counting and copying stay outside the
// counted region.
Passage renderPassage (PointSynthesizer& synth)
{
    Passage passage;
    passage.output.setSize (2, passageBlocks * blockSize);
    passage.output.clear();
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < passageBlocks; ++b)
    {
        const auto midi = eventsForBlock (b);
        block.clear();

        // Each toggle flips collection, which starts off because of --collect-atstart=no. The two
        // must stay paired with no exit between them, or every later region would be counted the
        // wrong way round. Outside valgrind they have no effect.
        CALLGRIND_TOGGLE_COLLECT;
        synth.renderNextBlock (block, midi, 0, blockSize);
        CALLGRIND_TOGGLE_COLLECT;

        // Players are counted once the block is done, and each counts for the whole block: 10
        // sounding players add 5120 voice-frames, and one that finished during the block adds
        // none.
        passage.voiceFrames += (long long) soundingSamplerPlayers (synth) * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            passage.output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    return passage;
}

/** The floor: per voice-frame two interpolated reads and a gain, nothing else. */
float plainMix (const SamplerSoundPoint& point, long long voiceFrames)
{
    // The floor reads floats, whatever width the set holds its frames at.
    const auto& frames = point.sample->frames;
    juce::AudioBuffer<float> source (2, frames.getNumSamples());
    // A mono sample supplies its one channel to both sides, so the loop below does the same two
    // reads whatever the set holds. This copy runs before collection is switched on and is not
    // counted.
    for (int ch = 0; ch < 2; ++ch)
        frames.copyTo (source, juce::jmin (ch, frames.getNumChannels() - 1), ch, 0, frames.getNumSamples());
    const float* left = source.getReadPointer (0);
    const float* right = source.getReadPointer (1);
    // Interpolation reads idx + 1 as well as idx, so the read position has to stay below a bound
    // short of the end of the region.
    const int first = point.startSample.get(), last = point.endSample.get() - 2;
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    float* outL = block.getWritePointer (0);
    float* outR = block.getWritePointer (1);
    double p = first;
    int voice = 0;

    CALLGRIND_TOGGLE_COLLECT;
    // Each turn stands for one voice over one block, so 5120 voice-frames take 10 turns. The read
    // position carries on from one turn to the next.
    for (long long done = 0; done < voiceFrames; done += blockSize, ++voice)
    {
        // Speeds step from 0.90 to 1.09 over 20 turns and then repeat, so positions are fractional
        // and the interpolation does real work.
        const double ratio = 0.9 + 0.01 * (voice % 20);
        const float g = 0.25f;
        // The bound is tested once for the whole block, at most about 558 source frames ahead, so
        // that the inner loop holds no check that would add to the floor's count.
        if (p + ratio * blockSize >= last)
            p = first;

        for (int s = 0; s < blockSize; ++s)
        {
            const int idx = (int) p;
            const float f = (float) (p - idx);
            outL[s] += (left[idx] + f * (left[idx + 1] - left[idx])) * g;
            outR[s] += (right[idx] + f * (right[idx + 1] - right[idx])) * g;
            p += ratio;
        }
    }
    CALLGRIND_TOGGLE_COLLECT;

    // Returning the peak, which measure() prints, gives the mix a use; otherwise the compiler
    // would be free to drop the loop being counted.
    return block.getMagnitude (0, blockSize);
}

// Finds the sample that plainMix() reads: the first point in a note-on layer that is a sampler
// point with its sample loaded. The point still belongs to the synth; null means there is none.
const SamplerSoundPoint* firstNotePoint (const PointSynthesizer& synth)
{
    for (auto* layer : synth.layers)
        if (layer->trigger.get() == SoundLayer::noteOn)
            for (auto* point : layer->points)
                if (auto* sampler = dynamic_cast<const SamplerSoundPoint*> (point);
                    sampler != nullptr && sampler->sample != nullptr)
                    return sampler;
    return nullptr;
}

/** Loads the set, renders the passage and the mix loop; under callgrind dumps the counts of each separately. */
enum class Mode
{
    // In memory and unfiltered: the case the filtered run is compared with.
    held,
    // Same set and notes, with the frames coming from disk.
    streamed,
    // In memory like held, with the filter properties set on every sampler point of the note-on
    // layers.
    filtered
};

// Runs in the valgrind child and also directly for --native, where no counts are made and only the
// printed figures and the optional dump remain. Returns the process exit code.
int measure (const juce::File& folder, const juce::String& dumpPath, Mode mode = Mode::held)
{
    const bool streamed = mode == Mode::streamed;
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    StreamingOptions storage;
    storage.storage = streamed ? SampleStorage::disk : SampleStorage::memory;
    // Eight blocks' worth of frames at unchanged speed, so notes soon run past their heads.
    storage.stream.headFrames = 4096;
    synth.setStreaming (storage);
    synth.setOffline (streamed);
    synth.loadMapping (readMappingFile (folder.getChildFile (juce::String (kit::demoBaseName) + ".kmap"), folder));
    // Loading goes on in the background, and the code below walks and changes the layers, so it
    // has to be complete first.
    while (synth.getLoadingProgress() < 1.0f)
        juce::Thread::sleep (5);

    // Loops on for every note sound, as the instrument's loop parameter sets them.
    for (auto* layer : synth.layers)
        if (layer->trigger.get() == SoundLayer::noteOn)
            for (auto* point : layer->points)
                if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point))
                {
                    // Set after loading and before the first block, so every note of the passage
                    // plays with it. The null argument means no undo manager records the change.
                    sampler->loopMode.setValue (LoopMode::loopOn, nullptr);
                    if (mode == Mode::filtered)
                        for (const auto& [id, value] : std::initializer_list<std::pair<juce::Identifier, double>> {
                                 { Ids::filterType, 1.0 },
                                 { Ids::filterCutoff, 800.0 },
                                 { Ids::filterResonance, 3.0 },
                                 { Ids::filterKeyTrack, 50.0 },
                                 { Ids::filterVelocityTrack, 2400.0 },
                                 { Ids::filterEnvelopeDepth, 1200.0 },
                                 { Ids::filterEnvelopeDecay, 2.0 },
                                 { Ids::filterEnvelopeSustain, 0.2 },
                                 { Ids::filterEnvelopeRelease, 0.5 } })
                            sampler->state.setProperty (id, value, nullptr);
                }

    const auto* point = firstNotePoint (synth);
    if (point == nullptr)
    {
        std::fprintf (stderr, "the demo set has no loaded note point\n");
        return 1;
    }
    // Guards the comparison: a set that ended up in memory when disk was asked for, or the
    // reverse, would give plausible figures under the wrong label.
    if (synth.isStreaming() != streamed)
    {
        std::fprintf (stderr, "the set is not held as asked\n");
        return 1;
    }

    // The child starts with instrumentation off, so loading runs without its overhead. Each dump
    // below writes the counters and resets them to zero, which keeps the render's instructions out
    // of the "mix" total. The names are what measureUnderCallgrind() searches for.
    CALLGRIND_START_INSTRUMENTATION;
    const auto passage = renderPassage (synth);
    CALLGRIND_DUMP_STATS_AT ("render");
    const auto mixLevel = plainMix (*point, passage.voiceFrames);
    CALLGRIND_DUMP_STATS_AT ("mix");
    CALLGRIND_STOP_INSTRUMENTATION;

    // The parent process parses this line in voiceFramesFrom(), so the label must match there.
    std::printf ("voice-frames: %lld\n", passage.voiceFrames);
    std::printf ("passage peak: %.6f, mix peak: %.6f\n",
                 (double) passage.output.getMagnitude (0, passage.output.getNumSamples()), (double) mixLevel);

    if (dumpPath.isNotEmpty())
    {
        juce::FileOutputStream out { juce::File (dumpPath) };
        // A FileOutputStream opens an existing file at its end, so rewinding and truncating
        // replaces the old content. The file holds all of the left channel, then all of the right,
        // as raw floats without a header.
        out.setPosition (0);
        out.truncate();
        for (int ch = 0; ch < 2; ++ch)
            out.write (passage.output.getReadPointer (ch), sizeof (float) * (size_t) passage.output.getNumSamples());
    }
    return 0;
}

long long voiceFramesFrom (const juce::String& output)
{
    // Number parsing stops at the first non-digit, so the lines after it do no harm. A missing
    // label gives 0, which the caller rejects.
    return output.fromFirstOccurrenceOf ("voice-frames:", false, false).trim().getLargeIntValue();
}

struct Costs
{
    // Negative means not measured. A successful run sets both, so testing render is enough.
    double render = -1.0, mix = -1.0; // instructions per stereo voice-frame
};

Costs measureUnderCallgrind (const juce::File& folder, Mode mode = Mode::held)
{
    juce::File dumps;
    // The flags must match those main() compares. An empty one is not passed on, which main()
    // takes as Mode::held.
    const auto output = callgrind::runChild (folder, dumps,
                                             mode == Mode::streamed   ? "--streamed"
                                             : mode == Mode::filtered ? "--filtered"
                                                                      : "");
    if (output.isEmpty())
        return {};

    const auto voiceFrames = (double) voiceFramesFrom (output);
    // Read straight after the run, because the held, streamed and filtered runs of one folder
    // share its dumps folder.
    const auto render = callgrind::instructionsOf (dumps, "render");
    const auto mix = callgrind::instructionsOf (dumps, "mix");
    if (voiceFrames <= 0 || render <= 0 || mix <= 0)
    {
        std::fprintf (stderr, "no callgrind figures (voice-frames %.0f, render %.0f, mix %.0f)\n", voiceFrames, render,
                      mix);
        return {};
    }
    std::printf ("render: %.0f instructions, mix loop: %.0f instructions, over %.0f stereo voice-frames\n", render, mix,
                 voiceFrames);
    return { render / voiceFrames, mix / voiceFrames };
}

/** A copy of the set in `to` whose monolith holds 24-bit frames. */
bool writeFloatCopy (const juce::File& from, const juce::File& to)
{
    // The mapping is copied unchanged; it still fits because the new monolith keeps the name,
    // length and sample rate.
    const auto name = juce::String (kit::demoBaseName);
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::FileInputStream (from.getChildFile (name + ".flac")), true));
    if (reader == nullptr || ! to.createDirectory()
        || ! from.getChildFile (name + ".kmap").copyFileTo (to.getChildFile (name + ".kmap")))
        return false;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    juce::String error;
    // Widening is exact: a 16-bit step of 1/32768 becomes 256 steps at 24 bits, so both sets play
    // the same values and only the storage differs.
    return kit::writeAudioFile (to.getChildFile (name + ".flac"), audio, reader->sampleRate, 24, error);
}

int runUnderCallgrind (const juce::File& folder)
{
    // A sibling of the set's folder, so main()'s clean-up does not reach it; it is deleted below
    // before any return.
    const auto floats = folder.getSiblingFile (folder.getFileName() + "-float");
    const bool copied = writeFloatCopy (folder, floats);
    const auto held16 = measureUnderCallgrind (folder);
    const auto heldFloat = copied ? measureUnderCallgrind (floats) : Costs {};
    const auto streamed = measureUnderCallgrind (folder, Mode::streamed);
    const auto filtered = measureUnderCallgrind (folder, Mode::filtered);
    floats.deleteRecursively();
    // A failed copy or run shows up here as -1, before any of these values is used as a divisor.
    if (held16.render <= 0 || heldFloat.render <= 0 || streamed.render <= 0 || filtered.render <= 0)
        return 1;

    std::printf ("filtered: %.2f instr per stereo voice-frame, %.3fx the unfiltered passage\n", filtered.render,
                 filtered.render / held16.render);

    std::printf ("render cost: %.2f instr per stereo voice-frame at 16 bits, %.2f as floats, %.2f streamed at 16 bits; "
                 "mix loop %.2f\n",
                 held16.render, heldFloat.render, streamed.render, held16.mix);
    // Streaming is compared with the floats in memory, not with the 16-bit set. The targets are
    // only printed: exceeding them does not change the exit code.
    std::printf ("summary: 16-bit frames cost %.3fx the float frames' instructions (target <= 1), streamed %.3fx, "
                 "render %.2fx the bare mix loop (target <= 1.1)\n",
                 held16.render / heldFloat.render, streamed.render / heldFloat.render, held16.render / held16.mix);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // This test stops the recursion: the child measures the folder its parent wrote and neither
    // writes a set nor starts valgrind again. Started under valgrind without --child, the program
    // just fails.
    if (RUNNING_ON_VALGRIND)
        return argc > 2 && std::strcmp (argv[1], "--child") == 0
                   ? measure (juce::File (argv[2]), {},
                              argc <= 3                                  ? Mode::held
                              : std::strcmp (argv[3], "--streamed") == 0 ? Mode::streamed
                              : std::strcmp (argv[3], "--filtered") == 0 ? Mode::filtered
                                                                         : Mode::held)
                   : 1;

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quellin-render-bench", "");
    juce::String error;
    if (! folder.createDirectory() || ! kit::writeDemoSet (folder, 1, error))
    {
        std::fprintf (stderr, "could not write the demo set: %s\n", error.toRawUTF8());
        return 1;
    }

    int result = 0;
    if (argc > 1 && std::strcmp (argv[1], "--native") == 0)
        result = measure (folder,
                          argc > 3 && std::strcmp (argv[2], "--dump") == 0 ? juce::String (argv[3]) : juce::String());
    else
        result = runUnderCallgrind (folder);

    // The dumps lie inside this folder, so it may go only after the figures have been read.
    folder.deleteRecursively();
    return result;
}
