/*
 * Makes sine recordings that can be told apart, imports sources and reports what the resulting set
 * plays. A signature is at most the first 64 frames of a recording; the searching functions
 * compare a loaded point's frames with the signatures and answer with indices, so the order of the
 * signatures numbers the results. The rendering functions drive one Player's processor in blocks
 * of up to 512 frames, and the level functions reduce renderings to decibels. A Player keeps its
 * processor's state from one call to the next.
 */
#include "ImportProbe.h"

#include "kit/SampleSetWriter.h"
#include "model/MultiPoint.h"
#include "model/SamplerSoundPoint.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace probe
{
// Index 2 gives 126 Hz starting at 0.8 radians. The phase is needed because 64 frames cover only
// about a seventh of a 100 Hz cycle, too little to tell close pitches apart.
juce::AudioBuffer<float> recording (int index, float amplitude)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> out (1, (int) rate / 2);
    for (int i = 0; i < out.getNumSamples(); ++i)
        out.setSample (
            0, i,
            amplitude
                * (float) std::sin (0.4 * index
                                    + juce::MathConstants<double>::twoPi * 100.0 * (1.0 + index * 0.13) * i / rate));
    return out;
}

namespace smallPiano
{
bool write (const juce::File& folder, juce::String& error)
{
    for (int i = 0; i < count; ++i)
        if (! kit::writeAudioFile (folder.getChildFile (juce::String (names[i]) + ".wav"), recording (i, amplitudes[i]),
                                   44100.0, 24, error))
            return false;
    return true;
}

Signatures signatures (int skipping, int skippedFrames)
{
    Signatures out;
    for (int i = 0; i < count; ++i)
    {
        const auto audio = recording (i, amplitudes[i]);
        // The default skipping of -1 equals no index and shifts nothing. Otherwise skippedFrames
        // plus 64 has to stay within the recording's 22050 frames.
        const auto* from = audio.getReadPointer (0) + (i == skipping ? skippedFrames : 0);
        out.emplace_back (from, from + 64);
    }
    return out;
}

std::vector<int> assigned (int key, int vel, int highestOfA)
{
    // Soft velocities are settled first, so the loud ranges below need no velocity test. With
    // highestOfA 60, key 60 gives a at velocity 64 and c at 65, while key 61 gives b and d.
    if (key >= 48 && key <= highestOfA && vel <= 64)
        return { 0 };
    if (key > highestOfA && key <= 72 && vel <= 64)
        return { 1 };
    if (key >= 48 && key <= 60)
        return { 2 };
    if (key >= 61 && key <= 72)
        return { 3 };
    if (key >= 73 && key <= 80)
        return { 4, 5, 6 };
    return {};
}
} // namespace smallPiano

juce::String listingOf (const juce::File& source)
{
    juce::StringArray lines;
    juce::String error;
    return kit::import::listSource (source, lines, error) ? lines.joinIntoString ("|") : error;
}

kit::import::ImportResult importCleanly (const juce::File& source, const juce::File& out)
{
    kit::import::ImportResult result;
    juce::String error;
    // A gtest ASSERT cannot be used in a function that returns a value, so after a failure the
    // caller still gets the result as it stands.
    EXPECT_TRUE (kit::import::importSet (source, out, {}, result, error)) << error;
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    return result;
}

Signatures signaturesOf (const std::vector<std::vector<int16_t>>& waves)
{
    Signatures signatures;
    for (const auto& wave : waves)
    {
        signatures.emplace_back();
        // A shorter wave gets a signature of its own length, but it needs at least one frame,
        // because identify finds no difference in an empty signature. A value of 16384 becomes
        // 0.5.
        for (size_t f = 0; f < 64 && f < wave.size(); ++f)
            signatures.back().push_back (wave[f] / 32768.0f);
    }
    return signatures;
}

Player::Player (const juce::File& mappingFile, double r) : rate (r)
{
    processor.setPlayConfigDetails (0, 2, rate, 512);
    processor.prepareToPlay (rate, 512);
    processor.loadSampleSet (readMappingFile (mappingFile, mappingFile.getParentDirectory()));
    // The wait comes last because identify can only name points whose samples are in memory.
    processor.synth.waitForLoader (-1);
}

namespace
{
int identify (SamplerSoundPoint& point, const Signatures& signatures)
{
    const auto data = point.sample;
    if (data == nullptr || data->frames.getNumSamples() == 0)
        return -1;

    for (size_t i = 0; i < signatures.size(); ++i)
    {
        const auto& sig = signatures[i];
        if ((int) sig.size() > data->frames.getNumSamples())
            continue;
        bool same = true;
        // Compares from the point's start, so a set that skips frames matches signatures made with
        // the same skippedFrames. The tolerance of 0.002 is about 65 steps of 16-bit audio.
        for (size_t f = 0; f < sig.size() && same; ++f)
            same = std::abs (data->frames.getSample (0, point.startSample.get() + (int) f) - sig[f]) < 2.0e-3f;
        if (same)
            return (int) i;
    }
    return -1;
}

// Descends into nested points, so one cell can hold several indices. A sampler point that matches
// no signature adds -1, whereas a point of another kind adds nothing.
void collect (SoundPoint* point, const Signatures& signatures, std::vector<int>& out)
{
    if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point))
        out.push_back (identify (*sampler, signatures));
    else if (auto* multi = dynamic_cast<MultiPoint*> (point))
        for (auto* child : multi->points)
            collect (child, signatures, out);
}
} // namespace

