// quellin-kit: writes and checks sample sets for the instrument.
//   quellin-kit demo OUT_DIR [--seed N]        the demo sample set (--force replaces one already there)
//   quellin-kit demo-midi OUT.mid              the demo performance
//   quellin-kit import SOURCE OUT_DIR [...]    a set from an SF2, SF3, GIG, DLS, SFZ, a Decent Sampler preset,
//                                              library or bundle, or a folder of recordings
//                                              (--force replaces an existing set of the same name;
//                                              --verbose lists each value the reader clamped)
//   quellin-kit import SOURCE --list           the presets or instruments of an SF2, SF3, GIG or DLS file, or
//                                              of a Decent Sampler library or bundle
//   quellin-kit check SET.kmap                 problems of a set; exit status 0 only for a clean set
#include "CommandLine.h"
#include "Commands.h"

#include <cstdio>

namespace
{
const char* const usageText =
    "usage: quellin-kit demo OUT_DIR [--seed N] [--force]\n"
    "       quellin-kit demo-midi OUT.mid\n"
    "       quellin-kit import SOURCE OUT_DIR [--preset BANK:PROGRAM|NAME] [--instrument N] [--pattern PATTERN]\n"
    "                [--force] [--verbose] [--velocity source|linear|soundfont]\n"
    "       quellin-kit import SOURCE --list\n"
    "       quellin-kit check SET.kmap\n"
    "SOURCE is a .sf2, .sf3, .gig, .dls, .sfz, or Decent Sampler .dspreset or .dslibrary file (known by its\n"
    "content, whatever its name), a .dsbundle folder (--preset NAME chooses a library's preset), or a folder\n"
    "of WAV/AIFF/FLAC/Ogg Vorbis files named by note (C4_v80.wav, A0v10.ogg, 060-100.flac); PATTERN uses\n"
    "{note}, {key}, {vel}, {layer}, {rr} and *, e.g. 'Piano_{note}_{vel}'.\n";

int usage (const juce::String& problem)
{
    std::fprintf (stderr, "quellin-kit: %s\n%s", problem.toRawUTF8(), usageText);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    auto args = commandLineArguments (argc, argv);

    if (args.isEmpty())
        return usage ("expected a command");

    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::fputs (usageText, stdout);
        return 0;
    }

    const auto command = args[0];
    args.remove (0);

    if (command == "demo")
        return kitcommands::demo (args, usage);
    if (command == "demo-midi")
        return kitcommands::demoMidi (args, usage);
    if (command == "import")
        return kitcommands::import (args, usage);
    if (command == "check")
        return kitcommands::check (args, usage);

    return usage ("unknown command '" + command + "'");
}
