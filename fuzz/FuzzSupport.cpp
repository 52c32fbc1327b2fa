/*
 * Gives the harnesses their files on disk and a check around a whole import. Input bytes reach the
 * code under test through inputFile, which puts them in the "work" folder of the scratch home;
 * importEndsCleanly passes such a file to the importer and judges what is left on disk. The
 * scratch home is made by whichever call asks for it first, so inputFile needs no earlier setup.
 * writeSmallSet stands apart: it writes synthesized tones to the folder it is given.
 */
#include "FuzzSupport.h"

#include "config/PluginConfig.h"
#include "kit/import/ImportSet.h"
#include "model/Identifiers.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace fuzzing
{
juce::File scratchHome()
{
    static const juce::File home = []
    {
        // Static because the exit handler below captures nothing and could not reach a local. The
        // process id keeps parallel runs apart.
        static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("quellin-fuzz-" + juce::String ((int) getpid()));
        // Process ids come round again, so a folder left by a killed run may already exist.
        folder.deleteRecursively();
        folder.createDirectory();
        setenv ("QUELLIN_USER_DATA_DIR", folder.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("QUELLIN_PROGRAMS_DIR", folder.getChildFile ("programs").getFullPathName().toRawUTF8(), 1);
        setenv ("QUELLIN_UPDATE_SERVICE", "http://127.0.0.1:9", 1);
        std::atexit ([] { folder.deleteRecursively(); });
        return folder;
    }();
    return home;
}

bool writeSmallSet (const juce::File& folder)
{
    constexpr double rate = 22050.0;
    kit::MonolithBuilder monolith (2, rate);

    const auto tone = [&] (double hz, double seconds)
    {
        // The cast drops a part frame: 0.05 s at 22050 Hz is 1102.5, giving 1102 frames.
        juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto v = 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
            audio.setSample (0, i, v);
            audio.setSample (1, i, -v);
        }
        return monolith.append (audio);
    };

    const auto notes = kit::layerNode ("notes", "Note On",
                                       { kit::monolithSampler (tone (220.0, 0.2), rate, 57, 100),
                                         kit::monolithSampler (tone (440.0, 0.1), rate, 69, 60) });
    const auto release = kit::layerNode ("release", "Note Off", { kit::monolithSampler (tone (880.0, 0.05), rate, 81, 100) });

    juce::String error;
    return kit::writeSampleSet (folder, setName, kit::mappingNode ({ notes, release }, { { Ids::name, setName } }), monolith, error);
}

juce::File inputFile (const uint8_t* data, size_t size, const char* name)
{
    auto file = scratchHome().getChildFile ("work").getChildFile (name);
    file.getParentDirectory().createDirectory();
    // With size 0 JUCE deletes the file instead, so an empty input returns a path to nothing.
    file.replaceWithData (data, size);
    return file;
}
void importEndsCleanly (const uint8_t* data, size_t size, const char* name)
{
    const auto source = inputFile (data, size, name);
    const auto out = source.getParentDirectory().getChildFile ("out");
    // Output of the previous input must go first, or a failed import would trap below for files it
    // never wrote.
    out.deleteRecursively();

    kit::import::ImportResult result;
    juce::String error;
    if (! kit::import::importSet (source, out, {}, result, error))
    {
        if (error.isEmpty() || out.getNumberOfChildFiles (juce::File::findFilesAndDirectories) != 0)
            __builtin_trap();
    }
    else if (! result.mappingFile.existsAsFile() || ! result.mappingFile.withFileExtension ("flac").existsAsFile())
    {
        __builtin_trap();
    }
}
} // namespace fuzzing
