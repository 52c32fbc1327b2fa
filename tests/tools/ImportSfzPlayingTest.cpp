// SFZ pianos as sfizz plays them: envelopes by group, the undamped treble, release sounds that
// fade with the time held, the pedal's own sounds, key switches; judged on the rendered set.
#include "kit/import/ImportSet.h"
#include "kit/import/SfzParser.h"
#include "model/MultiPoint.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr double rate = 44100.0;

/** sfizz's decay and release fall e^-9 over their times. */
constexpr double sfizzFallDb = 78.17;

/** The level of one tone in a stretch of channel 0, in decibels of its RMS. */
double toneDb (const juce::AudioBuffer<float>& audio, double hz, double from, double to)
{
    // Correlating with both a cosine and a sine makes the result independent of the tone's phase,
    // while other pitches average out over many periods. The stretch must lie inside the buffer
    // and hold at least one sample, since its length is a divisor.
    double in = 0.0, quadrature = 0.0;
    const int start = (int) (from * rate), end = (int) (to * rate);
    for (int i = start; i < end; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        in += audio.getSample (0, i) * std::cos (phase);
        quadrature += audio.getSample (0, i) * std::sin (phase);
    }
    // A sine of amplitude A sums to A times half the samples, hence the factor 2. An amplitude of
    // 0.5 gives an RMS of 0.354, about -9 dB.
    const double amplitude = 2.0 * std::sqrt (in * in + quadrature * quadrature) / (end - start);
    return juce::Decibels::gainToDecibels (amplitude / std::sqrt (2.0), -200.0);
}

// Imports an SFZ text written over a folder of tones and hands back the result for playing. The
// tones share one amplitude, so a level difference between two of them comes from the opcodes.
class ImportSfzPlaying : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Steady tones, each its own pitch, so that levels and fades are the envelope's.
        const std::pair<const char*, double> tones[] = { { "low", 262.0 }, { "high", 1568.0 }, { "rel", 330.0 },
                                                         { "pd1", 196.0 }, { "pd2", 220.0 },   { "pu", 880.0 },
                                                         { "alt", 392.0 } };
        for (const auto& [name, hz] : tones)
        {
            juce::String error;
            // Four seconds outlast the longest hold below, 3 s, and the 0.5 s to the end of its
            // measuring window.
            ASSERT_TRUE (kit::writeAudioFile (folder / (juce::String (name) + ".wav"),
                                              fixtures::sineWave (hz, 4.0, rate, 0.5f), rate, 24, error))
                << error;
        }
    }

    kit::import::ImportResult import (const juce::String& sfz)
    {
        (folder / "piano.sfz").replaceWithText (sfz);
        kit::import::ImportResult result;
        juce::String error;
        kit::import::ImportOptions options;
        options.force = true;
        // These checks are not fatal, because GoogleTest's ASSERT macros can't be used in a method
        // that returns a value. After a failure the result is still handed back.
        EXPECT_TRUE (kit::import::importSet (folder / "piano.sfz", folder / "out", options, result, error)) << error;
        EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
        return result;
    }

    // Under SFZ's default velocity tracking, velocity 127 takes nothing off the level.
    static juce::MidiMessage on (int key, int velocity = 127)
    {
        return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity);
    }
    static juce::MidiMessage off (int key) { return juce::MidiMessage::noteOff (1, key); }
    static juce::MidiMessage pedal (int value) { return juce::MidiMessage::controllerEvent (1, 64, value); }

    // Declared first, so JUCE is up before the other members are built and shuts down after they
    // are gone.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
};

