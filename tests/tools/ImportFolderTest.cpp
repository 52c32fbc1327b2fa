/*
 * Writes folders of recordings whose file names carry the key and the velocity or layer, imports
 * them and plays the result to see which recording answers. A recording's position in its table is
 * also the index of its signature, the first 64 frames by which it is recognised, so tables,
 * signatures and expected values must keep one order. The fixture mixes naming styles and file
 * formats in a single folder. Other tests take note names alone, an explicit pattern, and folders
 * in one naming each, stored as Ogg and as FLAC.
 */
#include "kit/import/AudioFiles.h"
#include "kit/import/ImportSet.h"
#include "kit/import/NoteNames.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"
#include "tools/ImportProbe.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

bool writeAiff (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::AiffAudioFormat format;
    // A JUCE file stream opened on an existing file writes at its end, so an old file has to go
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been created, and without this release both would
    // delete it. With no writer made, the early return above leaves the stream to its own pointer.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// One file of the mixed folder. The amplitude both makes the recording and predicts the level it
// should play at.
struct NamedFile
{
    const char* name;
    int key, velocity; // what the name says
    float amplitude;
};

// Four conventions in one folder, two velocity layers on C3, and a file whose name gives no note.
const NamedFile files[] = { { "C3_v40.wav", 48, 40, 0.3f },
                            { "C3_v100.wav", 48, 100, 0.6f },
                            { "E3_v100.flac", 52, 100, 0.5f },
                            { "A3_v90.aiff", 57, 90, 0.4f },
                            { "060-100.flac", 60, 100, 0.7f } };

// Before each test, fills the folder Upright with the recordings listed in files and one more
// whose name holds no note.
class ImportFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto dir = folder / "Upright";
        ASSERT_TRUE (dir.createDirectory());
        for (int i = 0; i < 5; ++i)
        {
            juce::String error;
            const auto file = dir.getChildFile (files[i].name);
            const auto audio = probe::recording (i, files[i].amplitude);
            ASSERT_TRUE (file.hasFileExtension ("aiff") ? writeAiff (file, audio)
                                                        : kit::writeAudioFile (file, audio, rate, 24, error))
                << error;
        }
        // This recording is made with index 9, outside the signatures' 0 to 4, so it is not one of
        // those the tests expect to hear.
        juce::String error;
        ASSERT_TRUE (
            kit::writeAudioFile (dir.getChildFile ("room tone.wav"), probe::recording (9, 0.1f), rate, 16, error));
    }

    // The audio is made again from the same index and amplitude instead of being read from disk,
    // so these arguments must stay the same as in SetUp.
    static probe::Signatures signatures()
    {
        probe::Signatures out;
        for (int i = 0; i < 5; ++i)
        {
            const auto audio = probe::recording (i, files[i].amplitude);
            out.emplace_back (audio.getReadPointer (0), audio.getReadPointer (0) + 64);
        }
        return out;
    }

    /** Sampled keys serve up to half way to their neighbours; a recording serves the velocities
        above the next softer one of its key, the loudest up to 127. */
    static int assigned (int key, int vel)
    {
        // The sampled keys are 48, 52, 57 and 60. Half way from 48 to 52 is key 50, which goes to
        // the lower one; the other borders fall at 54.5 and 58.5. Velocities above 100 still get
        // recording 1, the loudest of key 48.
        if (key >= 46 && key <= 50)
            return vel <= 40 ? 0 : 1;
        if (key >= 51 && key <= 54)
            return 2;
        if (key >= 55 && key <= 58)
            return 3;
        if (key >= 59 && key <= 61)
            return 4;
        // No recording has this index; the tests ask for keys 46 to 61, which the branches above
        // cover.
        return -1;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
};

