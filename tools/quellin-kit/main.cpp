// quellin-kit: writes sample sets for the instrument.
//   quellin-kit demo OUT_DIR [--seed N]     the demo sample set
//   quellin-kit demo-midi OUT.mid           the demo performance
#include "kit/DemoPerformance.h"
#include "kit/DemoPiano.h"

#include <cstdio>

namespace
{
int usage (const char* problem)
{
    std::fprintf (stderr, "quellin-kit: %s\nusage: quellin-kit demo OUT_DIR [--seed N]\n       quellin-kit demo-midi OUT.mid\n",
                  problem);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "demo-midi")
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));
        juce::String error;
        if (! kit::writeDemoPerformance (file, error))
        {
            std::fprintf (stderr, "quellin-kit: %s\n", error.toRawUTF8());
            return 1;
        }
        std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
        return 0;
    }

    if (argc < 3 || juce::String (argv[1]) != "demo")
        return usage ("expected 'demo OUT_DIR' or 'demo-midi OUT.mid'");

    juce::uint32 seed = 1;
    for (int i = 3; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--seed" && i + 1 < argc && juce::String (argv[i + 1]).containsOnly ("0123456789"))
            seed = (juce::uint32) juce::String (argv[++i]).getLargeIntValue();
        else
            return usage (("unexpected argument: " + arg).toRawUTF8());
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));
    juce::String error;
    if (! kit::writeDemoSet (folder, seed, error))
    {
        std::fprintf (stderr, "quellin-kit: %s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("wrote %s\n", folder.getChildFile (juce::String (kit::demoBaseName) + ".kmap").getFullPathName().toRawUTF8());
    return 0;
}
