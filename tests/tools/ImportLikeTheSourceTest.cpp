#include "kit/import/ImportSet.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/DlsWriter.h"
#include "support/SampleFixtures.h"
#include "support/Sf2Writer.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

#include <DLS.h>
#include <functional>
#include <gig.h>

/** What an imported SoundFont sounds like next to its source: both channels of a stereo pair,
    levels by the format's conventions, loops and envelopes that follow the played pitch, and a
    check that judges reach by the source's own key ranges. */
namespace
{
constexpr int rate = 44100;

// The phase, in radians, lets two tones start at different values, which the stereo test uses to
// keep its channels apart.
std::vector<float> sine (double hz, float amplitude, int frames, double phase = 0.0)
{
    std::vector<float> out ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (phase + juce::MathConstants<double>::twoPi * hz * i / rate);
    return out;
}

// Sets name, frames and root only; loop points, type and link keep their defaults until a test
// changes them.
sf2test::Sample sampleOf (const char* name, std::vector<float> frames, int root)
{
    sf2test::Sample s;
    s.name = name;
    s.frames = std::move (frames);
    s.root = root;
    return s;
}

// The floor is -300 dB in place of JUCE's default of -100 dB, so a deep decay is not cut short in
// the comparison.
double db (double gain)
{
    return juce::Decibels::gainToDecibels (gain, -300.0);
}

class ImportLikeTheSource : public ::testing::Test
{
protected:
    // The preset's name becomes both the file name and the output folder, so presets imported
    // within one test need different names. The checks are EXPECT because ASSERT cannot be used in
    // a function that returns a value; after a failure the result still goes back to the caller.
    kit::import::ImportResult import (const std::vector<sf2test::Sample>& samples, const sf2test::Preset& preset)
    {
        const auto file = folder / (preset.name + ".sf2");
        EXPECT_TRUE (sf2test::write (file, samples, { preset }));
        kit::import::ImportResult result;
        juce::String error;
        EXPECT_TRUE (kit::import::importSet (file, folder / preset.name, {}, result, error)) << error;
        return result;
    }