TEST (NoteNames, ReadTheCommonSpellings)
{
    // C4 is 60 and C-1 is 0, so a key is 12 * (octave + 1) plus the semitone. A result of -1 lies
    // outside the MIDI keys and marks text that is no note. The long run of digits does not fit 32
    // bits and must not wrap round to a valid key.
    const std::pair<const char*, int> cases[] = { { "C4", 60 },           { "c4", 60 },  { "C#4", 61 }, { "Db4", 61 },
                                                  { "cs4", 61 },          { "A0", 21 },  { "C-1", 0 },  { "G9", 127 },
                                                  { "H4", -1 },           { "C", -1 },   { "C-", -1 },  { "c999", -1 },
                                                  { "c99999999999", -1 }, { "c--1", -1 } };
    for (const auto& [name, key] : cases)
        EXPECT_EQ (kit::import::keyFromNoteName (name), key) << name;
}

TEST_F (ImportFolder, EveryKeyAndVelocityPlaysTheRecordingItsNameGives)
{
    kit::import::ImportResult result;
    juce::String error;
    ASSERT_TRUE (kit::import::importSet (folder / "Upright", folder / "out", {}, result, error)) << error;
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    EXPECT_EQ (result.mappingFile.getFileName(), "Upright.kmap");
    // The file without a note is left out with a warning and does not stop the import.
    ASSERT_EQ (result.warnings.size(), 1);
    EXPECT_TRUE (result.warnings[0].contains ("room tone.wav"));

    probe::Player player (result.mappingFile);
    const auto played = probe::playedMap (player, "notes", signatures());
    int differing = 0;
    for (int key = 46; key <= 61; ++key)
        for (int vel = 1; vel < 128; ++vel)
            if (played[(size_t) key][(size_t) vel] != std::vector<int> { assigned (key, vel) })
                ++differing;
    EXPECT_EQ (differing, 0);

    // The prediction uses the recording's amplitude and the velocity played; the velocity in the
    // file name chooses the recording and adds no gain. Key 48 at velocity 30 thus expects
    // amplitude 0.3 scaled by 30 / 127.
    std::vector<probe::ExpectedLevel> expected;
    for (const auto& [key, vel, index] :
         { std::tuple { 48, 30, 0 }, { 48, 110, 1 }, { 52, 100, 2 }, { 57, 90, 3 }, { 60, 100, 4 } })
        expected.push_back ({ key, vel, probe::sineLevelDb (files[index].amplitude, vel / 127.0) });
    const auto spread = probe::heldLevelSpread (player, expected);
    std::printf ("folder per-key level difference spread: %.3f dB\n", spread);
    EXPECT_LT (spread, 0.5);
}

TEST_F (ImportFolder, PatternsNameOtherSchemesAndRoundRobins)
{
    const auto dir = folder / "Robins";
    ASSERT_TRUE (dir.createDirectory());
    juce::String error;
    // Makes Grand-64-take1.wav to Grand-64-take3.wav, three takes of one key whose names say
    // nothing about velocity.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (kit::writeAudioFile (
            dir.getChildFile ("Grand-" + juce::String (64) + "-take" + juce::String (i + 1) + ".wav"),
            probe::recording (i, 0.5f), rate, 16, error));

    kit::import::ImportOptions options;
    // The {key} field takes 64 and {rr} the take number, while the text around them is matched as
    // written, without the extension.
    options.pattern = "Grand-{key}-take{rr}";
    kit::import::ImportResult result;
    ASSERT_TRUE (kit::import::importSet (dir, folder / "out", options, result, error)) << error;

    probe::Player player (result.mappingFile);
    probe::Signatures sigs;
    for (int i = 0; i < 3; ++i)
    {
        const auto audio = probe::recording (i, 0.5f);
        sigs.emplace_back (audio.getReadPointer (0), audio.getReadPointer (0) + 64);
    }
    // The three takes have to share the key and velocity as alternatives, with none replacing
    // another.
    EXPECT_EQ (probe::playedMap (player, "notes", sigs)[64][100], (std::vector<int> { 0, 1, 2 }));

    // An explicit pattern takes the place of the built-in reading of names. None of Upright's
    // files begins with Grand-, so a folder that imports without a pattern is refused with this
    // one.
    EXPECT_FALSE (kit::import::importSet (folder / "Upright", folder / "none", options, result, error));
    EXPECT_TRUE (error.contains ("Upright") && error.contains ("no recordings named")) << error;
}

