// SoundFont 3 (Ogg Vorbis samples), sources known by their content rather than their name, RIFF
// chunks without pad bytes, and the reading library's complaints condensed.
#include "kit/SampleSetWriter.h"
#include "kit/import/ImportSet.h"
#include "kit/import/SourceReaders.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/SampleFixtures.h"
#include "support/Sf2Writer.h"
#include "tools/ImportProbe.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

#include <DLS.h>
#include <gig.h>

namespace
{
constexpr int rate = 44100;

std::vector<float> sine (double hz, float amplitude, int frames)
{
    std::vector<float> out ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    return out;
}

/** Two samples, the upper one looped over whole periods, with an attenuation, a fine tune and a
    pitch correction: what an SF3 must carry as its SF2 does. */
struct Font
{
    std::vector<sf2test::Sample> samples;
    sf2test::Preset preset;

    Font()
    {
        sf2test::Sample low;
        low.name = "low";
        low.root = 57;
        low.pitchCorrection = -7;
        low.frames = sine (220.0, 0.5f, rate);
        sf2test::Sample high;
        high.name = "high";
        high.root = 69;
        high.frames = sine (441.0, 0.3f, rate / 2);
        // At 441 Hz a period is exactly 100 frames, so the 300 frames from 5000 to 5300 hold three
        // of them and the loop closes without a jump.
        high.loopStart = 5000, high.loopEnd = 5300;
        samples = { low, high };

        preset.name = "Grand";
        // The low zone carries an attenuation of 60 centibels and, as its seventh value, a fine
        // tune of 12, which comes on top of the sample's own correction of -7. The split lies
        // between keys 63 and 64.
        preset.zones = { { 0, 0, 63, 0, 127, 60, 12 }, { 1, 64, 127, 0, 127, 0 } };
        preset.zones[1].loop = true;
    }

    // The default layout writes a plain SF2, so the same samples and zones can be written in both
    // formats and compared.
    bool write (const juce::File& file, const sf2test::Layout& layout = {}) const
    {
        return sf2test::write (file, samples, { preset }, layout);
    }
};

// The first member selects Ogg Vorbis samples; the second, set to false in a case below, leaves
// out the pad bytes.
const sf2test::Layout soundFont3 { true };

// A failed import returns an empty File, while one that finished with problems still returns its
// mapping file and puts the problems into error. Callers therefore check that error is empty, and
// should pass it in empty.
juce::File import (const juce::File& source, const juce::File& out, juce::String& error)
{
    kit::import::ImportResult result;
    if (! kit::import::importSet (source, out, {}, result, error))
        return {};
    if (! result.problems.isEmpty())
        error = result.problems.joinIntoString ("\n");
    return result.mappingFile;
}

// Stops at the first layer with a point at the key and velocity 0.8; null when there is none or it
// is not a SamplerSoundPoint. The caller does not own the point and must not use it after the
// player is gone.
SamplerSoundPoint* pointOf (probe::Player& player, int key)
{
    for (auto* layer : player.processor.synth.layers)
        if (auto point = layer->findPoint (1, key, 0.8f))
            return dynamic_cast<SamplerSoundPoint*> (point.get());
    return nullptr;
}

// Nothing is written or imported before a test starts: each test gets its own folder and a fresh
// font, and writes the variants it needs.
class ImportSf3 : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    TempFolder folder;
    Font font;
};