// Key 60 takes the decay and the global release, key 96 the long release without a decay, and key
// 104 the sustain of 100 that overrides the master's 25. The release changes between keys 88 and
// 89, where the dampers are expected to end.
TEST_F (ImportSfzPlaying, EnvelopesFollowTheirGroupsAndTheUndampedTrebleSaysWhereTheDampersEnd)
{
    // The free grand's way: damped keys release in 1 s, the top keys (no dampers) in 5.
    const auto result = import ("<global> ampeg_attack=0.01 ampeg_release=1\n"
                                "<master> ampeg_sustain=25\n"
                                "<group> lokey=21 hikey=88 ampeg_decay=2\n"
                                "<region> sample=low.wav pitch_keycenter=60\n"
                                "<group> lokey=89 hikey=108 ampeg_release=5\n"
                                "<region> sample=high.wav hikey=99 pitch_keycenter=96\n"
                                "<region> sample=high.wav lokey=100 pitch_keycenter=96 ampeg_sustain=100\n");
    const auto mapping = juce::parseXML (result.mappingFile);
    ASSERT_NE (mapping, nullptr);
    EXPECT_EQ (mapping->getIntAttribute ("highestDamperKey", -1), 88);

    probe::Player player (result.mappingFile);
    const auto low = probe::perform (player, { { 0.0, on (60) }, { 1.5, off (60) } }, 2.0);
    // Windows of equal length are shifted alike by the averaging, so on an exponential fall their
    // difference is the slope itself: 39.1 dB a second gives 3.9 dB between 0.15 and 0.25.
    const auto level = [&] (const juce::AudioBuffer<float>& a, double from)
    { return probe::levelDb (a, rate, from, from + 0.05); };

    // Decay: sfizz's 78 dB over 2 s, down to the master's sustain (12 dB below full), where the note stays.
    EXPECT_NEAR (level (low, 0.15) - level (low, 0.25), sfizzFallDb / 2.0 * 0.1, 0.5);
    // A sustain of 25 percent is 20 log10 (0.25) = -12.04 dB, reached about 0.31 s into the decay.
    // The windows before this end at 0.30 s, still on the slope; these lie well past it.
    EXPECT_NEAR (level (low, 0.8) - level (low, 1.2), 0.0, 0.2);
    // Release: the global's second, falling 78 dB.
    EXPECT_NEAR (level (low, 1.55) - level (low, 1.65), sfizzFallDb * 0.1, 0.8);

    const auto high = probe::perform (player, { { 0.0, on (96) }, { 1.0, off (96) } }, 1.6);
    // Key 104 plays the same recording eight semitones up, which changes its pitch but not its
    // amplitude, so it can be the full-level reference for key 96.
    const auto full = probe::perform (player, { { 0.0, on (104) }, { 1.0, off (104) } }, 1.2);
    // No decay: the note plays at its sustain level, 12 dB below the region that sustains at full.
    EXPECT_NEAR (level (full, 0.5) - level (high, 0.5), 12.04 - 0.0, 0.3);
    // Without dampers the key rings on when it is let go through the long release the source gave
    // those keys, as sfizz plays it: 78 dB over 5 s.
    EXPECT_NEAR (level (high, 1.1) - level (high, 1.3), sfizzFallDb / 5.0 * 0.2, 0.3);
}

TEST_F (ImportSfzPlaying, ReleaseSoundsAreSofterByRtDecayForEverySecondTheKeyWasHeld)
{
    // The note's own release of 0.05 s has it gone well before the release sound is measured, 0.3
    // s after the key goes up.
    const auto result = import ("<region> sample=low.wav pitch_keycenter=60 ampeg_release=0.05\n"
                                "<group> trigger=release volume=-6 rt_decay=6\n"
                                "<region> sample=rel.wav pitch_keycenter=60\n");
    // Gives the levels of the held note and of the release sound. The first window ends at 0.5 s,
    // so the key must be held at least that long. Each hold gets its own player, so nothing rings
    // over from the one before.
    const auto releaseAfter = [&] (double held)
    {
        probe::Player player (result.mappingFile);
        const auto out = probe::perform (player, { { 0.0, on (60) }, { held, off (60) } }, held + 0.6);
        return std::pair { probe::levelDb (out, rate, 0.3, 0.5), probe::levelDb (out, rate, held + 0.3, held + 0.5) };
    };

    const auto [note, afterOne] = releaseAfter (1.0);
    const auto [unused, afterThree] = releaseAfter (3.0);
    // The expected level is -6 dB of volume less 6 dB a second: -12 dB after one second, -24 dB
    // after three.
    EXPECT_NEAR (afterOne - note, -6.0 - 6.0, 0.5) << "its volume and one second's decay";
    EXPECT_NEAR (afterThree - afterOne, -12.0, 0.5) << "two more seconds";
}