    /** Imports what `write` makes of the tone in a folder of its own, `name`. */
    kit::import::ImportResult
    importWritten (const char* name,
                   const std::function<juce::File (const juce::File&, const std::vector<float>&)>& write,
                   const std::vector<float>& tone)
    {
        const auto sourceFolder = folder / name;
        EXPECT_TRUE (sourceFolder.createDirectory());
        kit::import::ImportResult result;
        juce::String error;
        EXPECT_TRUE (
            kit::import::importSet (write (sourceFolder, tone), sourceFolder.getChildFile ("set"), {}, result, error))
            << name << ": " << error;
        return result;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
};

TEST_F (ImportLikeTheSource, AStereoPairArrivesAsOneStereoRecordingWithBothChannels)
{
    auto left = sampleOf ("L", sine (220.0, 0.5, rate / 2), 60);
    auto right = sampleOf ("R", sine (331.0, 0.3, rate / 2, 1.0), 60);
    // SoundFont sample types: 4 is the left and 2 the right half of a pair. Each link holds the
    // index of the partner, in the order the samples are passed to import.
    left.type = 4, left.link = 1;
    right.type = 2, right.link = 0;
    sf2test::Preset preset;
    preset.name = "Pair";
    // Zone columns are sample index, lowest and highest key, lowest and highest velocity, and
    // attenuation in centibels. Generator 17, set below, is the pan in tenths of a percent.
    preset.zones = { { 0, 0, 127, 0, 127, 0 }, { 1, 0, 127, 0, 127, 0 } };
    preset.zones[0].generators = { { 17, -500 } }; // panned hard left and right, as pairs are
    preset.zones[1].generators = { { 17, 500 } };

    const auto result = import ({ left, right }, preset);
    probe::Player player (result.mappingFile);
    auto point = player.processor.synth.layers[0]->findPoint (1, 60, 0.8f);
    auto* sampler = dynamic_cast<SamplerSoundPoint*> (point.get());
    ASSERT_NE (sampler, nullptr);
    const auto& audio = sampler->sample->frames;
    ASSERT_EQ (audio.getNumChannels(), 2);

    float worst = 0.0f;
    for (int i = 0; i < rate / 2; ++i)
        for (const auto* s : { &left, &right })
        {
            const int ch = s == &left ? 0 : 1;
            // The source is rounded to 16-bit steps as the file stores it, so the limit of 1.0e-4
            // leaves room for about three steps of 1 / 32768.
            const float source = std::round (s->frames[(size_t) i] * 32768.0f) / 32768.0f;
            // Frames are counted from the point's start sample, since playback need not begin at
            // the first frame of the recording.
            worst = juce::jmax (worst, std::abs (audio.getSample (ch, sampler->startSample.get() + i) - source));
        }
    EXPECT_LT (worst, 1.0e-4f) << "each channel is its own sample of the pair";
    EXPECT_EQ (audio.getWidth(), SampleWidth::int16) << "16-bit samples placed hard left and right keep their values";
}

TEST_F (ImportLikeTheSource, SixteenBitRecordingsStaySixteenBitUnlessPlacingThemScalesTheirValues)
{
    struct Case
    {
        const char* what;
        int pan; // the zone's, in 0.1 % (0 in the middle)
        SampleWidth expected;
    };
    // A pan of 250 is a quarter of the way to the right: both channels get a scaled copy whose
    // values no longer fall on 16-bit steps, so floats are needed.
    const Case cases[] = { { "mono in the middle", 0, SampleWidth::int16 },
                           { "mono panned part of the way", 250, SampleWidth::float32 } };
    for (const auto& c : cases)
    {
        sf2test::Preset preset;
        // The pan in the name gives each case its own source file and output folder.
        preset.name = juce::String ("Width") + juce::String (c.pan);
        preset.zones = { { 0, 0, 127, 0, 127, 0 } };
        preset.zones[0].generators = { { 17, c.pan } };
        const auto result = import ({ sampleOf ("M", sine (220.0, 0.5, rate / 2), 60) }, preset);
        probe::Player player (result.mappingFile);
        auto* sampler = dynamic_cast<SamplerSoundPoint*> (
            player.processor.synth.layers[0]->findPoint (1, 60, 0.8f).get());
        ASSERT_NE (sampler, nullptr) << c.what;
        EXPECT_EQ (sampler->sample->frames.getWidth(), c.expected) << c.what;
    }
}

/** A one-region source of some format whose velocity response the set must reproduce. */
struct VelocityCase
{
    const char* name;
    // Writes the tone as a source file into the given folder and returns the file to import.
    std::function<juce::File (const juce::File& folder, const std::vector<float>& tone)> write;
    // Gives 0 at velocity 127 in the cases below, as the test measures against that velocity.
    std::function<double (int velocity)> expectedDb; // below the level at velocity 127
};

// The recording is written beside the .sfz because the sample opcode names it by relative path.
// The loop end is inclusive, so 30000 to 43199 makes 13200 frames, or 44 periods of a 147 Hz tone.
// The tone must therefore be at least 43200 frames long.
juce::File writeSfz (const juce::File& folder, const std::vector<float>& tone, const juce::String& opcodes)
{
    juce::AudioBuffer<float> audio (1, (int) tone.size());
    std::copy (tone.begin(), tone.end(), audio.getWritePointer (0));
    juce::String error;
    EXPECT_TRUE (kit::writeAudioFile (folder.getChildFile ("tone.wav"), audio, rate, 16, error)) << error;
    const auto file = folder.getChildFile ("tone.sfz");
    file.replaceWithText ("<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=30000 "
                          "loop_end=43199 "
                          + opcodes + "\n");
    return file;
}

// Scaling by 32767 keeps a full-scale 1.0 inside int16_t; 32768 would not fit.
std::vector<int16_t> pcm16 (const std::vector<float>& tone)
{
    std::vector<int16_t> data (tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        data[i] = (int16_t) std::lround (tone[i] * 32767.0f);
    return data;
}

juce::File writeDls (const juce::File& folder, const std::vector<float>& tone)
{
    const auto path = folder.getChildFile ("tone.dls");
    EXPECT_TRUE (dlstest::writeOneToneDls (path, pcm16 (tone)));
    return path;
}

// The gain is (v / 127) squared, so velocity 64 lies 11.9 dB below 127. The velocity must be above
// 0, where the logarithm has no finite value.
double squareLaw (int v)
{
    return 40.0 * std::log10 (v / 127.0);
}

// The writers use fixed file names, so each case has to be given a folder of its own.
const VelocityCase velocityCases[] = {
    { "SoundFont, default velocity modulator",
      [] (const juce::File& folder, const std::vector<float>& tone)
      {
          auto s = sampleOf ("tone", tone, 60);
          sf2test::Preset preset;
          preset.name = "tone";
          preset.zones = { { 0, 0, 127, 0, 127, 0 } };
          const auto file = folder.getChildFile ("tone.sf2");
          EXPECT_TRUE (sf2test::write (file, { s }, { preset }));
          return file;
      },
      squareLaw },
    { "SFZ, default amp_veltrack",
      [] (const juce::File& f, const std::vector<float>& t) { return writeSfz (f, t, {}); }, squareLaw },
    { "SFZ, amp_veltrack=50",
      [] (const juce::File& f, const std::vector<float>& t) { return writeSfz (f, t, "amp_veltrack=50"); },
      [] (int v) { return 20.0 * std::log10 (0.5 + 0.5 * std::pow (v / 127.0, 2.0)); } },
    { "SFZ, amp_velcurve_N",
      [] (const juce::File& f, const std::vector<float>& t)
      { return writeSfz (f, t, "amp_velcurve_1=0.1 amp_velcurve_64=0.3 amp_velcurve_127=1"); },
      [] (int v)
      {
          // Straight lines join the given points 1, 64 and 127, each spanning 63 steps. Velocity
          // 32 gives 0.1 + 31 * 0.2 / 63 = 0.198, or about -14.0 dB; both branches meet at 0.3.
          const double g = v <= 64 ? 0.1 + (v - 1) * (0.2 / 63.0) : 0.3 + (v - 64) * (0.7 / 63.0);
          return 20.0 * std::log10 (g);
      } },
    { "DLS, default velocity connection",
      [] (const juce::File& f, const std::vector<float>& t) { return writeDls (f, t); }, squareLaw },
};

TEST_F (ImportLikeTheSource, EveryFormatsVelocityResponseIsReproduced)
{
    // 147 Hz repeats every 300 frames, so every loop above is seamless.
    const auto tone = sine (147.0, 0.4f, rate);
    for (const auto& c : velocityCases)
    {
        const auto result = importWritten (c.name, c.write, tone);
        ASSERT_TRUE (result.mappingFile.existsAsFile()) << c.name;
        probe::Player player (result.mappingFile);

        const double full = probe::heldLevelDb (player, 60, 127);
        for (const int velocity : { 10, 30, 50, 70, 90, 110, 127 })
            EXPECT_NEAR (probe::heldLevelDb (player, 60, velocity) - full, c.expectedDb (velocity), 1.5)
                << c.name << ", velocity " << velocity;
    }
}

TEST_F (ImportLikeTheSource, SoundFontAttenuationCountsAsTheCommonPlayersApplyIt)
{
    // 150 centibels of attenuation sound as 6 dB: 0.4 of their nominal 15 dB.
    std::vector<sf2test::Sample> samples { sampleOf ("a", sine (147.0, 0.4f, rate), 48),
                                           sampleOf ("b", sine (147.0, 0.4f, rate), 72) };
    sf2test::Preset preset;
    preset.name = "Levels";
    preset.zones = { { 0, 0, 60, 0, 127, 0 }, { 1, 61, 127, 0, 127, 150 } };
    const auto result = import (samples, preset);
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    probe::Player player (result.mappingFile);
    // Each key is the root of its sample, both samples hold the same tone and the velocity is
    // equal, so the attenuation is the one thing left to differ.
    EXPECT_NEAR (probe::heldLevelDb (player, 72, 100) - probe::heldLevelDb (player, 48, 100), -6.0, 0.5);
}

TEST_F (ImportLikeTheSource, ALoopPlayedTwoOctavesDownDecaysInTimeAsItsSourceEnvelopeSays)
{
    // 147 Hz repeats every 300 frames: a seamless short loop. The envelope falls 96 dB in 20 s.
    auto s = sampleOf ("looped", sine (147.0, 0.5f, rate / 2), 72);
    // The loop is a single period of 300 frames. Two octaves down the whole sample would last just
    // 2 s, so the later measurements hear nothing but the loop.
    s.loopStart = 10000, s.loopEnd = 10300;
    sf2test::Preset preset;
    preset.name = "Decay";
    sf2test::Zone z { 0, 0, 127, 0, 127, 0 };
    z.loop = true;
    // Timecents are 1200 * log2 (seconds), so 20 s becomes 5186.
    const int decayTimecents = (int) std::lround (1200.0 * std::log2 (20.0));
    // Generator 36 is the decay of the volume envelope and 37 its sustain, given in tenths of a
    // decibel below the peak: 1000 is practically silence.
    z.generators = { { 36, decayTimecents }, { 37, 1000 } };
    preset.zones = { z };
    const auto result = import ({ s }, preset);
    probe::Player player (result.mappingFile);

    const auto held = probe::playNote (player, 48, 127, 11.0);
    // The level over 0.2 s centred on t. At key 48 the tone is at 36.75 Hz, so the window holds
    // about seven periods and a cut-off one hardly matters. The time must be at least 0.1 s, and
    // the 11 s note reaches past the last window's end at 10.1 s.
    const auto levelAt = [&] (double t)
    { return db (held.getRMSLevel (0, (int) ((t - 0.1) * rate), (int) (0.2 * rate))); };

    const double start = levelAt (0.25);
    // The fall is 4.8 dB per second of played time: 10 s expects -4.8 * 9.75 = -46.8 dB from the
    // start. An envelope slowed down along with the pitch would fall far less.
    for (const double t : { 1.0, 5.0, 10.0 })
        EXPECT_NEAR (levelAt (t) - start, -96.0 / 20.0 * (t - 0.25), 1.5) << "at " << t << " s";
}

TEST_F (ImportLikeTheSource, ReleaseModulatorsLengthenTheReleaseByKeyAndVelocityAsThePlayersDo)
{
    // A piano's way (MuseScore's grand): a release of 0.5 s that a modulator lengthens by up to
    // two octaves of time, the more the lower the key and the louder the note.
    auto s = sampleOf ("looped", sine (147.0, 0.5f, rate / 2), 60);
    s.loopStart = 10000, s.loopEnd = 10300;
    sf2test::Preset preset;
    preset.name = "Releases";
    sf2test::Zone z { 0, 0, 127, 0, 127, 0 };
    z.loop = true;
    z.generators = { { 38, -1200 } };
    z.modulators = { { 0x0103, 38, 2400, 2 } }; // key, linear, falling, times the velocity: to the release
    preset.zones = { z };
    const auto result = import ({ s }, preset);
    probe::Player player (result.mappingFile);

    struct Case
    {
        int key, velocity;
    };
    for (const auto c : { Case { 36, 127 }, Case { 36, 40 }, Case { 84, 127 }, Case { 84, 20 } })
    {
        // The release falls 96 dB in its time, in timecents the generator's and the modulator's
        // (FluidSynth 2.3 renders these four falling 72, 143, 120 and 178 dB a second).
        const double cents = -1200.0 + 2400.0 * (1.0 - c.key / 127.0) * (c.velocity / 127.0);
        const double fallDbPerSecond = 96.0 / std::pow (2.0, cents / 1200.0);
        const auto out = probe::perform (player,
                                         { { 0.0, juce::MidiMessage::noteOn (1, c.key, (juce::uint8) c.velocity) },
                                           { 0.5, juce::MidiMessage::noteOff (1, c.key) } },
                                         1.0);
        const double fell = probe::levelDb (out, rate, 0.55, 0.6) - probe::levelDb (out, rate, 0.75, 0.8);
        EXPECT_NEAR (fell / 0.2, fallDbPerSecond, 0.06 * fallDbPerSecond)
            << "key " << c.key << ", velocity " << c.velocity;
    }
}

TEST_F (ImportLikeTheSource, CheckJudgesReachByTheSourcesOwnKeyRanges)
{
    // One recording stretched over five octaves is what its source asks for.
    sf2test::Preset stretched;
    stretched.name = "Stretched";
    // With the root at 60, the top key is 48 semitones away; the reach is no problem because the
    // zone itself asks for it.
    stretched.zones = { { 0, 21, 108, 0, 127, 0 } };
    const auto wide = import ({ sampleOf ("wide", sine (220.0, 0.5f, rate / 2), 60) }, stretched);
    EXPECT_TRUE (wide.problems.isEmpty()) << wide.problems.joinIntoString ("\n");

    // Keys 61-69 play nothing in the source, but the search lands on the zone above them.
    sf2test::Preset gap;
    gap.name = "Gap";
    gap.zones = { { 0, 48, 60, 0, 127, 0 }, { 1, 70, 80, 0, 127, 0 } };
    const auto gapped = import (
        { sampleOf ("low", sine (220.0, 0.5f, rate / 2), 54), sampleOf ("high", sine (330.0, 0.5f, rate / 2), 75) },
        gap);
    // The whole text is compared, so an additional problem fails the test just as a missing one
    // does.
    EXPECT_EQ (gapped.problems.joinIntoString ("\n"),
               "layer \"notes\": keys 61-69 play no recording their source gave them");
}

/** A one-region source whose volume envelope falls 96 dB over 20 s to silence, by the
    convention of its format. */
struct EnvelopeCase
{
    const char* name;
    std::function<juce::File (const juce::File& folder, const std::vector<float>& tone)> write;
    double fallDb;               // over the decay's and the release's times, as the format's players run them
    double releaseSeconds = 0.0; // the source's, where the case sets one
};

/** A DLS region with an articulation of its own: decay 20 s, sustain 0. Written by libgig, then
    the articulation list added to the region by hand, as libgig writes none of its own. */
juce::File writeDlsWithDecay (const juce::File& folder, const std::vector<float>& tone)
{
    // The libgig file object inside writeDls is gone when it returns, so the file can be opened
    // again here as plain RIFF.
    const auto path = writeDls (folder, tone);
    RIFF::File riff (path.getFullPathName().toStdString());
    // Walks from the instrument list to the first instrument, then from its region list to the
    // first region. Taking the first is enough because writeDls makes one of each.
    auto* region = riff.GetSubList (LIST_TYPE_LINS)->GetFirstSubList()->GetSubList (LIST_TYPE_LRGN)->GetFirstSubList();
    // 8 bytes of header and two connections of 12 bytes make 32 bytes.
    auto* chunk = region->AddSubList (LIST_TYPE_LART)->AddSubChunk (CHUNK_ID_ARTL, 8 + 2 * 12);
    // This is libgig's own buffer for the chunk; what is put into it reaches the file with Save.
    auto* bytes = static_cast<uint8_t*> (chunk->LoadChunkData());
    // RIFF data is little-endian, and writing byte by byte gives that order on any host.
    const auto put16 = [] (uint8_t* at, uint16_t v) { at[0] = (uint8_t) v, at[1] = (uint8_t) (v >> 8); };
    const auto put32 = [] (uint8_t* at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = (uint8_t) (v >> (8 * i));
    };
    // The header holds its own size, 8, and the number of connections, which must match the table
    // below.
    put32 (bytes, 8), put32 (bytes + 4, 2);
    // Decay times are timecents in 16.16 fixed point: 5186.3 * 65536 is about 339.9 million and
    // fits the 32-bit field.
    const std::pair<uint16_t, int32_t> connections[] = {
        { DLS::conn_dst_eg1_decaytime, (int32_t) std::lround (1200.0 * std::log2 (20.0) * 65536.0) },
        { DLS::conn_dst_eg1_sustainlevel, 0 }
    };
    for (int c = 0; c < 2; ++c)
    {
        auto* block = bytes + 8 + 12 * c;
        // A block is source, control, destination and transform, then the 32-bit value. With
        // source and control zero, the value applies as a constant, whatever the key or velocity.
        put16 (block, 0), put16 (block + 2, 0), put16 (block + 4, connections[c].first), put16 (block + 6, 0);
        put32 (block + 8, (uint32_t) connections[c].second);
    }
    riff.Save();
    return path;
}

juce::File writeGigWithDecay (const juce::File& folder, const std::vector<float>& tone)
{
    const auto path = folder.getChildFile ("tone.gig");
    EXPECT_TRUE (dlstest::writeOneToneGig (path, pcm16 (tone),
                                           [] (gig::DimensionRegion& region)
                                           {
                                               region.EG1Decay1 = 20.0;
                                               region.EG1Sustain = 0;
                                               region.EG1InfiniteSustain = true;
                                           }));
    return path;
}

const EnvelopeCase envelopeCases[] = {
    // sfizz's decay and release fall by e^9 (78 dB) over their times, the others' by 96 dB.
    { "SFZ",
      [] (const juce::File& f, const std::vector<float>& t)
      { return writeSfz (f, t, "ampeg_decay=20 ampeg_sustain=0 ampeg_release=2"); },
      78.17, 2.0 },
    { "DLS", writeDlsWithDecay, 96.0 },
    { "GigaSampler", writeGigWithDecay, 96.0 },
};

TEST_F (ImportLikeTheSource, EveryFormatsVolumeEnvelopeShapesTheDecay)
{
    const auto tone = sine (147.0, 0.4f, 12 * rate);
    for (const auto& c : envelopeCases)
    {
        const auto result = importWritten (c.name, c.write, tone);
        ASSERT_TRUE (result.mappingFile.existsAsFile()) << c.name;
        probe::Player player (result.mappingFile);

        const auto held = probe::playNote (player, 60, 127, 11.0);
        const auto levelAt = [&] (double t)
        { return db (held.getRMSLevel (0, (int) ((t - 0.1) * rate), (int) (0.2 * rate))); };
        const double start = levelAt (0.25);
        for (const double t : { 1.0, 5.0, 10.0 })
            EXPECT_NEAR (levelAt (t) - start, -c.fallDb / 20.0 * (t - 0.25), 1.5) << c.name << " at " << t << " s";

        if (c.releaseSeconds > 0.0)
        {
            // The instrument's release time is per 100 dB.
            auto point = player.processor.synth.layers[0]->findPoint (1, 60, 1.0f);
            ASSERT_NE (point, nullptr) << c.name;
            EXPECT_NEAR (point->release.get(), c.releaseSeconds * 100.0 / c.fallDb, 0.01) << c.name;
        }
    }
}
/** A tone of 147 Hz with its first 20 harmonics, all as strong: what a low-pass takes from it
    depends on where the cutoff lies among them. */
std::vector<float> harmonicTone (int frames)
{
    std::vector<float> out ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 20; ++h)
            v += std::sin (juce::MathConstants<double>::twoPi * 147.0 * h * i / rate + h);
        out[(size_t) i] = (float) (0.05 * v);
    }
    return out;
}

/** The level, in decibels, a low-pass leaves of the tone: the tone run through the filter sample by
    sample, its steady part compared with the tone's. */
double filteredLevelDb (const std::vector<float>& tone, const std::function<double (double)>& filter)
{
    double in = 0, out = 0;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const double x = tone[i], y = filter (x);
        if (i >= tone.size() / 3)
            in += x * x, out += y * y;
    }
    return 10.0 * std::log10 (out / in);
}

