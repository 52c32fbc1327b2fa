// quellin-render --automate: a parameter moved during an offline render, at the frame its time
// names, as a host's automation would move it; and --param, the value it starts from.
#include "KitProcess.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

struct RenderSet
{
    RenderSet()
    {
        fixtures::writeSingleLayerSet (dir.get(), "tone", { fixtures::sineWave (441.0, 3.0, rate, 0.5f) }, { 69 },
                                       rate);
        fixtures::writeNoteMidi (dir / "note.mid", 69, 1920.0); // held 2 s
    }

    /** Renders the note with the extra arguments; the audio when the tool succeeded. */
    juce::AudioBuffer<float> render (const juce::StringArray& extra, kitprocess::Outcome& outcome)
    {
        const auto wav = dir / "out.wav";
        wav.deleteFile();
        juce::StringArray args { "--mapping", (dir / "tone.kmap").getFullPathName(),
                                 "--midi",    (dir / "note.mid").getFullPathName(),
                                 "--out",     wav.getFullPathName(),
                                 "--tail",    "0.5",
                                 "--block",   "512" };
        args.addArray (extra);
        outcome = kitprocess::runProgram (QUELLIN_RENDER, args);

        juce::AudioBuffer<float> audio;
        if (! wav.existsAsFile())
            return audio;
        juce::WavAudioFormat format;
        if (std::unique_ptr<juce::AudioFormatReader> reader {
                format.createReaderFor (wav.createInputStream().release(), true) })
        {
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }
        return audio;
    }

    TempFolder dir;
};

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        if (a.getSample (0, i) != b.getSample (0, i))
            return i;
    return -1;
}

TEST (RenderAutomation, MovesTheParameterAtTheFrameItsTimeNames)
{
    RenderSet set;
    kitprocess::Outcome plain, automated;
    const auto still = set.render ({}, plain);
    ASSERT_EQ (plain.exitCode, 0) << plain.err;

    // Given out of order: applied in time order. 0.3 s is frame 14400, inside the 29th block of 512
    // (and no zero crossing of the 441 Hz tone, so the first frame of the ramp shows).
    const auto moved = set.render ({ "--automate", "1.2:outputvol=0", "--automate", "0.3:outputvol=-20" }, automated);
    ASSERT_EQ (automated.exitCode, 0) << automated.err;
    ASSERT_EQ (moved.getNumSamples(), still.getNumSamples());

    EXPECT_EQ (firstDifference (still, moved), 14400) << "the block is split where the automation falls";

    // The output level ramps over 2000 frames to -20 dB, and back to 0 dB from 1.2 s.
    const auto level = [&] (double from) {
        return decibels (rms (moved, 0, (int) (from * rate), 4800))
               - decibels (rms (still, 0, (int) (from * rate), 4800));
    };
    EXPECT_NEAR (level (0.5), -20.0, 0.01);
    EXPECT_NEAR (level (1.4), 0.0, 0.01);
}

/** An argument of an option and what the refusal of it says. */
struct Refusal
{
    const char* argument;
    const char* message;
};

/** Each argument, given to the option, exits 2 with its message and renders nothing. */
void expectRefused (RenderSet& set, const char* option, std::initializer_list<Refusal> cases)
{
    for (const auto& c : cases)
    {
        kitprocess::Outcome outcome;
        set.render ({ option, c.argument }, outcome);
        EXPECT_EQ (outcome.exitCode, 2) << c.argument << ": " << outcome.err;
        EXPECT_TRUE (outcome.err.contains (c.message)) << c.argument << ": " << outcome.err;
        EXPECT_FALSE ((set.dir / "out.wav").exists()) << c.argument;
    }
}

TEST (RenderAutomation, BadAutomationsAreRefusedWithAMessage)
{
    RenderSet set;
    expectRefused (set, "--automate",
                   {
                       { "0.3:outputvol", "--automate wants SECONDS:ID=VALUE" },
                       { "outputvol=-6", "--automate wants SECONDS:ID=VALUE" },
                       { "0.3:=-6", "--automate wants SECONDS:ID=VALUE" },
                       { "soon:outputvol=-6", "the time must be a number of seconds" },
                       { "-1:outputvol=-6", "the time must be a number of seconds" },
                       { "nan:outputvol=-6", "the time must be a number of seconds" },
                       { "0.3:outputvol=quiet", "the value must be a number" },
                       { "0.3:outputvol=-6dB", "the value must be a number" },
                       { "0.3:nosuch=1", "no parameter with the ID nosuch" },
                       { "0.3:outputvol=40", "outputvol takes -60 to 20, not 40" },
                       { "0.3:polyphony=4", "polyphony takes 16 to 256, not 4" },
                       { "60:outputvol=-6", "past the end of the render" },
                   });
}

TEST (RenderParameters, ValuesThatAreNoNumberOrOutOfRangeAreRefusedWithAMessage)
{
    RenderSet set;
    expectRefused (set, "--param",
                   {
                       { "outputvol=quiet", "--param outputvol=quiet: the value must be a number" },
                       { "outputvol=", "the value must be a number" },
                       { "outputvol=nan", "the value must be a number" },
                       { "outputvol=inf", "the value must be a number" },
                       { "sampleoffset=1e30", "--param: sampleoffset takes 0 to 3, not 1e+30" },
                       { "polyphony=-99999999999", "polyphony takes 16 to 256, not" },
                       { "velocitycurve=0", "velocitycurve takes 0.25 to 4, not 0" },
                   });

    kitprocess::Outcome outcome;
    set.render ({ "--param", "outputvol=-6" }, outcome);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
}
} // namespace