TEST_F (ImportSfzPlaying, SoundsThePedalStartsLandInThePedalLayers)
{
    // Key -1 takes these regions off the keyboard: they start when controller 64 enters 126 to 127
    // or 0 to 1. The lorand and hirand halves make pd1 and pd2 alternatives, one for each press.
    // The last group starts afresh, so its -20 dB replaces the -10 and isn't added to it.
    const auto result = import ("<region> sample=low.wav lokey=0 hikey=127 pitch_keycenter=60\n"
                                "<group> lokey=-1 hikey=-1 on_locc64=126 on_hicc64=127 volume=-10\n"
                                "<region> sample=pd1.wav lorand=0 hirand=0.5\n"
                                "<region> sample=pd2.wav lorand=0.5 hirand=1\n"
                                "<group> key=-1 on_locc64=0 on_hicc64=1 volume=-20\n"
                                "<region> sample=pu.wav\n");
    probe::Player player (result.mappingFile);

    std::map<juce::String, std::pair<SoundLayer::LayerTrigger, int>> layers;
    for (auto* layer : player.processor.synth.layers)
        layers[layer->getName()] = { layer->trigger.get(), layer->points.size() };
    // Checked before the lookups below, since operator[] on a map adds an entry for a name it
    // lacks.
    ASSERT_EQ (layers.size(), 3u);
    // The two random alternatives count as one point, because they sit together inside a
    // MultiPoint.
    EXPECT_EQ (layers["pedal down"], std::pair (SoundLayer::sustainOn, 1));
    EXPECT_EQ (layers["pedal up"], std::pair (SoundLayer::sustainOff, 1));
    for (auto* layer : player.processor.synth.layers)
        if (layer->getName() == "pedal down")
        {
            auto* choice = dynamic_cast<MultiPoint*> (layer->points[0].get());
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->multiType.get(), MultiPoint::random);
            EXPECT_EQ (choice->points.size(), 2);
        }

    // At the level the source gives them against a note of the same level, each on a fresh instrument.
    const auto render = [&] (const std::vector<std::pair<double, juce::MidiMessage>>& events, double seconds)
    {
        probe::Player fresh (result.mappingFile);
        return probe::perform (fresh, events, seconds);
    };
    const auto note = render ({ { 0.0, on (60) } }, 0.5);
    const auto pedalled = render ({ { 0.2, pedal (127) } }, 1.2);
    // The pedal must go down before it can come up, and that starts a pedal-down sound too. It is
    // 10 dB louder than the pedal-up one and would hide it in the whole level, so the check below
    // measures at 880 Hz.
    const auto pedalUp = render ({ { 0.0, pedal (127) }, { 0.01, pedal (0) } }, 0.8);
    const double noteDb = probe::levelDb (note, rate, 0.1, 0.4);
    EXPECT_LT (probe::levelDb (pedalled, rate, 0.0, 0.15), -100.0) << "nothing before the pedal moves";
    // Chance decides between 196 and 220 Hz, so the whole level is measured here and not one
    // pitch.
    EXPECT_NEAR (probe::levelDb (pedalled, rate, 0.4, 1.1) - noteDb, -10.0, 0.5);
    // The pedal-down sound plays on, as in sfizz: the pedal-up one is told by its pitch.
    EXPECT_NEAR (toneDb (pedalUp, 880.0, 0.3, 0.7) - toneDb (note, 262.0, 0.1, 0.4), -20.0, 0.5);
}

// A hicc64 of 63 limits a region to pedal values 0 to 63, a locc64 of 64 to the values from 64 up,
// so the two note regions on key 60 exclude each other.
TEST_F (ImportSfzPlaying, RegionsForThePedalUpOrDownGoWhereTheInstrumentCanPlayThem)
{
    // The pedal's resonance as a second set of notes for the pedal down, and a release noise for
    // the pedal up only: the first has no counterpart, the second is "Note Off (No Sustain)".
    const auto result = import ("<region> sample=low.wav pitch_keycenter=60 hicc64=63\n"
                                "<region> sample=alt.wav pitch_keycenter=60 locc64=64\n"
                                "<region> sample=rel.wav pitch_keycenter=60 trigger=release hicc64=63\n");
    ASSERT_EQ (result.warnings.size(), 1);
    EXPECT_TRUE (result.warnings[0].contains ("regions that play only with the pedal down (locc64; left out)")
                 && result.warnings[0].contains ("regions that play only with the pedal up (hicc64; they play with it "
                                                 "down too)"))
        << result.warnings[0];

    probe::Player player (result.mappingFile);
    std::map<juce::String, SoundLayer::LayerTrigger> layers;
    for (auto* layer : player.processor.synth.layers)
        layers[layer->getName()] = layer->trigger.get();
    // Comparing the whole map also shows that the pedal-down notes left no layer behind.
    EXPECT_EQ (layers, (std::map<juce::String, SoundLayer::LayerTrigger> {
                           { "notes", SoundLayer::noteOn }, { "release, pedal up", SoundLayer::noteOffNoSustain } }));
    const auto out = probe::perform (player, { { 0.0, on (60) } }, 0.3);
    // If alt.wav sounded as well, at its equal amplitude, the whole level would lie 3 dB above the
    // 262 Hz tone, ten times the tolerance.
    EXPECT_NEAR (toneDb (out, 262.0, 0.1, 0.3), probe::levelDb (out, rate, 0.1, 0.3), 0.3)
        << "the pedal-up notes alone";
}