/** The resonant two-pole low-pass of the bilinear transform, one sample at a time. */
std::function<double (double)> biquadLowpass (double cutoffHz, double q, double passbandGain)
{
    const double omega = juce::MathConstants<double>::twoPi * cutoffHz / rate;
    const double alpha = std::sin (omega) / (2.0 * q), a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos (omega)) * 0.5 * passbandGain / a0, b1 = 2.0 * b0;
    const double a1 = -2.0 * std::cos (omega) / a0, a2 = (1.0 - alpha) / a0;
    return [=, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0] (double x) mutable
    {
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    };
}

/** The SoundFont players' low-pass: flat without resonance (3 dB below the resonance given), its
    pass band lowered by half the resonance in decibels. */
double filteredLevelDb (const std::vector<float>& tone, double cutoffHz, double resonanceDb)
{
    return filteredLevelDb (tone, biquadLowpass (cutoffHz, std::pow (10.0, (resonanceDb - 3.01) / 20.0),
                                                 std::pow (10.0, -resonanceDb / 40.0)));
}

TEST_F (ImportLikeTheSource, AFilterThatVelocityOpensKeepsItsLevelAtEveryVelocity)
{
    // A low-pass at 262 Hz that velocity opens through the modulation envelope by up to five
    // octaves (the envelope holds for 5.6 s), with 3 dB of resonance.
    const auto tone = harmonicTone (rate);
    auto s = sampleOf ("tone", tone, 60);
    sf2test::Preset preset;
    preset.name = "Opening";
    sf2test::Zone z { 0, 0, 127, 0, 127, 0 };
    z.generators = { { 8, 6000 }, { 9, 30 }, { 27, 3000 }, { 29, 1000 } };
    z.modulators = { { 2, 11, 6000 } }; // velocity, linear, to the envelope's reach on the cutoff
    preset.zones = { z };
    const auto result = import ({ s }, preset);
    EXPECT_TRUE (result.warnings.joinIntoString (" ").contains ("filter (its level is kept"))
        << result.warnings.joinIntoString ("\n");
    probe::Player player (result.mappingFile);

    const auto filterDb = [&] (int velocity)
    {
        const double cents = 6000.0 + 6000.0 * velocity / 127.0;
        return filteredLevelDb (tone, 8.176 * std::pow (2.0, cents / 1200.0), 3.0);
    };
    const double full = probe::heldLevelDb (player, 60, 127);
    for (const int velocity : { 10, 30, 50, 70, 90, 110, 127 })
    {
        const double expected = squareLaw (velocity) + filterDb (velocity) - filterDb (127);
        EXPECT_NEAR (probe::heldLevelDb (player, 60, velocity) - full, expected, 1.5) << "velocity " << velocity;
    }
    // The filter is what makes the soft notes this much softer than the velocity alone would.
    EXPECT_LT (filterDb (10) - filterDb (127), -6.0);
}

