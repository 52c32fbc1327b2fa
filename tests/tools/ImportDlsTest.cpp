#include "kit/import/ImportSet.h"
#include "support/ConfigSandbox.h"
#include "support/DlsWriter.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

namespace
{
constexpr int frames = 22050;

std::vector<int16_t> tone (int index, double amplitude)
{
    std::vector<int16_t> out (frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = (int16_t) (amplitude * 32767.0
                                     * std::sin (0.9 * index
                                                 + juce::MathConstants<double>::twoPi * 150.0 * (1.0 + 0.21 * index) * i
                                                       / 44100.0));
    return out;
}

const double amplitudes[] = { 0.5, 0.25, 0.4 };

TEST (ImportDls, KeyAndVelocityRangesAndLevelsArrive)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    const std::vector<dlstest::Wave> waves { tone (0, amplitudes[0]), tone (1, amplitudes[1]),
                                             tone (2, amplitudes[2]) };
    ASSERT_TRUE (dlstest::writeDls (folder / "spinet.dls", waves));

    juce::StringArray lines;
    juce::String error;
    ASSERT_TRUE (kit::import::listSource (folder / "spinet.dls", lines, error)) << error;
    EXPECT_EQ (lines.joinIntoString ("|"), "0  Spinet");

    kit::import::ImportResult result;
    ASSERT_TRUE (kit::import::importSet (folder / "spinet.dls", folder / "out", {}, result, error)) << error;
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");

    const auto signatures = probe::signaturesOf (waves);

    probe::Player player (result.mappingFile);
    const auto notes = probe::playedMap (player, "notes", signatures);
    int differing = 0;
    for (int key = 36; key <= 84; ++key)
        for (int vel = 1; vel < 128; ++vel)
            differing += notes[(size_t) key][(size_t) vel] != std::vector<int> { key < 60 ? 0 : vel <= 90 ? 1 : 2 };
    EXPECT_EQ (differing, 0);

    double low = 1000.0, high = -1000.0;
    for (const auto& [key, vel, index] : { std::tuple { 48, 100, 0 }, { 72, 80, 1 }, { 72, 110, 2 } })
    {
        const double expected = juce::Decibels::gainToDecibels (amplitudes[index] / std::sqrt (2.0) * std::pow (vel / 127.0, 2.0));
        const double difference = probe::heldLevelDb (player, key, vel) - expected;
        low = juce::jmin (low, difference);
        high = juce::jmax (high, difference);
    }
    std::printf ("DLS per-key level difference spread: %.3f dB\n", high - low);
    EXPECT_LT (high - low, 1.0); // velocity points sit within half a decibel of every velocity
}
} // namespace
