#include "kit/import/ImportSet.h"
#include "support/ConfigSandbox.h"
#include "support/DlsWriter.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

namespace
{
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
    int differing = 0;
    for (int key = 36; key <= 84; ++key)
        for (int vel = 1; vel < 128; ++vel)
            differing += notes[(size_t) key][(size_t) vel] != std::vector<int> { key < 60 ? 0 : vel <= 90 ? 1 : 2 };
    EXPECT_EQ (differing, 0);

    std::vector<probe::ExpectedLevel> expected;
    for (const auto& [key, vel, index] : { std::tuple { 48, 100, 0 }, { 72, 80, 1 }, { 72, 110, 2 } })
        expected.push_back ({ key, vel, probe::sineLevelDb (amplitudes[index], std::pow (vel / 127.0, 2.0)) });
    const auto spread = probe::heldLevelSpread (player, expected);
    std::printf ("DLS per-key level difference spread: %.3f dB\n", spread);
    EXPECT_LT (spread, 1.0); // velocity points sit within half a decibel of every velocity
}
} // namespace