PlayedMap playedMap (Player& player, const juce::String& layerName, const Signatures& signatures)
{
    PlayedMap map (128, std::vector<std::vector<int>> (128));
    for (auto* layer : player.processor.synth.layers)
    {
        if (layer->getName() != layerName)
            continue;
        // Velocity 0 is left out because a MIDI note-on with it means note-off. Layers sharing the
        // name add to the same cells.
        for (int key = 0; key < 128; ++key)
            for (int vel = 1; vel < 128; ++vel)
            {
                auto& cell = map[(size_t) key][(size_t) vel];
                if (auto point = layer->findPoint (1, key, (float) vel / 127.0f))
                    collect (point.get(), signatures, cell);
                std::sort (cell.begin(), cell.end());
            }
    }
    return map;
}

juce::AudioBuffer<float> playNote (Player& player, int note, int velocity, double seconds)
{
    const int block = 512;
    const int held = (int) (seconds * player.rate);
    juce::AudioBuffer<float> out (2, held);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    auto run = [&] (int frames, juce::AudioBuffer<float>* into)
    {
        for (int done = 0; done < frames; done += block)
        {
            const int n = juce::jmin (block, frames - done);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            player.processor.processBlock (buffer, midi);
            // Without this the note-on would be sent again with each block.
            midi.clear();
            if (into != nullptr)
                for (int ch = 0; ch < 2; ++ch)
                    into->copyFrom (ch, done, buffer, ch, 0, n);
        }
    };

    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
    run (held, &out);
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    // Rendered and dropped, so that this note's tail does not run into the next call on the same
    // player.
    run ((int) (2.0 * player.rate), nullptr); // release sounds too, repitched down and longer

    return out;
}

std::vector<int> roundRobinOrder (Player& player, const juce::String& layerName, int note, float velocity,
                                  const Signatures& signatures)
{
    std::vector<int> order;
    for (auto* layer : player.processor.synth.layers)
        if (layer->getName() == layerName)
            if (auto* multi = dynamic_cast<MultiPoint*> (layer->findPoint (1, note, velocity).get());
                multi != nullptr && multi->multiType.get() == MultiPoint::roundRobin)
            {
                // The first turn plays the point after the one the counter stands on.
                const auto n = multi->points.size();
                // With three points the order is 1, 2, 0, which holds for a counter standing on 0.
                // A single frame decides the match, so signatures need at least 11 frames and must
                // differ there by more than the tolerance.
                for (int turn = 1; turn <= n; ++turn)
                    if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (multi->points[turn % n].get()))
                        for (size_t s = 0; s < signatures.size(); ++s)
                            if (std::abs (sampler->sample->frames.getSample (0, 10) - signatures[s][10]) < 2e-3f)
                                order.push_back ((int) s);
            }
    return order;
}

juce::AudioBuffer<float> perform (Player& player, const std::vector<std::pair<double, juce::MidiMessage>>& events,
                                  double seconds)
{
    const int block = 512, total = (int) (seconds * player.rate);
    juce::AudioBuffer<float> out (2, total), buffer (2, block);
    size_t next = 0;
    for (int done = 0; done < total; done += block)
    {
        const int n = juce::jmin (block, total - done);
        juce::MidiBuffer midi;
        // The index carries over between blocks, so each event is sent once. At 44.1 kHz an event
        // at 0.02 s is frame 882 and lands at offset 370 of the second block; one whose time has
        // passed goes to offset 0.
        for (; next < events.size() && (int) (events[next].first * player.rate) < done + n; ++next)
            midi.addEvent (events[next].second, juce::jmax (0, (int) (events[next].first * player.rate) - done));
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        player.processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, buffer, ch, 0, n);
    }
    return out;
}

double levelDb (const juce::AudioBuffer<float>& audio, double rate, double from, double to)
{
    const int start = (int) (from * rate), length = juce::jmax (1, (int) ((to - from) * rate));
    const double left = audio.getRMSLevel (0, start, length), right = audio.getRMSLevel (1, start, length);
    // Averages the power of the channels, not their decibels: 0.5 on the left with silence on the
    // right gives 0.354, or -9 dB.
    return juce::Decibels::gainToDecibels (std::sqrt ((left * left + right * right) / 2.0), -200.0);
}

double heldLevelDb (Player& player, int note, int velocity)
{
    const auto audio = playNote (player, note, velocity, 0.3);
    const int from = (int) (0.1 * player.rate);
    return juce::Decibels::gainToDecibels ((double) audio.getRMSLevel (0, from, audio.getNumSamples() - from), -200.0);
}

double sineLevelDb (double amplitude, double gain)
{
    // A sine's RMS is its peak over the square root of 2, so 0.5 at gain 1 gives -9.03 dB.
    return juce::Decibels::gainToDecibels (amplitude / std::sqrt (2.0) * gain);
}

double heldLevelSpread (Player& player, const std::vector<ExpectedLevel>& notes)
{
    // Starting limits that the first difference replaces. Differences of -3.2, -3.0 and -2.5 give
    // 0.7. The list must hold a note, since an empty one gives -2000 and would pass a less-than
    // check.
    double low = 1000.0, high = -1000.0;
    for (const auto& n : notes)
    {
        const double difference = heldLevelDb (player, n.note, n.velocity) - n.db;
        low = juce::jmin (low, difference);
        high = juce::jmax (high, difference);
    }
    return high - low;
}

void setParameter (Player& player, const char* id, float value)
{
    auto* parameter = player.processor.parameters.getParameter (id);
    // The setter takes 0 to 1, so the real value first goes through the parameter's own range. The
    // id must name an existing parameter.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace probe
