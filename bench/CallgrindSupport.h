#pragma once

// For benchmarks that count instructions: the program runs itself again under callgrind (with
// collection off until it toggles it) and reads the totals of the dumps it asked for by name.
#include <juce_core/juce_core.h>

#include <cstdio>

namespace callgrind
{
/** The instruction total of the dump made at the named client request, or -1. */
inline double instructionsOf (const juce::File& dumpFolder, const juce::String& trigger)
{
    for (const auto& file : dumpFolder.findChildFiles (juce::File::findFiles, false, "callgrind.out*"))
    {
        juce::StringArray lines;
        file.readLines (lines);
        if (! lines.joinIntoString ("\n").contains ("Client Request: " + trigger + "\n"))
            continue;

        for (const auto& line : lines)
            if (line.startsWith ("summary:") || line.startsWith ("totals:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }
    return -1.0;
}

/** Runs this executable under callgrind with `arguments`, dumps into `dumpFolder`; returns what
    it printed, or nothing when valgrind could not be started. */
inline juce::String runSelf (const juce::StringArray& arguments, const juce::File& dumpFolder)
{
    dumpFolder.createDirectory();
    juce::StringArray command { "valgrind", "--tool=callgrind", "--collect-atstart=no", "--instr-atstart=no",
                                "--callgrind-out-file=" + dumpFolder.getChildFile ("callgrind.out").getFullPathName(),
                                juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
    command.addArray (arguments);

    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
    {
        std::fprintf (stderr, "could not start valgrind\n");
        return {};
    }

    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (600000);
    return output;
}

/** Runs this executable under callgrind as `--child FOLDER` (the benchmarks' convention), dumps
    into FOLDER/dumps, and prints what it printed; returns that text, empty when it did not run. */
inline juce::String runChild (const juce::File& folder, juce::File& dumps, const juce::String& extra = {})
{
    dumps = folder.getChildFile ("dumps");
    juce::StringArray args { "--child", folder.getFullPathName() };
    if (extra.isNotEmpty())
        args.add (extra);
    const auto output = runSelf (args, dumps);
    std::printf ("%s", output.toRawUTF8());
    return output;
}
} // namespace callgrind