// The three groups cover the same keys, so on key 60 only the pitch tells which one was imported.
TEST_F (ImportSfzPlaying, AKeySwitchedLibraryPlaysItsDefaultArticulation)
{
    const auto result = import ("<global> sw_lokey=24 sw_hikey=26 sw_default=25\n"
                                "<group> sw_last=24\n<region> sample=alt.wav lokey=36 hikey=96 pitch_keycenter=60\n"
                                "<group> sw_last=25\n<region> sample=low.wav lokey=36 hikey=96 pitch_keycenter=60\n"
                                "<group> sw_last=26\n<region> sample=high.wav lokey=36 hikey=96 pitch_keycenter=60\n");
    ASSERT_EQ (result.warnings.size(), 1);
    EXPECT_TRUE (result.warnings[0].contains ("the articulation of key 25 is imported, those of keys 24 26 are not"))
        << result.warnings[0];
    probe::Player player (result.mappingFile);
    const auto out = probe::perform (player, { { 0.0, on (60) } }, 0.3);
    // The default articulation's tone alone: 262 Hz, so about 168 samples a period at 44.1 kHz.
    int crossings = 0;
    // A sine crosses zero twice a period, so 0.1 s of 262 Hz gives about 52 crossings; 392 Hz
    // would give about 78 and 1568 Hz about 314.
    for (int i = (int) (0.1 * rate); i < (int) (0.2 * rate); ++i)
        crossings += (out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f);
    EXPECT_NEAR (crossings, 2 * 26.2, 2.0);
}

// Key ranges and pitch centres move together: 0 to 47 becomes 12 to 59 with its centre on 59, and
// 48 to 115 becomes 60 to 127 with its centre on 60.
TEST_F (ImportSfzPlaying, TheControlHeadersNoteOffsetMovesTheKeysUp)
{
    // As sfizz reads it: the region written from key 48 plays from key 60, at its recording's pitch there.
    const auto result = import ("<control> note_offset=12\n"
                                "<region> sample=alt.wav lokey=0 hikey=47 pitch_keycenter=47\n"
                                "<region> sample=low.wav lokey=48 hikey=115 pitch_keycenter=48\n");
    const auto play = [&] (int key)
    {
        probe::Player player (result.mappingFile);
        return probe::perform (player, { { 0.0, on (key) } }, 0.4);
    };
    const auto below = play (59), moved = play (60);
    EXPECT_NEAR (toneDb (below, 392.0, 0.1, 0.3), probe::levelDb (below, rate, 0.1, 0.3), 0.3);
    // With the centre left on 48, key 60 would sound an octave up, at 524 Hz, and the 262 Hz tone
    // would be missing.
    EXPECT_NEAR (toneDb (moved, 262.0, 0.1, 0.3), probe::levelDb (moved, rate, 0.1, 0.3), 0.3);
}

/** SFZ text in memory: the top file and the files it includes, by name. */
class TextSources : public kit::import::sfz::Sources
{
public:
    explicit TextSources (std::map<juce::String, std::string> texts) : files (std::move (texts)) {}

    bool read (const juce::String& name, size_t, std::string& text, bool& quotable, juce::String& error) override
    {
        // Noted before the lookup, so a request for an absent file shows up too; the include test
        // relies on this.
        asked.add (name);
        const auto it = files.find (name);
        if (it == files.end())
        {
            error = "no such file";
            return false;
        }
        text = it->second;
        quotable = true;
        return true;
    }

