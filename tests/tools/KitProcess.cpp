/*
 * Starts a program in a forked child, polls it until it ends or its deadline passes, and hands
 * back its exit code, duration, memory and output. The child's output travels through two
 * temporary files that are read once the child is reaped, then deleted. `run` is `runProgram` with
 * the kit tool's path and no memory limit.
 */
#include "KitProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kitprocess
{
Outcome run (const juce::StringArray& args, double deadlineSeconds)
{
    return runProgram (QUELLIN_KIT, args, deadlineSeconds);
}

Outcome runProgram (const char* program, const juce::StringArray& args, double deadlineSeconds,
                    long long addressSpaceBytes)
{
    // Output goes to files, so a chatty child never blocks on a full pipe.
    const auto scratch = juce::File::createTempFile ("kit-output");
    const auto outFile = scratch.withFileExtension ("out"), errFile = scratch.withFileExtension ("err");

    std::vector<std::string> argv { program };
    for (const auto& a : args)
        argv.push_back (a.toStdString());
    // Points into the strings of `argv`, so it is filled once that vector has stopped growing;
    // growth could move the strings.
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back (a.data());
    pointers.push_back (nullptr);

    Outcome outcome;
    rusage own {};
    ::getrusage (RUSAGE_SELF, &own);
    outcome.inheritedKilobytes = own.ru_maxrss;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const pid_t child = fork();
    if (child == 0)
    {
        const int out = ::open (outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open (errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (out, 1);
        ::dup2 (err, 2);
        // Set between fork and exec: the limit survives exec, so it binds the program but not the
        // test.
        if (addressSpaceBytes > 0)
        {
            const rlimit limit { (rlim_t) addressSpaceBytes, (rlim_t) addressSpaceBytes };
            ::setrlimit (RLIMIT_AS, &limit);
        }
        ::execv (pointers[0], pointers.data());
        ::_exit (127);
    }

    int status = 0;
    rusage usage {};
    for (;;)
    {
        // With WNOHANG this gives 0 while the child runs, and its pid once it has ended and
        // `status` and `usage` are filled.
        if (::wait4 (child, &status, WNOHANG, &usage) == child)
            break;
        if ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 > deadlineSeconds)
        {
            // SIGKILL cannot be caught, so the blocking wait below ends; it also reaps the child
            // and fetches its usage.
            outcome.timedOut = true;
            ::kill (child, SIGKILL);
            ::wait4 (child, &status, 0, &usage);
            break;
        }
        juce::Thread::sleep (5);
    }

    outcome.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.out = outFile.loadFileAsString();
    outcome.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    scratch.deleteFile();
    return outcome;
}
} // namespace kitprocess
