/*
 * Turns the arguments of the import and check commands into calls on the kit::import functions,
 * and what those return into printed lines and an exit status. Import reads its options in one
 * pass, then either lists the source or writes a set. Errors, warnings and the reader's remarks go
 * to stderr, while results and a set's problems go to stdout. Both commands print problems the
 * same way, but problems make import return 3 and check return 1. A wrong command line ends in the
 * usage callback, whose value is passed on unchanged.
 */
#include "Commands.h"
#include "kit/import/ImportSet.h"
#include "kit/import/ProgressBar.h"
#include "kit/import/SetCheck.h"

#include <cstdio>

namespace kitcommands
{
namespace
{
void printProblems (const juce::StringArray& problems)
{
    for (const auto& p : problems)
        std::fprintf (stdout, "problem: %s\n", p.toRawUTF8());
}

/** The reading library's remarks on the source, each value it clamped a line: one line with their
    count unless all are asked for, so that they do not bury the import's own warnings. */
void printLibraryComplaints (const juce::StringArray& complaints, bool verbose)
{
    if (verbose)
        for (const auto& c : complaints)
            std::fprintf (stderr, "quellin-kit: reader: %s\n", c.toRawUTF8());
    else if (! complaints.isEmpty())
        std::fprintf (stderr,
                      "quellin-kit: the reader clamped %d values of the source to the format's "
                      "ranges, as players do (--verbose lists them)\n",
                      complaints.size());
}
} // namespace

int import (const juce::StringArray& args, Usage usage)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray positional;
    kit::import::ImportOptions options;
    bool list = false, verbose = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // An option whose value is missing or not accepted fails its own branch and falls through
        // to the startsWith test, which reports it: "--velocity loud" ends as "unexpected
        // argument: --velocity".
        const bool hasValue = i + 1 < args.size();
        if (a == "--list")
            list = true;
        else if (a == "--preset" && hasValue)
            options.preset = args[++i];
        else if (a == "--instrument" && hasValue && args[i + 1].containsOnly ("0123456789") && args[i + 1].isNotEmpty())
        {
            // Nine digits at most, so that the number never wraps into another instrument's.
            if (args[i + 1].length() > 9)
                return usage ("--instrument " + args[i + 1] + ": no file holds that many instruments");
            // The largest number that gets here is 999999999, below the int limit of 2147483647.
            options.instrument = args[++i].getIntValue();
        }
        else if (a == "--pattern" && hasValue)
            options.pattern = args[++i];
        else if (a == "--force")
            options.force = true;
        else if (a == "--velocity" && hasValue
                 && (args[i + 1] == "source" || args[i + 1] == "linear" || args[i + 1] == "soundfont"))
        {
            const auto& choice = args[++i];
            // The branch lets in three words only, so the last arm can stand for "source".
            options.velocity = choice == "linear"      ? kit::import::ImportOptions::Velocity::linear
                               : choice == "soundfont" ? kit::import::ImportOptions::Velocity::soundfont
                                                       : kit::import::ImportOptions::Velocity::asSource;
        }
        else if (a == "--verbose")
            verbose = true;
        else if (a.startsWith ("--"))
            return usage ("unexpected argument: " + a);
        else
            positional.add (a);
    }

    if (positional.isEmpty())
        return usage ("expected 'import SOURCE OUT_DIR'");
    const auto source = cwd.getChildFile (positional[0]);

    juce::String error;
    // Listing needs the source alone, so it comes before the test for exactly two positional
    // arguments.
    if (list)
    {
        juce::StringArray lines;
        if (! kit::import::listSource (source, lines, error))
        {
            std::fprintf (stderr, "quellin-kit: %s\n", error.toRawUTF8());
            return 1;
        }
        for (const auto& l : lines)
            std::printf ("%s\n", l.toRawUTF8());
        return 0;
    }

    if (positional.size() != 2)
        return usage ("expected 'import SOURCE OUT_DIR'");

    kit::import::ImportResult result;
    // Declared outside the block so that the bar is destroyed before the outcome is printed, while
    // the result stays readable.
    bool ok = false;
    {
        kit::import::ProgressBar bar;
        const auto outputFolder = cwd.getChildFile (positional[1]);
        // Holds outputFolder by reference, which works because both live until importSet has
        // returned. The leading newline moves the message off a line that is already partly
        // written.
        const auto waiting = [&outputFolder] (const juce::String& holder)
        {
            std::fprintf (stderr, "\nquellin-kit: waiting while another process (%s) puts a set into %s\n",
                          holder.isEmpty() ? "unknown" : holder.toRawUTF8(),
                          outputFolder.getFullPathName().toRawUTF8());
        };
        ok = kit::import::importSet (source, outputFolder, options, result, error, bar.callback(), waiting);
    }
    if (! ok)
    {
        std::fprintf (stderr, "quellin-kit: %s\n", error.toRawUTF8());
        return 1;
    }

    printLibraryComplaints (result.libraryComplaints, verbose);
    for (const auto& w : result.warnings)
        std::fprintf (stderr, "quellin-kit: warning: %s\n", w.toRawUTF8());
    const auto path = result.mappingFile.getFullPathName();
    // The two counts differ when some points sit inside multi points: 100 in all with 88 on the
    // layers prints 12 inside multi points.
    if (result.numAllPoints == result.numPoints)
        std::printf ("wrote %s (%d points)\n", path.toRawUTF8(), result.numPoints);
    else
        std::printf ("wrote %s (%d points: %d on the layers, %d inside multi points)\n", path.toRawUTF8(),
                     result.numAllPoints, result.numPoints, result.numAllPoints - result.numPoints);
    printProblems (result.problems);
    // The set has been written by now, so its problems give 3 and not the 1 of an import that
    // failed.
    return result.problems.isEmpty() ? 0 : 3;
}

int check (const juce::StringArray& args, Usage usage)
{
    // No options are taken here: a flag beside the set makes two arguments and is refused.
    if (args.size() != 1)
        return usage ("expected 'check SET.kmap'");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::StringArray problems;
    {
        kit::import::ProgressBar bar;
        problems = kit::import::checkSet (file, bar.callback());
    }
    printProblems (problems);
    if (problems.isEmpty())
        std::printf ("%s: clean\n", file.getFullPathName().toRawUTF8());
    return problems.isEmpty() ? 0 : 1;
}
} // namespace kitcommands