    std::map<juce::String, std::string> files;
    juce::StringArray asked;
};

TEST (SfzInheritance, RegionsTakeTheirGlobalMasterAndGroupAndEachHeaderEndsThoseBelowIt)
{
    TextSources sources (std::map<juce::String, std::string> {
        { "piano.sfz", "<control> default_path=a/\n"
                       "<global> volume=-3 ampeg_release=1\n"
                       "<master> ampeg_attack=0.1\n"
                       "<group> ampeg_release=5 lokey=89\n"
                       "<region> sample=r1.wav\n"
                       "<group> hikey=88\n"
                       "<region> sample=r2.wav ampeg_attack=0.2\n"
                       "#include \"sub/more.sfzh\"\n" },
        { "sub/more.sfzh", "<control> default_path=b/\n<master> amp_veltrack=50\n"
                           "<region> sample=r3.wav\n<global>\n<region> sample=r4.wav\n" } });
    kit::import::sfz::File parsed;
    juce::String error;
    ASSERT_TRUE (kit::import::sfz::parse ("piano.sfz", sources, parsed, error)) << error;
    ASSERT_EQ (parsed.regions.size(), 4u);

    using Opcodes = kit::import::sfz::Opcodes;
    // r1 takes the group's release of 5 over the global's 1. r2 is in a new group, so lokey=89 and
    // that 5 are gone, and its own attack beats the master's. r3 follows a new master, which also
    // ends the group, so attack and hikey go. The empty global before r4 leaves it only its
    // sample.
    const Opcodes expected[] = {
        { { "volume", "-3" },
          { "ampeg_release", "5" },
          { "ampeg_attack", "0.1" },
          { "lokey", "89" },
          { "sample", "r1.wav" } },
        { { "volume", "-3" },
          { "ampeg_release", "1" },
          { "ampeg_attack", "0.2" },
          { "hikey", "88" },
          { "sample", "r2.wav" } },
        { { "volume", "-3" }, { "ampeg_release", "1" }, { "amp_veltrack", "50" }, { "sample", "r3.wav" } },
        { { "sample", "r4.wav" } },
    };
    // The included file's control header replaces a/ with b/ and isn't joined to it. The empty
    // global clears opcodes but not this path.
    const char* const paths[] = { "a/", "a/", "b/", "b/" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (parsed.regions[i].opcodes, expected[i]) << "region " << i + 1;
        EXPECT_EQ (parsed.regions[i].defaultPath, paths[i]) << "region " << i + 1;
    }
}

TEST (SfzInclude, NamesStayInsideTheLibrarysFolder)
{
    // An empty result means the name is refused. Dots are resolved before judging, so
    // sub/../d.sfzh stays inside while sub/../../f.sfzh climbs out.
    const std::pair<const char*, const char*> names[] = {
        { "a.sfzh", "a.sfzh" },
        { "sub/./b.sfzh", "sub/b.sfzh" },
        { "sub\\c.sfzh", "sub/c.sfzh" },
        { "sub/../d.sfzh", "d.sfzh" },
        { "../e.sfzh", "" },
        { "sub/../../f.sfzh", "" },
        { "/etc/passwd", "" },
        { "C:\\x.sfzh", "" },
        { "sub/../c:x.sfzh", "" }, // a drive once the dots are gone
        { "", "" },
    };
    for (const auto& [written, inside] : names)
        EXPECT_EQ (kit::import::sfz::pathInside (written), juce::String (inside)) << written;

    // The first .. cancels x and the second steps above the library, so the name is refused
    // although it starts inside.
    TextSources sources (std::map<juce::String, std::string> {
        { "piano.sfz", "<region> sample=a.wav\n#include \"x/../../secret.txt\"\n" } });
    kit::import::sfz::File parsed;
    juce::String error;
    EXPECT_FALSE (kit::import::sfz::parse ("piano.sfz", sources, parsed, error));
    EXPECT_EQ (error, "piano.sfz line 2: #include \"x/../../secret.txt\" leads outside the library's folder");
    EXPECT_EQ (sources.asked, juce::StringArray ("piano.sfz")) << "nothing outside is even asked for";
}
} // namespace
