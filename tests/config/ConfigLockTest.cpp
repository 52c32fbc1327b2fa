#include "config/PluginConfig.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr int writesPerProcess = 200;
const char* const writerVariable = "QUELLIN_TEST_CONFIG_WRITER";

/** Read-modify-write of the configuration file, one new key at a time. */
void writeKeys (const juce::String& prefix)
{
    for (int i = 0; i < writesPerProcess; ++i)
        PluginConfig::openConfigFile()->setValue (prefix + juce::String (i), i);
}

// Runs only as the second process of the test below.
TEST (ConfigLock, WriterProcess)
{
    const auto* prefix = std::getenv (writerVariable);
    if (prefix == nullptr)
        GTEST_SKIP() << "started by TwoProcessesWritingAtOnceKeepEveryKey";
    writeKeys (prefix);
}

TEST (ConfigLock, TwoProcessesWritingAtOnceKeepEveryKey)
{
    ConfigSandbox sandbox; // the other process inherits its folders

    setenv (writerVariable, "other", 1);
    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_filter=ConfigLock.WriterProcess" },
                              0));
    unsetenv (writerVariable);

    // Starts once the other process is writing, so the two really overlap.
    for (int i = 0; i < 3000 && ! PluginConfig::openConfigFile()->containsKey ("other0"); ++i)
        juce::Thread::sleep (5);
    writeKeys ("this");

    ASSERT_TRUE (other.waitForProcessToFinish (120000));
    EXPECT_EQ (other.getExitCode(), 0u);

    const auto config = PluginConfig::openConfigFile();
    int missing = 0;
    for (const auto* prefix : { "this", "other" })
        for (int i = 0; i < writesPerProcess; ++i)
            missing += config->containsKey (prefix + juce::String (i)) ? 0 : 1;
    EXPECT_EQ (missing, 0);
}
} // namespace
