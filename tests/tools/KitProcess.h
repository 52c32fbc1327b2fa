#pragma once

#include <juce_core/juce_core.h>

/** Runs the quellin-kit tool as a user would, in a child process, with a deadline; reports how it
    ended, how long it took and how much memory it held at its peak. */
namespace kitprocess
{
struct Outcome
{
    int exitCode = -1;     // -1 when it did not exit (killed at the deadline, or by a signal)
    bool timedOut = false;
    double seconds = 0.0;
    long peakKilobytes = 0; // peak resident memory: the child's, or the test's own at the fork when higher
    juce::String out, err;
};

Outcome run (const juce::StringArray& args, double deadlineSeconds = 30.0);
} // namespace kitprocess
