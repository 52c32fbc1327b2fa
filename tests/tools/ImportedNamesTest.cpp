// What reaches a set from outside its own code: names with control characters or in Latin-1, file
// names the file system barely takes, sources that ask for more mapping than the instrument reads,
// and paths the tools are handed in UTF-8. Each source is built here and run through the real tool.
#include "loading/MappingFile.h"
#include "model/Identifiers.h"
#include "model/UntrustedXml.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"
#include "support/Sf2Writer.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

#include <DLS.h>

namespace
{
constexpr double rate = 44100.0;

void writeWav (const juce::File& file)
{
    juce::String error;
    ASSERT_TRUE (kit::writeAudioFile (file, fixtures::sineWave (440.0, 0.2, rate), rate, 16, error)) << error;
}

void writeText (const juce::File& file, const std::string& text)
{
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}

/** A SoundFont of one preset playing one sine on every key; each `from` byte in the written preset
    and instrument names becomes `to`, which is how bytes that are not UTF-8 get into them. */
juce::File writeSf2 (const juce::File& file, const juce::String& presetName, char from = 0, char to = 0)
{
    sf2test::Sample sample;
    sample.name = "tone";
    for (int i = 0; i < 8820; ++i)
        sample.frames.push_back (0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    sf2test::Preset preset;
    preset.name = presetName;
    preset.zones = { { 0 } };
    EXPECT_TRUE (sf2test::write (file, { sample }, { preset }));

    if (from != 0)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* data = static_cast<char*> (bytes.getData());
        const auto name = presetName.toStdString();
        for (auto* at = data;
             (at = std::search (at, data + bytes.getSize(), name.begin(), name.end())) != data + bytes.getSize();
             at += name.size())
            std::replace (at, at + name.size(), from, to);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
    return file;
}

/** A DLS instrument named with these bytes, one region playing a sine on every key. */
juce::File writeDls (const juce::File& file, const std::string& instrumentName)
{
    constexpr int frames = 8820;
    DLS::File dls;
    auto* sample = dls.AddSample();
    sample->Channels = 1;
    sample->BitDepth = 16;
    sample->FrameSize = 2;
    sample->SamplesPerSecond = (uint32_t) rate;
    sample->Resize (frames);
    auto* instrument = dls.AddInstrument();
    instrument->pInfo->Name = instrumentName;
    auto* region = instrument->AddRegion();
    region->SetKeyRange (0, 127);
    region->UnityNote = 60;
    region->SetSample (sample);
    dls.Save (file.getFullPathName().toStdString());

    std::vector<int16_t> tone (frames);
    for (int i = 0; i < frames; ++i)
        tone[(size_t) i] = (int16_t) (16000.0 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    sample->Write (tone.data(), frames);
    return file;
}

juce::File writeSfz (const juce::File& folder, const juce::String& fileName, const juce::String& sampleName)
{
    writeWav (folder.getChildFile (sampleName));
    // Written under a short name first: a replacement's temporary name would not fit a long one.
    const auto sfz = folder.getChildFile (fileName), written = folder.getChildFile ("written.sfz");
    writeText (written, ("<region> sample=" + sampleName + "\n").toStdString());
    EXPECT_TRUE (written.moveFileTo (sfz));
    return sfz;
}

struct NamesCase
{
    const char* what;
    /** Builds the source in the folder and returns it. */
    std::function<juce::File (const juce::File& folder)> build;
    juce::String setFile; // the mapping's file name
    juce::String setName; // its "name"
};

const juce::String umlauts120 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 120);

std::vector<NamesCase> namesCases()
{
    return {
        { "SoundFont preset name with a control character",
          [] (const juce::File& f) { return writeSf2 (f.getChildFile ("font.sf2"), "Grand\x02Piano"); }, "font.kmap",
          "Grand Piano" },
        { "SoundFont preset name ending in control characters",
          [] (const juce::File& f) { return writeSf2 (f.getChildFile ("font.sf2"), "Grand\x1b\x7f"); }, "font.kmap",
          "Grand" },
        { "SoundFont preset name in Latin-1",
          [] (const juce::File& f) { return writeSf2 (f.getChildFile ("font.sf2"), "Fl~gel", '~', '\xfc'); },
          "font.kmap", juce::String::fromUTF8 ("Fl\xc3\xbcgel") },
        { "SoundFont preset name in Windows' Latin-1",
          [] (const juce::File& f) { return writeSf2 (f.getChildFile ("font.sf2"), "Grand ~ Soft", '~', '\x96'); },
          "font.kmap", juce::String::fromUTF8 ("Grand \xe2\x80\x93 Soft") },
        { "SoundFont preset name holding U+FFFF",
          [] (const juce::File& f)
          { return writeSf2 (f.getChildFile ("font.sf2"), juce::String::fromUTF8 ("Grand\xef\xbf\xbf")); },
          "font.kmap", juce::String::fromUTF8 ("Grand\xef\xbf\xbd") },
        { "SoundFont preset name of control characters only",
          [] (const juce::File& f) { return writeSf2 (f.getChildFile ("font.sf2"), "\x01\x02\x03"); }, "font.kmap",
          "font" },
        { "DLS instrument name with a control character and Latin-1",
          [] (const juce::File& f) { return writeDls (f.getChildFile ("spinet.dls"), "Spin\xe9t\x07"); }, "spinet.kmap",
          juce::String::fromUTF8 ("Spin\xc3\xa9t") },
        { "SFZ and its sample file named with control characters",
          [] (const juce::File& f) { return writeSfz (f, "pi\001ano.sfz", "a\002.wav"); }, "pi ano.kmap", "pi ano" },
        { "SFZ file name starting with dots", [] (const juce::File& f) { return writeSfz (f, "..quiet.sfz", "a.wav"); },
          "quiet.kmap", "..quiet" },
        { "SFZ file name of 240 bytes", [] (const juce::File& f) { return writeSfz (f, umlauts120 + ".sfz", "a.wav"); },
          umlauts120.substring (0, 100) + ".kmap", umlauts120 },
        { "folder name with a control character",
          [] (const juce::File& f)
          {
              const auto folder = f.getChildFile ("Kit\x03");
              folder.createDirectory();
              writeWav (folder.getChildFile ("C4.wav"));
              return folder;
          },
          "Kit.kmap", "Kit" },
    };
}

class ImportedNames : public ::testing::TestWithParam<NamesCase>
{
};

TEST_P (ImportedNames, ReachTheSetCleanedAndTheInstrumentReadsIt)
{
    TempFolder folder;
    const auto& c = GetParam();
    const auto source = c.build (folder.get());
    const auto out = folder / "out";
    const auto outcome = kitprocess::run ({ "import", source.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.out << outcome.err;

    const auto mapping = out.getChildFile (c.setFile);
    ASSERT_TRUE (mapping.existsAsFile()) << outcome.out;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (UntrustedXml::checkFile (mapping, UntrustedXml::mappingLimits), juce::String());

    const auto entry = readMappingFile (mapping, out);
    ASSERT_FALSE (entry.isEmpty());
    EXPECT_EQ (entry.mapping[Ids::name].toString(), c.setName);
    EXPECT_EQ (entry.mapping[Ids::monolithpath].toString(), mapping.withFileExtension ("flac").getFileName());
}

INSTANTIATE_TEST_SUITE_P (Cases, ImportedNames, ::testing::ValuesIn (namesCases()),
                          [] (const auto& info) { return testName (info.param.what); });

/** Round robins of 8 on each key from 21 and each of 25 velocity runs: 1.5 kB of mapping a
    region. */
std::string roundRobins (int keys)
{
    std::string text = "<group> seq_length=8\n";
    for (int key = 21; key < 21 + keys; ++key)
        for (int v = 0; v < 25; ++v)
            for (int position = 1; position <= 8; ++position)
                text += "<region> sample=a.wav key=" + std::to_string (key) + " lovel=" + std::to_string (1 + v * 5)
                        + " hivel=" + std::to_string (5 + v * 5) + " seq_position=" + std::to_string (position) + "\n";
    return text;
}

/** Each region over 28 keys from its own, each starting at its own velocity. */
std::string overlapping (int regions)
{
    std::string text;
    for (int i = 0; i < regions; ++i)
        text += "<region> sample=a.wav lokey=" + std::to_string (i % 100) + " hikey=" + std::to_string (i % 100 + 27)
                + " lovel=" + std::to_string (1 + i % 120) + " pitch_keycenter=" + std::to_string (i % 100) + "\n";
    return text;
}

struct SizeCase
{
    const char* what;
    std::function<std::string()> sfz;
    int exitCode;
    const char* expected; // in the output
};

class MappingSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P (MappingSize, FitsWhatTheInstrumentReadsOrIsRefusedBeforeAnythingIsWritten)
{
    TempFolder folder;
    const auto& c = GetParam();
    writeWav (folder / "a.wav");
    writeText (folder / "piano.sfz", c.sfz());
    const auto out = folder / "out";
    // The deadline only guards against a hang: a sanitizer build takes half a minute here.
    const auto outcome = kitprocess::run (
        { "import", (folder / "piano.sfz").getFullPathName(), out.getFullPathName() }, 300.0);

    // A set that is written may still hold what check reports (3): one-key regions leave the keys
    // above the last to its recording. Only the size is judged here.
    if (c.exitCode == 0)
        EXPECT_TRUE (outcome.exitCode == 0 || outcome.exitCode == 3) << outcome.out << outcome.err;
    else
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE ((outcome.out + outcome.err).contains (c.expected)) << outcome.out << outcome.err;
    if (c.exitCode == 0)
        EXPECT_EQ (UntrustedXml::checkFile (out.getChildFile ("piano.kmap"), UntrustedXml::mappingLimits),
                   juce::String());
    else
        EXPECT_FALSE (out.exists());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MappingSize,
    ::testing::ValuesIn (std::vector<SizeCase> {
        // 15.4 MB, one element a line (wrapped at 60 columns it was 18.1 MB); counted as the file
        // holds them, multi points and the points inside them alike.
        { "12000 regions in round robins of 8", [] { return roundRobins (60); }, 0,
          "piano.kmap (34020 points: 3780 on the layers, 30240 inside multi points)" },
        // Refused once its text is measured.
        { "14000 regions in round robins of 8", [] { return roundRobins (70); }, 1,
          "piano.sfz: the mapping would be 17.2 MB, more than the instrument reads (16.0 MB)" },
        // Refused while the mapping is built, long before it is all there.
        { "300 regions overlapping over 28 keys", [] { return overlapping (300); }, 1,
          "more than the instrument reads (16.0 MB): its 319346 sampler points are too many" },
    }),
    [] (const auto& info) { return testName (info.param.what); });

TEST (RenderNames, PathsInUtf8AreReadAndWrittenAsGiven)
{
    TempFolder dir;
    const auto setFolder = dir / juce::String::fromUTF8 ("Fl\xc3\xbcgel");
    setFolder.createDirectory();
    fixtures::writeSingleLayerSet (setFolder, "set", { fixtures::sineWave (220.0, 0.5, rate) }, { 60 }, rate);

    const auto midiFile = dir / juce::String::fromUTF8 ("St\303\274ck.mid");
    ASSERT_TRUE (fixtures::writeNoteMidi (midiFile, 60, 240.0));

    const auto wav = dir / juce::String::fromUTF8 ("Ausgabe-\xc3\xb6.wav");
    const auto outcome = kitprocess::runProgram (
        QUELLIN_RENDER, { "--mapping", setFolder.getChildFile ("set.kmap").getFullPathName(), "--midi",
                          midiFile.getFullPathName(), "--out", wav.getFullPathName(), "--tail", "0.1" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFiles), 2); // the MIDI file and the render
    EXPECT_TRUE (outcome.out.contains (wav.getFullPathName())) << outcome.out;
}
} // namespace