TEST_F (ImportSf3, PlaysAsTheSameFontWrittenAsSf2)
{
    ASSERT_TRUE (font.write (folder / "Grand.sf2"));
    // The two fonts need different names because both sets go into one folder, where a second set
    // of the same name would be refused.
    ASSERT_TRUE (font.write (folder / "Grand Ogg.sf3", soundFont3));
    juce::String error;
    const auto fromSf2 = import (folder / "Grand.sf2", folder / "out", error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto fromSf3 = import (folder / "Grand Ogg.sf3", folder / "out", error);
    ASSERT_TRUE (error.isEmpty()) << error;

    // Recordings of the decoded length, held at the 16 bits the font was made from.
    kit::import::SourceInstrument sf2, sf3;
    ASSERT_TRUE (kit::import::readSource (folder / "Grand.sf2", {}, sf2, error)) << error;
    ASSERT_TRUE (kit::import::readSource (folder / "Grand Ogg.sf3", {}, sf3, error)) << error;
    ASSERT_EQ (sf3.recordings.size(), sf2.recordings.size());
    for (size_t i = 0; i < sf3.recordings.size(); ++i)
    {
        EXPECT_EQ (sf3.recordings[i].numFrames(), sf2.recordings[i].numFrames()) << sf3.recordings[i].name;
        EXPECT_EQ (sf3.recordings[i].bitsPerSample, 16) << sf3.recordings[i].name;
    }

    probe::Player a (fromSf2), b (fromSf3);
    double largest = 0.0;
    // Both root keys, both sides of the split, and a far key at either end, where the recordings
    // are repitched.
    for (const int key : { 30, 57, 63, 64, 69, 100 })
    {
        for (const int velocity : { 30, 100 })
        {
            const double difference = probe::heldLevelDb (b, key, velocity) - probe::heldLevelDb (a, key, velocity);
            // Vorbis is lossy, so levels may stray by 0.2 dB. The settings compared below are not
            // encoded audio and have to be equal.
            EXPECT_NEAR (difference, 0.0, 0.2) << "key " << key << ", velocity " << velocity;
            largest = juce::jmax (largest, std::abs (difference));
        }

        auto* p = pointOf (a, key);
        auto* q = pointOf (b, key);
        ASSERT_TRUE (p != nullptr && q != nullptr) << "key " << key;
        EXPECT_EQ (q->rootMidiNote.get(), p->rootMidiNote.get()) << "key " << key;
        EXPECT_EQ (q->detuneCents.get(), p->detuneCents.get()) << "key " << key;
        EXPECT_EQ (q->loopMode.get(), p->loopMode.get()) << "key " << key;
        EXPECT_EQ (q->loopStart.get(), p->loopStart.get()) << "key " << key;
        EXPECT_EQ (q->loopEnd.get(), p->loopEnd.get()) << "key " << key;
    }
    // The comparison above would also hold if both imports had lost the loop, so its presence is
    // checked by itself.
    EXPECT_EQ (pointOf (b, 69)->loopMode.get(), LoopMode::loopOn);
    std::printf ("largest level difference from the SF2: %.4f dB\n", largest);
}

/** Appends a chunk of odd size at the end of a RIFF file, with no pad byte after it. */
bool appendOddChunk (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;
    // Four bytes of name, four of little-endian size (5) and five of content make 13. The length
    // is given explicitly because the size field contains zero bytes.
    data.append ("junk\x05\x00\x00\x00odd!!", 13);
    // The RIFF size sits at offset 4 and leaves out its own 8-byte header. It has to grow with the
    // appended chunk, or the new bytes would lie outside the declared content.
    const auto size = juce::ByteOrder::swapIfBigEndian ((juce::uint32) data.getSize() - 8);
    data.copyFrom (&size, 4, 4);
    return file.replaceWithData (data.getData(), data.getSize());
}

TEST_F (ImportSf3, OddSizedChunksWithoutTheirPadByteReadAsOtherReadersReadThem)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> write;
    };
    const Case cases[] = {
        { "an SF3 whose sample chunk is odd-sized, the lists after it unpadded",
          [this] (const juce::File& f) {
              return font.write (f, { true, false });
          } },
        { "an SF2 whose file ends with an odd-sized chunk",
          [this] (const juce::File& f) { return font.write (f) && appendOddChunk (f); } },
    };
    for (const auto& c : cases)
    {
        // The cases share this name, so the SF3 is read under .sf2 too. Each has its own output
        // folder, so neither import meets an existing set.
        const auto source = folder / "odd.sf2";
        ASSERT_TRUE (c.write (source)) << c.what;
        juce::String error;
        const auto mapping = import (source, folder / c.what, error);
        EXPECT_TRUE (error.isEmpty()) << c.what << ": " << error;
        EXPECT_TRUE (mapping.existsAsFile()) << c.what;
    }
}

