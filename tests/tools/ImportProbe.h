#pragma once

#include "kit/import/ImportSet.h"
#include "plugin/Sampler1AudioProcessor.h"

#include <vector>

/** Looks at an imported set through the real processor: which recording each key and velocity
    plays, and how loud. */
namespace probe
{
/** Half a second of mono 44.1 kHz sine that the tests can tell apart from the others: its own
    pitch and phase for each index. */
juce::AudioBuffer<float> recording (int index, float amplitude);

/** The first frames of each source recording (channel 0), which tell the recordings apart. */
using Signatures = std::vector<std::vector<float>>;

/** The recordings of the small piano the SFZ and Decent Sampler fixtures map: "a" to "d", three
    round robins and a release, each recording (i, its amplitude). */
namespace smallPiano
{
constexpr int count = 8;
inline const char* const names[count] = { "a", "b", "c", "d", "rr1", "rr2", "rr3", "rel" };
inline constexpr float amplitudes[count] = { 0.5f, 0.3f, 0.6f, 0.4f, 0.2f, 0.25f, 0.3f, 0.1f };

/** Writes them into the folder as 24-bit 44.1 kHz WAVs named "NAME.wav". */
bool write (const juce::File& folder, juce::String& error);

/** Their signatures; recording `skipping` (when one) as read from `skippedFrames` on. */
Signatures signatures (int skipping = -1, int skippedFrames = 0);

/** The recordings the small piano plays at a key and velocity: softly a up to `highestOfA`, b
    from there to 72; loudly c to 60 and d to 72; the three round robins from 73 to 80. */
std::vector<int> assigned (int key, int vel, int highestOfA);
} // namespace smallPiano

/** What the import's list shows of a source, its lines joined by "|"; the error when it does not
    read. */
juce::String listingOf (const juce::File& source);

/** Imports a source with no options into `out`, expecting it to import with no problem. */
kit::import::ImportResult importCleanly (const juce::File& source, const juce::File& out);

/** The signatures of 16-bit recordings (the DLS and GigaSampler fixtures' waves). */
Signatures signaturesOf (const std::vector<std::vector<int16_t>>& waves);

/** [key][velocity]: the recordings (signature indices, sorted) the layer's search plays; a round
    robin or a layered point lists all of its recordings. */
using PlayedMap = std::vector<std::vector<std::vector<int>>>;

/** A processor playing the set, loaded and ready. */
struct Player
{
    explicit Player (const juce::File& mappingFile, double rate = 44100.0);
    Sampler1AudioProcessor processor;
    double rate;
};

PlayedMap playedMap (Player& player, const juce::String& layerName, const Signatures& signatures);

/** The signature indices a round robin found at the key and velocity plays, turn by turn from its
    first; empty when the layer has no round robin there. */
std::vector<int> roundRobinOrder (Player& player, const juce::String& layerName, int note, float velocity,
                                  const Signatures& signatures);

/** Renders a note held for `seconds`, then lets it ring out; returns the held part. */
juce::AudioBuffer<float> playNote (Player& player, int note, int velocity, double seconds);

/** Renders `seconds` of the MIDI messages, each at its time in seconds (in order). */
juce::AudioBuffer<float> perform (Player& player, const std::vector<std::pair<double, juce::MidiMessage>>& events,
                                  double seconds);

/** RMS over both channels of a stretch (seconds) of a rendering, in decibels. */
double levelDb (const juce::AudioBuffer<float>& audio, double rate, double from, double to);

/** RMS of channel 0 between 0.1 s and 0.3 s of a held note, in decibels. */
double heldLevelDb (Player& player, int note, int velocity);

/** The RMS level, in decibels, of a sine of the peak amplitude played at the gain. */
double sineLevelDb (double amplitude, double gain);

/** A note to hold and the level (dB, as heldLevelDb measures it) it should play at. */
struct ExpectedLevel
{
    int note, velocity;
    double db;
};

/** How far the held levels stray from what each note should play at, whatever the set's overall
    gain: the highest less the lowest difference, in decibels. */
double heldLevelSpread (Player& player, const std::vector<ExpectedLevel>& notes);

/** Sets a processor parameter by its real value. */
void setParameter (Player& player, const char* id, float value);
} // namespace probe
