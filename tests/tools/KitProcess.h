#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <utility>
#include <vector>

/** Runs the quellin-kit tool as a user would, in a child process, with a deadline; reports how it
    ended, how long it took and how much memory it held at its peak. */
namespace kitprocess
{
struct Outcome
{
    int exitCode = -1; // -1 when it did not exit (killed at the deadline, or by a signal)
    bool timedOut = false;
    double seconds = 0.0;
    /** Peak resident memory. A child starts counting from the size of the process that forked it
        (the kernel keeps the count across exec), so this is the child's own peak or the test's
        size at the fork, whichever is higher; the test's peak so far, an upper bound of that size,
        is `inheritedKilobytes`. */
    long peakKilobytes = 0;
    long inheritedKilobytes = 0;
    juce::String out, err;
};

/** What the child runs under besides its arguments. */
struct Setup
{
    double deadlineSeconds = 30.0;
    long long addressSpaceBytes = 0; // > 0: the child may map no more than that
    long long fileSizeBytes = 0;     // > 0: a write past that size in any file fails (as on a full disk)
    std::vector<std::pair<std::string, std::string>> environment; // added to the test's own
};

/** A child started and not yet waited for. */
class Running
{
public:
    Running (const char* program, const juce::StringArray& args, const Setup& setup = {});
    ~Running();

    /** What the child has written to stderr so far. */
    juce::String errorSoFar() const;

    /** Waits for the child (killing it at the deadline). */
    Outcome wait();

private:
    Setup setup;
    juce::File scratch, outFile, errFile;
    pid_t child = -1;
    double started = 0.0;
    long inheritedKilobytes = 0;
};

Outcome run (const juce::StringArray& args, double deadlineSeconds = 30.0);
Outcome run (const juce::StringArray& args, const Setup& setup);

/** Runs any program so; with `addressSpaceBytes` > 0 the child may map no more than that. */
Outcome runProgram (const char* program, const juce::StringArray& args, double deadlineSeconds = 30.0,
                    long long addressSpaceBytes = 0);
} // namespace kitprocess