/** sfizz's SFZ low-passes: lpf_2p has the resonance as its gain at the cutoff (Q = 1 without)
    over a pass band at 0 dB, lpf_1p is a one-pole 3 dB down at the cutoff. */
double sfizzLevelDb (const std::vector<float>& tone, bool twoPoles, double cutoffHz, double resonanceDb)
{
    if (twoPoles)
        return filteredLevelDb (tone, biquadLowpass (cutoffHz, std::pow (10.0, resonanceDb / 20.0), 1.0));
    const double pole = std::exp (-juce::MathConstants<double>::twoPi * cutoffHz / rate);
    return filteredLevelDb (tone, [pole, y = 0.0] (double x) mutable { return y = (1.0 - pole) * x + pole * y; });
}

TEST_F (ImportLikeTheSource, AnSfzLowpassPlaysThroughTheVoiceFilterAsSfizzLeavesItByKeyAndVelocity)
{
    const auto tone = harmonicTone (rate);
    juce::AudioBuffer<float> audio (1, rate);
    std::copy (tone.begin(), tone.end(), audio.getWritePointer (0));
    juce::String error;
    ASSERT_TRUE (kit::writeAudioFile (folder / "tone.wav", audio, rate, 24, error)) << error;

    const struct
    {
        const char* opcodes;
        int key, velocity;
        double expectedDb; // against the unfiltered region at the same velocity
    } cases[] = {
        { "cutoff=600", 61, 127, sfizzLevelDb (tone, true, 600.0, 0.0) },
        { "fil_type=lpf_2p cutoff=600 resonance=6", 62, 127, sfizzLevelDb (tone, true, 600.0, 6.0) },
        { "fil_type=lpf_1p cutoff=300", 63, 127, sfizzLevelDb (tone, false, 300.0, 0.0) },
        // Played four keys above its key centre, with the cutoff following the key a semitone each.
        { "cutoff=400 fil_keytrack=100 pitch_keycenter=64 lokey=64 hikey=64 fil_keycenter=60", 64, 127,
          sfizzLevelDb (tone, true, 400.0 * std::pow (2.0, 4.0 / 12.0), 0.0) },
        { "cutoff=300 fil_veltrack=2400", 65, 127, sfizzLevelDb (tone, true, 1200.0, 0.0) },
        { "cutoff=300 fil_veltrack=2400", 65, 40,
          sfizzLevelDb (tone, true, 300.0 * std::pow (2.0, 2.0 * 40 / 127.0), 0.0) },
        // The filter envelope opens it an octave and holds there.
        { "cutoff=300 fileg_depth=1200 fileg_hold=2", 66, 127, sfizzLevelDb (tone, true, 600.0, 0.0) },
        // A high-pass is not kept: it plays at its level, and the warning names it.
        { "fil_type=hpf_2p cutoff=600", 67, 127, 0.0 },
    };
    juce::String sfz = "<region> sample=tone.wav key=60\n";
    for (const auto& c : cases)
    {
        const juce::String opcodes (c.opcodes);
        if (sfz.contains (opcodes))
            continue; // a region measured at two velocities
        sfz << "<region> sample=tone.wav "
            << (opcodes.contains ("lokey") ? juce::String() : "key=" + juce::String (c.key) + " ") << opcodes << "\n";
    }
    ASSERT_TRUE ((folder / "filters.sfz").replaceWithText (sfz));
    kit::import::ImportResult result;
    ASSERT_TRUE (kit::import::importSet (folder / "filters.sfz", folder / "out", {}, result, error)) << error;
    const auto warning = result.warnings.joinIntoString (" ");
    EXPECT_FALSE (warning.contains ("filter")) << "the voice runs it: " << warning;
    EXPECT_TRUE (warning.contains ("fil_type=hpf_2p")) << warning;

    probe::Player player (result.mappingFile);
    for (const auto& c : cases)
    {
        const double played = probe::heldLevelDb (player, c.key, c.velocity);
        EXPECT_NEAR (played - probe::heldLevelDb (player, 60, c.velocity), c.expectedDb, 0.5)
            << c.opcodes << " at velocity " << c.velocity;
        if (c.expectedDb != 0.0)
        {
            EXPECT_LT (c.expectedDb, -2.0) << c.opcodes << ": a filter the test can hear";
        }
    }
}
} // namespace
