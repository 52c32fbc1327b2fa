/*
 * Draws the bar on a pseudo-terminal and reads it back from the master side, then draws into a
 * plain file and expects nothing there.
 */
#include "kit/import/ProgressBar.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
TEST (ProgressBar, DrawsOnATerminalOnly)
{
    // The other side can be opened by name once grantpt and unlockpt have succeeded, hence this
    // order.
    const int master = posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (grantpt (master), 0);
    ASSERT_EQ (unlockpt (master), 0);
    std::FILE* terminal = std::fopen (ptsname (master), "w");
    ASSERT_NE (terminal, nullptr);
    {
        kit::import::ProgressBar bar (terminal);
        bar.update ("reading", 0.5);
        bar.update ("reading", 1.0);
    }
    std::fclose (terminal);

    // Everything the bar wrote is waiting on the terminal's other side.
    fcntl (master, F_SETFL, O_NONBLOCK);
    juce::String shown;
    char text[256];
    for (ssize_t got; (got = read (master, text, sizeof (text))) > 0;)
        shown += juce::String (text, (size_t) got);
    close (master);
    EXPECT_TRUE (shown.contains ("reading") && shown.contains ("####################--------------------]  50%"))
        << shown;
    EXPECT_TRUE (shown.contains ("100%")) << shown;

    std::FILE* file = std::tmpfile();
    {
        kit::import::ProgressBar bar (file);
        bar.update ("reading", 0.5);
    }
    // ftell counts bytes still in the stream's buffer, so text not yet flushed would show here
    // too.
    EXPECT_EQ (std::ftell (file), 0L) << "nothing drawn into a file or pipe";
    std::fclose (file);
}
} // namespace
