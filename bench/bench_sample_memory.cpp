// Memory of a loaded sample set against its size decoded as floats, on a 16-bit monolith of over
// 100 MB so decoded in which 51 of 123 points reuse a recording (held at its own 16 bits), or on
// any set given as `bench_sample_memory MAPPING.kmap` (an imported piano, say): what the process holds once loaded
// (VmRSS) and at the peak of the load (VmHWM, reset just before it), both over what it held before the load.
#include "LargeSampleSet.h"
#include "engine/PointSynthesizer.h"
#include "loading/DecodedMonolith.h"
#include "loading/FlacDecoding.h"

#include <fstream>

int main (int argc, char** argv)
{
    // The set is written by a child process, so this one's high-water mark knows only the load.
    if (argc > 1 && juce::String (argv[1]) == "--write")
        return largeSet::ensureWritten() ? 0 : 1;

    const bool givenSet = argc > 1;
    const auto mappingFile = givenSet ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : largeSet::mappingFile();
    if (! givenSet && ! largeSet::mappingFile().existsAsFile())
    {
        juce::ChildProcess writer;
        if (! writer.start (
                juce::StringArray {
                    juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "--write" },
                0)
            || ! writer.waitForProcessToFinish (600000) || writer.getExitCode() != 0)
        {
            std::printf ("summary: FAILED, the benchmark set could not be written\n");
            return 1;
        }
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);

    const auto entry = readMappingFile (mappingFile, mappingFile.getParentDirectory());
    if (entry.isEmpty())
    {
        std::printf ("summary: FAILED, %s is no usable set\n", mappingFile.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto before = largeSet::statusBytes ("VmRSS");
    std::ofstream ("/proc/self/clear_refs") << "5"; // peak := now

    synth.loadMapping (entry);
    synth.waitForLoader (-1);
    synth.collectReleasedReferences();

    const auto resident = largeSet::statusBytes ("VmRSS") - before;
    const auto peak = largeSet::statusBytes ("VmHWM") - before;
    FlacDecoding::StreamInfo info;
    const auto decoded = givenSet && FlacDecoding::readStreamInfo (juce::File (entry.monolithPath), info)
                             ? (double) info.frames * info.channels * sizeof (float)
                             : largeSet::decodedBytes();

    std::printf ("monolith decoded as floats %.1f MB; monoliths alive %d\n", decoded / 1e6,
                 DecodedMonolith::numAlive());
    std::printf ("resident after the load +%.1f MB (%.3fx), peak during it +%.1f MB (%.3fx)\n", resident / 1e6,
                 resident / decoded, peak / 1e6, peak / decoded);
    std::printf ("summary: loaded set resident %.3fx its size as floats (target <= 0.55), peak %.3fx (target <= 0.6)\n",
                 resident / decoded, peak / decoded);
    return resident / decoded <= 0.55 && peak / decoded <= 0.6 ? 0 : 1;
}
