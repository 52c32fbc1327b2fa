/*
 * Writes small DLS files, imports them and asks a player loaded with the result which wave sounds
 * and how loud. The refusal tests look at the error text or the tool's exit code instead. One sine
 * generator serves both sides: its 16-bit form is the level reference for the other widths, and
 * its files are altered or given a wrong instrument number to be refused. Tests that load a player
 * set up the JUCE framework and the config sandbox first.
 */
#include "kit/import/ImportSet.h"
#include "support/ConfigSandbox.h"
#include "support/DlsWriter.h"
#include "tools/ImportProbe.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

namespace
{
// Indexed like the waves and signatures: wave 0 sounds below key 60, while waves 1 and 2 share the
// keys from 60 up.
const double amplitudes[] = { 0.5, 0.25, 0.4 };

TEST (ImportDls, KeyAndVelocityRangesAndLevelsArrive)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    const std::vector<dlstest::Wave> waves { dlstest::distinctWave (0, amplitudes[0]),
                                             dlstest::distinctWave (1, amplitudes[1]),
                                             dlstest::distinctWave (2, amplitudes[2]) };
    ASSERT_TRUE (dlstest::writeDls (folder / "spinet.dls", waves));

    EXPECT_EQ (probe::listingOf (folder / "spinet.dls"), "0  Spinet");
    const auto result = probe::importCleanly (folder / "spinet.dls", folder / "out");
    ASSERT_TRUE (result.mappingFile.existsAsFile());

    const auto signatures = probe::signaturesOf (waves);

    probe::Player player (result.mappingFile);
    const auto notes = probe::playedMap (player, "notes", signatures);
    // One count covers 49 keys by 127 velocities, 6223 notes. At key 60, velocity 90 is still wave
    // 1 and 91 is already wave 2.
    int differing = 0;
    for (int key = 36; key <= 84; ++key)
        for (int vel = 1; vel < 128; ++vel)
            differing += notes[(size_t) key][(size_t) vel] != std::vector<int> { key < 60 ? 0 : vel <= 90 ? 1 : 2 };
    EXPECT_EQ (differing, 0);

    // Levels are expected to follow the square of the velocity: 100 gives 40 * log10 (100 / 127),
    // about -4.15 dB.
    std::vector<probe::ExpectedLevel> expected;
    for (const auto& [key, vel, index] : { std::tuple { 48, 100, 0 }, { 72, 80, 1 }, { 72, 110, 2 } })
        expected.push_back ({ key, vel, probe::sineLevelDb (amplitudes[index], std::pow (vel / 127.0, 2.0)) });
    const auto spread = probe::heldLevelSpread (player, expected);
    std::printf ("DLS per-key level difference spread: %.3f dB\n", spread);
    EXPECT_LT (spread, 1.0); // velocity points sit within half a decibel of every velocity
}

/** A full-scale 150 Hz sine, half a second at 44.1 kHz, stored at the width and format given,
    the same on each channel. */
dlstest::StoredWave fullScaleSine (uint16_t formatTag, uint16_t channels, uint16_t bits)
{
    dlstest::StoredWave wave { formatTag, channels, bits, {} };
    // At 150 Hz a period is 294 frames, so 22050 frames hold 75 whole ones.
    for (int i = 0; i < 22050; ++i)
    {
        const double x = std::sin (juce::MathConstants<double>::twoPi * 150.0 * i / 44100.0);
        for (int ch = 0; ch < channels; ++ch)
        {
            if (formatTag == 3 && bits == 32)
            {
                const auto f = (float) x;
                wave.frames.append (&f, 4);
                continue;
            }
            // Eight-bit PCM is unsigned with silence at 128, so the sine stays within 1 to 255;
            // wider samples are signed and reach at most 32767 at 16 bits.
            const auto top = bits == 8 ? 127.0 : std::ldexp (1.0, bits - 1) - 1.0;
            auto value = (int64_t) std::llround (x * top) + (bits == 8 ? 128 : 0);
            for (int b = 0; b < juce::jmax (1, bits / 8); ++b)
            {
                // Low byte first, as RIFF files store it. The unsigned cast yields the two's
                // complement bytes of a negative value: -2 at 16 bits becomes fe ff.
                const auto byte = (uint8_t) ((uint64_t) value >> (8 * b));
                wave.frames.append (&byte, 1);
            }
        }
    }
    return wave;
}

