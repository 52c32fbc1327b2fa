/*
 * Feeds damaged settings XML to the processor by two routes, the host's state blob and the stored
 * default settings, and checks that release keeps its value. The first test also times each
 * refusal; the second writes each case into the config file that a new processor reads while it is
 * built.
 */
#include "plugin/Sampler1AudioProcessor.h"
#include "support/ConfigSandbox.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
class HostileState : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
};

float releaseOf (Sampler1AudioProcessor& p)
{
    auto* parameter = p.parameters.getParameter ("release");
    return parameter->convertFrom0to1 (parameter->getValue());
}

TEST_F (HostileState, StateBlobsThatWouldHangCrashOrOverreadAreRefused)
{
    auto cases = hostile::xmlCases ("settings", "release=\"5\"");
    // 22 bytes: a short state whose UTF-8 promises bytes it does not have.
    cases.push_back ({ "truncated multi-byte sequence", "<settings a=\"\xf0\x9f\"/>" });

    std::vector<std::pair<std::string, juce::MemoryBlock>> blobs;
    for (const auto& c : cases)
        blobs.emplace_back (c.what, hostile::stateBlob (c.bytes));
    blobs.emplace_back ("fuzzer-found state", hostile::fuzzFoundStateBlob());

    Sampler1AudioProcessor p;
    const auto before = releaseOf (p);

    for (const auto& [what, blob] : blobs)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The reader is asked directly as well, because an unchanged release is not proof enough:
        // a blob that was accepted but lacked the key would put release at its default, which is
        // what it holds already.
        EXPECT_EQ (Sampler1AudioProcessor::readStateBlob (blob.getData(), (int) blob.getSize()), nullptr) << what;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (releaseOf (p), before) << what;

        // A hang is what this guards against; the bound is far above the time it takes.
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_LT (elapsed, 5000.0) << what;
        std::printf ("  %s: refused in %.2f ms\n", what.c_str(), elapsed);
    }

    // The control case: a reader that refused everything would pass the loop above, but not this.
    const auto good = hostile::stateBlob ("<settings release=\"5\"/>");
    EXPECT_NE (Sampler1AudioProcessor::readStateBlob (good.getData(), (int) good.getSize()), nullptr);
}

TEST_F (HostileState, HostileDefaultSettingsAreIgnored)
{
    for (const auto& c : hostile::xmlCases ("settings", "release=\"5\""))
    {
        // Written byte for byte: the framework's own writer would choke on the value or mend it.
        std::string escaped;
        // Quotes and angle brackets inside a case would end the val attribute early, so they go in
        // as entities; the other bytes pass unchanged, broken UTF-8 included.
        for (const auto ch : c.bytes)
            escaped += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : ch == '"' ? "&quot;" : std::string (1, ch);
        const auto document = "<PROPERTIES><VALUE name=\"defaultSettings\" val=\"" + escaped + "\"/></PROPERTIES>";
        const auto config = PluginConfig::getSettingsFolder().getChildFile ("config");
        // The file must be in place before the processor is built.
        ASSERT_TRUE (config.replaceWithData (document.data(), document.size()));

        Sampler1AudioProcessor p;
        EXPECT_NEAR (releaseOf (p), 0.1f, 1e-6f) << c.what;
        config.deleteFile();
    }
}
} // namespace
