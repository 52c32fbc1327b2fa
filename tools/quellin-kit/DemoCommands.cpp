/*
 * Runs the two demo commands: check the arguments, resolve the output path against the working
 * directory, write, then report. A bad argument returns whatever usage returns, a failed write 1
 * and success 0.
 */
#include "Commands.h"
#include "kit/DemoPerformance.h"
#include "kit/DemoPiano.h"

#include <cstdio>

namespace kitcommands
{
int demoMidi (const juce::StringArray& args, Usage usage)
{
    if (args.size() != 1)
        return usage ("expected 'demo-midi OUT.mid'");

    // getChildFile takes an absolute path as it stands, so only relative ones land under the
    // working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::String error;
    if (! kit::writeDemoPerformance (file, error))
    {
        std::fprintf (stderr, "quellin-kit: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    return 0;
}

int demo (const juce::StringArray& args, Usage usage)
{
    if (args.isEmpty())
        return usage ("expected 'demo OUT_DIR'");

    juce::uint32 seed = 1;
    bool force = false;
    for (int i = 1; i < args.size(); ++i)
    {
        // containsOnly is true for an empty string, hence the extra test. "--seed" without digits
        // after it is reported as unexpected. The cast keeps the low 32 bits: 4294967297 gives
        // seed 1.
        if (args[i] == "--seed" && i + 1 < args.size() && args[i + 1].containsOnly ("0123456789")
            && args[i + 1].isNotEmpty())
            seed = (juce::uint32) args[++i].getLargeIntValue();
        else if (args[i] == "--force")
            force = true;
        else
            return usage ("unexpected argument: " + args[i]);
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::String error;
    if (! kit::writeDemoSet (folder, seed, error, force))
    {
        std::fprintf (stderr, "quellin-kit: %s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("wrote %s\n",
                 folder.getChildFile (juce::String (kit::demoBaseName) + ".kmap").getFullPathName().toRawUTF8());
    return 0;
}
} // namespace kitcommands
