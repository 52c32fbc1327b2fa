/*
 * Starts a program as a child process with its output sent to files, polls until it exits or its
 * deadline passes, and gathers exit code, time, peak memory and output. The constructor prepares
 * everything and forks, wait() reaps the child and reads the files, and the destructor waits if
 * nobody has, then deletes them. The clock starts just before the fork, so the deadline counts
 * from there and not from the call to wait().
 */
#include "KitProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kitprocess
{
Running::Running (const char* program, const juce::StringArray& args, const Setup& childSetup)
    : setup (childSetup),
      // Output goes to files, so a chatty child never blocks on a full pipe.
      scratch (juce::File::createTempFile ("kit-output")),
      outFile (scratch.withFileExtension ("out")),
      errFile (scratch.withFileExtension ("err"))
{
    std::vector<std::string> argv { program };
    for (const auto& a : args)
        argv.push_back (a.toStdString());
    std::vector<char*> pointers;
    // A second loop, because growing argv can move its strings and leave earlier pointers
    // dangling; execve also needs the null at the end.
    for (auto& a : argv)
        pointers.push_back (a.data());
    pointers.push_back (nullptr);

    // Built before the fork: the child calls only what is safe after one.
    std::vector<std::string> environment;
    for (const auto& [name, value] : setup.environment)
        environment.push_back (name + "=" + value); // first, so that they win
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    rusage own {};
    ::getrusage (RUSAGE_SELF, &own);
    inheritedKilobytes = own.ru_maxrss;

    const auto out = outFile.getFullPathName().toStdString(), err = errFile.getFullPathName().toStdString();
    started = juce::Time::getMillisecondCounterHiRes();
    child = fork();
    if (child == 0)
    {
        ::dup2 (::open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2 (::open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (setup.addressSpaceBytes > 0)
        {
            // Set before execve, which keeps limits, so the program starts under it; with soft and
            // hard limit equal, an ordinary process cannot raise it again.
            const rlimit limit { (rlim_t) setup.addressSpaceBytes, (rlim_t) setup.addressSpaceBytes };
            ::setrlimit (RLIMIT_AS, &limit);
        }
        if (setup.fileSizeBytes > 0)
        {
            // The write fails with EFBIG instead of the signal ending the process.
            ::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { (rlim_t) setup.fileSizeBytes, (rlim_t) setup.fileSizeBytes };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        ::execve (pointers[0], pointers.data(), envp.data());
        ::_exit (127);
    }
}

Running::~Running()
{
    if (child > 0)
        wait();
    outFile.deleteFile();
    errFile.deleteFile();
    scratch.deleteFile();
}

juce::String Running::errorSoFar() const
{
    return errFile.loadFileAsString();
}

Outcome Running::wait()
{
    Outcome outcome;
    outcome.inheritedKilobytes = inheritedKilobytes;
    int status = 0;
    rusage usage {};
    for (;;)
    {
        // WNOHANG makes this return 0 while the child runs. Exit is tested before the deadline, so
        // a child that ended in time is not reported as timed out when wait() comes late, though
        // seconds then runs up to this call.
        if (::wait4 (child, &status, WNOHANG, &usage) == child)
            break;
        if ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 > setup.deadlineSeconds)
        {
            // The second wait4 blocks until the killed child is reaped and fills status and usage;
            // a death by signal then gives exit code -1 below.
            outcome.timedOut = true;
            ::kill (child, SIGKILL);
            ::wait4 (child, &status, 0, &usage);
            break;
        }
        juce::Thread::sleep (5);
    }
    // Tells the destructor that the child is already reaped.
    child = -1;

    outcome.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.out = outFile.loadFileAsString();
    outcome.err = errFile.loadFileAsString();
    return outcome;
}

Outcome run (const juce::StringArray& args, double deadlineSeconds)
{
    return runProgram (QUELLIN_KIT, args, deadlineSeconds);
}

Outcome run (const juce::StringArray& args, const Setup& setup)
{
    return Running (QUELLIN_KIT, args, setup).wait();
}

Outcome runProgram (const char* program, const juce::StringArray& args, double deadlineSeconds,
                    long long addressSpaceBytes)
{
    Setup setup;
    setup.deadlineSeconds = deadlineSeconds;
    setup.addressSpaceBytes = addressSpaceBytes;
    return Running (program, args, setup).wait();
}
} // namespace kitprocess