bool writeOgg (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::OggVorbisAudioFormat format;
    file.deleteFile();
    auto stream = file.createOutputStream();
    // JUCE lists the Ogg qualities from lowest to highest, so the last index keeps the lossy copy
    // closest to its source.
    const int best = format.getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 16, {}, best));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The velocity range is what the import should arrive at, which need not be in the name: C#4v3
// serves velocities 1 to 64 because it is the lower of two layers on its key.
struct NamedRecording
{
    const char* name; // without extension
    int key, loVel, hiVel;
};

struct Naming
{
    const char* what;
    std::vector<NamedRecording> files;
};

// The namings sample libraries use, each read with no pattern. Layer numbers spread over the
// velocities (two layers: up to 64 and 127; one layer: every velocity).
const Naming namings[] = {
    { "note, v, one layer", { { "A0v10", 21, 1, 127 }, { "C1v10", 24, 1, 127 } } },
    { "note, v, layers",
      { { "C#4v3", 61, 1, 64 }, { "C#4v10", 61, 65, 127 }, { "D#4v3", 63, 1, 64 }, { "D#4v10", 63, 65, 127 } } },
    { "note _v velocity", { { "C4_v80", 60, 1, 80 }, { "C4_v127", 60, 81, 127 }, { "D4_v127", 62, 1, 127 } } },
    { "key-velocity", { { "060-100", 60, 1, 100 }, { "060-127", 60, 101, 127 }, { "064-90", 64, 1, 127 } } },
    { "sharps and flats", { { "Cs4_v100", 61, 1, 127 }, { "Eb4_v100", 63, 1, 127 }, { "Bb3_v100", 58, 1, 127 } } },
};

// Each naming is tried in both formats in a folder of its own, so files of one naming cannot
// affect how the layers of another are spread.
TEST (ImportFolderNamings, OggAndFlacFoldersInEachNamingPlayTheRecordingTheirNamesGive)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    for (const auto* extension : { "ogg", "flac" })
        for (const auto& naming : namings)
        {
            SCOPED_TRACE (juce::String (naming.what) + ", " + extension);
            const auto dir = folder / (juce::String (extension) + " " + juce::String (naming.what).replace (",", ""));
            ASSERT_TRUE (dir.createDirectory());
            for (size_t i = 0; i < naming.files.size(); ++i)
            {
                juce::String error;
                const auto file = dir.getChildFile (juce::String (naming.files[i].name) + "." + extension);
                const auto audio = probe::recording ((int) i, 0.5f);
                ASSERT_TRUE (juce::String (extension) == "ogg" ? writeOgg (file, audio)
                                                               : kit::writeAudioFile (file, audio, rate, 16, error))
                    << error;
            }

            kit::import::ImportResult result;
            juce::String error;
            ASSERT_TRUE (kit::import::importSet (dir, dir.getChildFile ("out"), {}, result, error)) << error;
            EXPECT_TRUE (result.warnings.isEmpty()) << result.warnings.joinIntoString ("\n");

            // Recordings told apart by their first frames as the decoder gives them (Ogg is lossy).
            probe::Signatures signatures;
            for (const auto& f : naming.files)
            {
                kit::import::Recording decoded;
                ASSERT_TRUE (kit::import::readRecording (dir.getChildFile (juce::String (f.name) + "." + extension),
                                                         decoded, error))
                    << error;
                signatures.emplace_back (decoded.audio.getReadPointer (0), decoded.audio.getReadPointer (0) + 64);
            }
            probe::Player player (result.mappingFile);
            const auto played = probe::playedMap (player, "notes", signatures);
            for (size_t i = 0; i < naming.files.size(); ++i)
            {
                const auto& f = naming.files[i];
                for (int vel = 1; vel < 128; ++vel)
                {
                    // The comparison works both ways: the recording has to sound alone within its
                    // range and must not do so outside it. C#4v3 is expected at velocity 64 and
                    // fails the test if it still answers at 65.
                    const bool inside = vel >= f.loVel && vel <= f.hiVel;
                    EXPECT_EQ (played[(size_t) f.key][(size_t) vel] == std::vector<int> { (int) i }, inside)
                        << f.name << " at velocity " << vel;
                }
            }
        }
}
} // namespace
