// A folder of recordings of several microphone pairs becomes a set of that many channels, every
// channel as recorded, which the check finds clean and quellin-render plays; counts that cannot
// share one monolith are refused by name.
#include "kit/import/ImportSet.h"
#include "loading/DecodedMonolith.h"
#include "support/SampleFixtures.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

/** Noise of 16-bit values within half of full scale (which the writer keeps exactly), different in
    every channel and file. */
juce::AudioBuffer<float> recording (int seed, int channels)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, 4410);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, (float) (random.nextInt (32767) - 16383) / 32768.0f);
    return audio;
}

struct Folder
{
    const char* what;
    std::vector<int> channels; // of C3.wav, D3.flac, ...
    int setChannels;           // 0: refused
    const char* refusal;
};

const Folder folders[] = {
    { "four channels each", { 4, 4 }, 4, "" },
    { "eight channels", { 8 }, 8, "" },
    { "three channels", { 3, 3 }, 3, "" },
    { "mono beside four channels", { 1, 4 }, 4, "" },
    { "stereo beside four channels", { 2, 4 }, 0, "channels and" },
    { "ten channels", { 10 }, 0, "10 channels; a recording may have at most 8" },
};

TEST (ImportChannels, AFolderOfMicrophonePairsBecomesASetOfThatManyChannels)
{
    const char* const names[] = { "C3.wav", "D3.flac" };
    for (const auto& f : folders)
    {
        SCOPED_TRACE (f.what);
        TempFolder dir;
        const auto source = dir / "Grand";
        ASSERT_TRUE (source.createDirectory());
        std::vector<juce::AudioBuffer<float>> written;
        for (size_t i = 0; i < f.channels.size(); ++i)
        {
            juce::String error;
            written.push_back (recording ((int) i + 1, f.channels[i]));
            ASSERT_TRUE (kit::writeAudioFile (source.getChildFile (names[i]), written.back(), rate, 16, error))
                << error;
        }

        kit::import::ImportResult result;
        juce::String error;
        const bool imported = kit::import::importSet (source, dir / "out", {}, result, error);
        if (f.setChannels == 0)
        {
            EXPECT_FALSE (imported);
            EXPECT_TRUE (error.contains (f.refusal)) << error;
            continue;
        }
        ASSERT_TRUE (imported) << error;
        EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");

        // The recordings lie back to back in the monolith, in key order; a mono one feeds every channel.
        const auto monolith = decodeMonolith (result.mappingFile.getSiblingFile ("Grand.flac"), {});
        ASSERT_NE (monolith, nullptr);
        ASSERT_EQ (monolith->frames.getNumChannels(), f.setChannels);
        int at = 0;
        for (const auto& audio : written)
        {
            for (int ch = 0; ch < f.setChannels; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (monolith->frames.getSample (ch, at + i),
                               audio.getSample (juce::jmin (ch, audio.getNumChannels() - 1), i))
                        << "channel " << ch << ", frame " << i;
            at += audio.getNumSamples();
        }

        // The tools read it whole: the check finds it clean and the renderer plays it.
        const auto check = kitprocess::run ({ "check", result.mappingFile.getFullPathName() });
        EXPECT_EQ (check.exitCode, 0) << check.out << check.err;
        ASSERT_TRUE (fixtures::writeNoteMidi (dir / "note.mid", 48, 480));
        for (const char* storage : { "memory", "disk" })
        {
            const auto render = kitprocess::runProgram (QUELLIN_RENDER,
                                                        { "--mapping", result.mappingFile.getFullPathName(), "--midi",
                                                          (dir / "note.mid").getFullPathName(), "--out",
                                                          (dir / "out.wav").getFullPathName(), "--storage", storage });
            EXPECT_EQ (render.exitCode, 0) << storage << ": " << render.out << render.err;
        }
    }
}
} // namespace