/** A DLS (DLS::File) or GigaSampler (gig::File) instrument of one sample, written with libgig. */
template <typename Format>
bool writeDownloadable (const juce::File& path)
{
    Format file;
    auto* sample = file.AddSample();
    sample->Channels = 1;
    sample->BitDepth = 16;
    sample->FrameSize = 2;
    sample->SamplesPerSecond = rate;
    // libgig wants the length set before Save and the frames written after it: Save lays out the
    // space in the file that Write then fills.
    sample->Resize (rate / 2);
    auto* instrument = file.AddInstrument();
    instrument->pInfo->Name = "Spinet";
    auto* region = instrument->AddRegion();
    region->SetKeyRange (0, 127);
    region->VelocityRange.low = 0;
    region->VelocityRange.high = 127;
    region->SetSample (sample);
    // A gig region plays through its dimension regions, so the sample is set there as well. A DLS
    // region has no such member, and without if constexpr that version would not compile.
    if constexpr (std::is_same_v<Format, gig::File>)
        region->pDimensionRegions[0]->pSample = sample;
    file.Save (path.getFullPathName().toStdString());
    std::vector<int16_t> frames ((size_t) rate / 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = (int16_t) (8000.0 * std::sin (0.05 * (double) i));
    // Write returns how many frames it wrote, so a short count is reported as a failure.
    return sample->Write (frames.data(), frames.size()) == frames.size();
}

TEST_F (ImportSf3, SourcesAreKnownByTheirContentWhateverTheirName)
{
    // Serves twice: as the sample the SFZ case refers to, which must lie beside it, and as the WAV
    // that is copied to a .sf2 name.
    const auto wav = folder / "a.wav";
    {
        juce::String error;
        ASSERT_TRUE (kit::writeAudioFile (wav, fixtures::sineWave (440.0, 0.5, rate), rate, 16, error)) << error;
    }
    struct Case
    {
        const char* what;
        const char* name;
        std::function<bool (const juce::File&)> write;
        const char* expected; // in the error; empty when the import succeeds
    };
    // The names differ before the extension too, because the sets share one output folder and are
    // named after their sources.
    const Case cases[] = {
        { "an SF3 named .sf2", "a.sf2", [this] (const juce::File& f) { return font.write (f, soundFont3); }, "" },
        { "an SF2 named .sf3", "b.sf3", [this] (const juce::File& f) { return font.write (f); }, "" },
        { "a link named .sf3 to an SF2", "c.sf3",
          [this] (const juce::File& f)
          { return font.write (folder / "real.sf2") && (folder / "real.sf2").createSymbolicLink (f, true); },
          "" },
        { "an SF3 named .dls", "d.dls", [this] (const juce::File& f) { return font.write (f, soundFont3); }, "" },
        { "a DLS named .sf2", "e.sf2", writeDownloadable<DLS::File>, "" },
        { "a GigaSampler file named .dls", "e2.dls", writeDownloadable<gig::File>, "" },
        { "an SFZ named .txt", "f.txt",
          [] (const juce::File& f) { return f.replaceWithText ("// piano\n<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60\n"); }, "" },
        { "a WAV named .sf2", "g.sf2", [wav] (const juce::File& f) { return wav.copyFileTo (f); },
          "unknown kind of source" },
        { "a text named .sf3", "h.sf3", [] (const juce::File& f) { return f.replaceWithText ("not a font\n"); },
          "unknown kind of source" },
    };
    for (const auto& c : cases)
    {
        const auto source = folder / c.name;
        ASSERT_TRUE (c.write (source)) << c.what;
        juce::String error;
        const auto mapping = import (source, folder / "out", error);
        // A success must also be free of problems, as import puts those into error. A failure has
        // to give both the reason and the file's name.
        if (juce::String (c.expected).isEmpty())
            EXPECT_TRUE (error.isEmpty() && mapping.existsAsFile()) << c.what << ": " << error;
        else
            EXPECT_TRUE (error.contains (c.expected) && error.contains (c.name)) << c.what << ": " << error;
    }
}

TEST_F (ImportSf3, TheReadersComplaintsAreOneLineAndTheImportsOwnWarningComesLast)
{
    // Pans beyond the format's range, which the reader clamps and reports value by value, and a
    // vibrato the instrument does not play, which the import warns of.
    auto samples = font.samples;
    // A copy, so the fixture's font stays as it was. Generator 17 is pan, whose range ends at -500
    // and 500, and generator 6 is the vibrato's depth in cents.
    auto preset = font.preset;
    // One zone past each side, so that both channels still play.
    preset.zones[0].generators = { { 17, 1110 }, { 6, 50 } };
    preset.zones[1].generators = { { 17, -1110 }, { 6, 50 } };
    ASSERT_TRUE (sf2test::write (folder / "loud.sf2", samples, { preset }));

    // Each run has its own output folder, so the second does not meet the first one's set.
    // Warnings arrive on the error output and still leave an exit code of 0.
    const auto run = [this] (bool verbose)
    {
        juce::StringArray args { "import", (folder / "loud.sf2").getFullPathName(),
                                 (folder / (verbose ? "verbose" : "quiet")).getFullPathName() };
        if (verbose)
            args.add ("--verbose");
        const auto outcome = kitprocess::run (args);
        EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
        juce::StringArray lines;
        lines.addLines (outcome.err.trimEnd());
        return lines;
    };

    const auto quiet = run (false);
    // The two clamped pans are condensed into one line, and the import's warning follows it.
    ASSERT_EQ (quiet.size(), 2) << quiet.joinIntoString ("\n");
    EXPECT_TRUE (quiet[0].contains ("the reader clamped 2 values")) << quiet[0];
    EXPECT_TRUE (quiet[1].startsWith ("quellin-kit: warning:") && quiet[1].contains ("vibrato")) << quiet[1];

    const auto verbose = run (true);
    // Here each pan has a line of its own in place of the summary, which with the warning makes
    // three.
    ASSERT_EQ (verbose.size(), 3) << verbose.joinIntoString ("\n");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (verbose[i].contains ("sf2: pan is")) << verbose[i];
    EXPECT_TRUE (verbose[2].contains ("vibrato")) << verbose[2];
}
} // namespace