TEST (ImportDls, EveryWaveWidthPlaysAtTheLevelOfSixteenBits)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    const auto heldLevel = [&] (const dlstest::StoredWave& wave, const juce::String& name)
    {
        const auto file = folder / (name + ".dls");
        EXPECT_TRUE (dlstest::writeOneToneDls (file, wave));
        const auto result = probe::importCleanly (file, folder / name);
        // A level far below hearing stands for a failed import, so the caller gets a number to
        // compare and no player is loaded.
        if (! result.mappingFile.existsAsFile())
            return -200.0;
        probe::Player player (result.mappingFile);
        return probe::heldLevelDb (player, 60, 127);
    };

    struct Case
    {
        uint16_t formatTag, bits;
        const char* name;
    };
    const Case cases[] = {
        { 1, 8, "unsigned 8-bit" }, { 1, 24, "24-bit" }, { 1, 32, "32-bit integer" }, { 3, 32, "32-bit float" }
    };
    for (const uint16_t channels : { 1, 2 })
    {
        const auto reference = heldLevel (fullScaleSine (1, channels, 16), "reference" + juce::String (channels));
        // Without this check a failed reference at -200 would agree with a failed case at -200.
        EXPECT_GT (reference, -30.0); // not silent
        for (const auto& c : cases)
        {
            const auto name = juce::String (c.name) + (channels == 1 ? " mono" : " stereo");
            const auto level = heldLevel (fullScaleSine (c.formatTag, channels, c.bits), name.replace (" ", "-"));
            std::printf ("DLS %s wave: %+.3f dB against 16 bits\n", name.toRawUTF8(), level - reference);
            // An 8-bit peak of 127 out of 128 lies about 0.07 dB under full scale, which the
            // tolerance leaves room for.
            EXPECT_NEAR (level, reference, 0.1) << name;
        }
    }
}

TEST (ImportDls, WaveFormatsItCannotReadAreRefusedByName)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    struct Case
    {
        uint16_t formatTag, bits;
        const char* named;
    };
    for (const auto& c : { Case { 2, 8, "wave format 0x0002" }, Case { 0xfffe, 16, "wave format 0xfffe (extensible)" },
                           Case { 3, 64, "64-bit floating-point" } })
    {
        const auto file = folder / (juce::String (c.formatTag) + "-" + juce::String (c.bits) + ".dls");
        // The file is written as plain PCM of the wanted width, then the first two bytes of its
        // fmt chunk, the format tag, are overwritten. The rest stays as written, so the refusal
        // has to come from the format.
        ASSERT_TRUE (dlstest::writeOneToneDls (file, fullScaleSine (1, 1, c.bits)));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_TRUE (dlstest::patch (bytes, "fmt ", 0, 2, c.formatTag));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        kit::import::ImportResult result;
        juce::String error;
        EXPECT_FALSE (kit::import::importSet (file, folder / "out", {}, result, error));
        EXPECT_TRUE (error.contains (c.named)) << error;
    }
}

TEST (ImportDls, AnInstrumentNumberBeyondTheFileIsRefusedNeverWrapped)
{
    TempFolder folder;
    const auto file = folder / "one.dls";
    ASSERT_TRUE (dlstest::writeOneToneDls (file, fullScaleSine (1, 1, 16)));
    // Exit code 1 goes with a number the file does not have, 2 with one too large for any file.
    // 2147483648 is one past the largest signed 32-bit value, and 4294967296 cut to 32 bits is 0.
    struct Case
    {
        const char* instrument;
        int exitCode;
        const char* says;
    };
    // 4294967296 and 2147483648 once wrapped to instrument 0 and imported it without a word.
    const Case cases[] = { { "1", 1, "no instrument 1" },
                           { "2147483648", 2, "no file holds that many instruments" },
                           { "4294967296", 2, "no file holds that many instruments" } };
    for (const auto& c : cases)
    {
        // Each case has its own folder, so the check that nothing was written concerns that case
        // alone.
        const auto out = folder / (juce::String ("out") + c.instrument);
        const auto outcome = kitprocess::run (
            { "import", file.getFullPathName(), out.getFullPathName(), "--instrument", c.instrument });
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.instrument << outcome.err;
        EXPECT_TRUE (outcome.err.contains (c.says)) << c.instrument << outcome.err;
        EXPECT_FALSE (out.exists()) << c.instrument;
    }
}
} // namespace
