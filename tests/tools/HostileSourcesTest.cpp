// Files a careless user or a hostile download hands to `quellin-kit import` and `check`, each built
// here and run through the real tool in a child process: every one ends quickly with a clear error
// naming the file (or a clean result), with bounded memory.
#include "support/DlsWriter.h"
#include "support/HostileInput.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"
#include "support/Sf2Writer.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

#include <DLS.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// At this rate the 0.2 s recordings are 8820 frames, and the 0.09 s one is 3969.
constexpr double rate = 44100.0;

/** Generous bounds: the cases end in milliseconds; these only catch a hang or a runaway. */
constexpr double deadlineSeconds = 20.0;
// A run that takes between 5 and 20 seconds still has its exit code and output checked, but the
// test fails on this tighter bound; one past the deadline stops at the timeout assertion.
constexpr double slowSeconds = 5.0;
constexpr long memoryBoundKilobytes = 200 * 1024; // above what the child starts with

// One row of the parameterized test. The text fields are plain pointers the case does not own, so
// they must point at storage that outlives the test run, such as string literals. `build` runs
// inside the test body, so each case works in its own fresh folder and nothing is written while
// the list is made.
struct HostileCase
{
    // Printed with the measurements and turned into the test's name, so no two cases may share it:
    // googletest refuses duplicate names within one instantiation.
    const char* what;
    /** Builds the input in the folder and returns the tool's arguments. */
    std::function<juce::StringArray (const juce::File& folder)> build;
    // What the tool must exit with. For an import, 1 also makes the test require an empty output
    // folder.
    int exitCode;
    // Matched as a substring of standard output and standard error joined, so it can leave out the
    // temporary folder's path and start at the file name.
    const char* expected; // in the output
};

// Returns void because googletest's ASSERT macros need it. A failure leaves only this helper: the
// builder that called it goes on, with the test already marked as failed.
void writeWav (const juce::File& file, double seconds)
{
    juce::String error;
    ASSERT_TRUE (kit::writeAudioFile (file, fixtures::sineWave (440.0, seconds, rate), rate, 16, error)) << error;
}

void writeText (const juce::File& file, const std::string& text)
{
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}

// Opening a FIFO to read normally blocks until something opens it to write, and here nothing does.
// A tool that opens before looking at the file type would therefore hang until the deadline. The
// path must be free, as mkfifo fails on an existing file.
void makeFifo (const juce::File& file)
{
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
}

/** A small set "set.kmap" + "set.flac"; returns the mapping. */
juce::File writeSet (const juce::File& folder)
{
    kit::MonolithBuilder monolith (2, rate);
    // The append comes first because the sampler node below needs the range it returns to refer to
    // this stretch of the monolith.
    const auto range = monolith.append (fixtures::sineWave (220.0, 1.0, rate, 0.5f, 2));
    const auto root = kit::mappingNode (
        { kit::layerNode ("notes", "Note On", { kit::monolithSampler (range, rate, 60, 64) }) });
    juce::String error;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal form.
    // The same holds for the other builders that return a file or arguments.
    EXPECT_TRUE (kit::writeSampleSet (folder, "set", root, monolith, error, 16)) << error;
    return folder.getChildFile ("set.kmap");
}

/** The set with its FLAC monolith claiming `frames` and cut to `keep` bytes. */
juce::StringArray lyingMonolith (const juce::File& folder, juce::uint64 frames, size_t keep)
{
    const auto set = writeSet (folder);
    juce::MemoryBlock flac;
    set.withFileExtension ("flac").loadFileAsData (flac);
    // The claim is written while the file is still whole, and the cut follows. `keep` must not
    // exceed the encoded size, because growing a MemoryBlock this way would leave the added bytes
    // uninitialised.
    EXPECT_TRUE (hostile::claimFlacLength (flac, frames));
    flac.setSize (keep);
    set.withFileExtension ("flac").replaceWithData (flac.getData(), flac.getSize());
    return { "check", set.getFullPathName() };
}

// Writes `a.wav` next to `piano.sfz` whether or not the text uses it, so a case can name it
// without further set-up. The folder given here is the library's folder that includes may not
// leave; cases that test this pass a subfolder, which they create first, and put the forbidden
// file outside it.
juce::StringArray importSfz (const juce::File& folder, const std::string& text)
{
    writeWav (folder.getChildFile ("a.wav"), 0.2);
    writeText (folder.getChildFile ("piano.sfz"), text);
    return { "import", folder.getChildFile ("piano.sfz").getFullPathName(),
             folder.getChildFile ("out").getFullPathName() };
}

/** A SoundFont of one sample (a SoundFont 3 with `layout.oggSamples`) whose bytes `damage`
    changes, as a fuzzer would; the import's arguments. */
juce::StringArray damagedSoundFont (const juce::File& folder, const char* name, const sf2test::Layout& layout,
                                    const std::function<void (std::string&)>& damage)
{
    sf2test::Sample sample;
    sample.name = "s";
    sample.frames.assign (1000, 0.25f);
    sf2test::Preset preset;
    preset.name = "Piano";
    preset.zones = { { 0, 0, 127, 0, 127, 0 } };
    const auto file = folder.getChildFile (name);
    EXPECT_TRUE (sf2test::write (file, { sample }, { preset }, layout));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The size is passed explicitly because the file holds zero bytes, and a string built from the
    // pointer alone would end at the first of them.
    std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // A replacement should keep its length, as both callers do with four bytes for four. Otherwise
    // the sizes stored in the enclosing RIFF chunks would no longer fit, and the import could fail
    // for another reason than the one under test.
    damage (text);
    writeText (file, text);
    return { "import", file.getFullPathName(), folder.getChildFile ("out").getFullPathName() };
}

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// One overwrite in a file that is already written. It changes a value without moving anything, so
// the chunk sizes stay right and only the patched field lies.
struct Patch
{
    const char* chunk;
    // Counted from the start of the chunk's data, after its id and size. In "fmt " the channel
    // count is at 2, the sample rate at 4, the block align at 12 and the bits per sample at 14.
    size_t offset;
    // In bytes; the table uses 1, 2 and 4.
    int width;
    // Unsigned, so that claims above the signed range keep their size: 0x80000000 is 2147483648
    // entries, and 0x88000000 is 2281701376 Hz.
    uint32_t value;
};

/** The writers' DLS ("piano.dls") or GigaSampler ("piano.gig") file with the patches applied and
    the first chunk `hidden` renamed; returns the import's arguments. */
juce::StringArray damagedSource (const juce::File& folder, bool gig, const std::vector<Patch>& patches,
                                 const char* hidden)
{
    std::vector<dlstest::Wave> waves (6, dlstest::Wave (2000));
    // Wave i advances by 0.01 * (i + 1) radians a frame, so the six waves have different pitches
    // and none is silent. The peak of 8000 stays well inside the 16-bit range.
    for (size_t i = 0; i < waves.size(); ++i)
        for (size_t f = 0; f < waves[i].size(); ++f)
            waves[i][f] = (int16_t) (8000.0 * std::sin (0.01 * (double) ((i + 1) * f)));
    const auto file = folder.getChildFile (gig ? "piano.gig" : "piano.dls");
    EXPECT_TRUE (gig ? dlstest::writeGig (file, waves) : dlstest::writeDls (file, waves));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The patches go in before the rename below, since they find their chunk by its id and would
    // miss one that already has another name.
    for (const auto& p : patches)
        EXPECT_TRUE (dlstest::patch (bytes, p.chunk, p.offset, p.width, p.value)) << p.chunk;
    // The new id has the same four-byte length, so the rest of the file keeps its layout. A reader
    // meets an unknown chunk where it expects the named one, which tests a missing chunk without
    // rebuilding the file.
    if (hidden != nullptr)
    {
        EXPECT_TRUE (dlstest::rename (bytes, hidden, "XXXX")) << hidden;
    }
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return { "import", file.getFullPathName(), folder.getChildFile ("out").getFullPathName() };
}

// A row for `damagedSource`. `cases` turns each into a HostileCase that must exit with 1, so
// damage the import is meant to tolerate does not belong in this table.
struct DamagedSource
{
    const char* what;
    // Chooses the writer and also the file's name, so an expected text that starts with the name
    // must say "piano.gig" when this is true and "piano.dls" when it is false.
    bool gig;
    // Empty for rows that only hide a chunk. Several patches may work together: giving velocity 3
    // bits makes 2^3 = 8 zones, so the highest index is 7, while the file still holds 2 dimension
    // regions.
    std::vector<Patch> patches;
    const char* expected;
    // Null renames nothing. It comes last with a default so that most rows can leave it out.
    const char* hidden = nullptr;
};

/** Each once crashed the import inside libgig (a bad index, a division by a zero frame size, an
    allocation by a claimed count) or went through it unnoticed. */
const DamagedSource damagedSources[] = {
    { "dls: a region links wave 65535",
      false,
      { { "wlnk", 8, 4, 65535 } },
      "piano.dls: damaged: region 0 of instrument 0 links wave 65535, but the file has 3 wave pool table entries" },
    { "dls: a wave has 0 channels", false, { { "fmt ", 2, 2, 0 } }, "piano.dls: damaged: wave 0 has 0 channels" },
    { "dls: a wave has 1 bit per sample",
      false,
      { { "fmt ", 14, 2, 1 } },
      "piano.dls: damaged: wave 0 has 1 bit per sample (expected 8, 16, 24 or 32)" },
    { "dls: a wave's block align is 0",
      false,
      { { "fmt ", 12, 2, 0 } },
      "piano.dls: damaged: wave 0's frames are 0 bytes, not the 2 of 1 channel at 16 bits" },
    { "dls: a wave has no format chunk", false, {}, "damaged: wave 0 has no format chunk (\"fmt \")", "fmt " },
    { "gig: a wave has no data chunk", true, {}, "damaged: wave 0 has no data chunk", "data" },
    { "dls: the wave pool table claims 2 G entries",
      false,
      { { "ptbl", 4, 4, 0x80000000u } },
      "damaged: the wave pool table claims 2147483648 entries in 20 bytes" },
    { "dls: a region claims 1 G sample loops",
      false,
      { { "wsmp", 16, 4, 0x40000000u } },
      "damaged: region 0 of instrument 0 claims 1073741824 sample loops in 20 bytes" },
    { "gig: a wave has 0 channels", true, { { "fmt ", 2, 2, 0 } }, "piano.gig: damaged: wave 0 has 0 channels" },
    { "gig: a wave has 1 bit per sample",
      true,
      { { "fmt ", 14, 2, 1 } },
      "piano.gig: damaged: wave 0 has 1 bit per sample" },
    { "gig: velocity in 3 bits over 2 dimension regions",
      true,
      { { "3lnk", 5, 1, 3 }, { "3lnk", 8, 1, 0 } },
      "damaged: region 0 of instrument 0's dimensions reach dimension region 7, but it has 2" },
    { "gig: velocity in 200 zones of 1 bit",
      true,
      { { "3lnk", 8, 1, 200 } },
      "damaged: dimension 0 of region 0 of instrument 0 has 200 zones in 1 bit" },
    { "gig: dimensions in 9 bits",
      true,
      { { "3lnk", 5, 1, 9 } },
      "damaged: region 0 of instrument 0's dimensions take more than 8 bits" },
    { "gig: a velocity limit of 200",
      true,
      { { "3ewa", 124, 1, 200 } },
      "damaged: dimension region 0 of region 0 of instrument 0 reaches velocity 200 (at most 127)" },
    { "gig: a controller trigger rule with 250 triggers",
      true,
      { { "3ewg", 32, 1, 4 }, { "3ewg", 33, 1, 16 }, { "3ewg", 36, 1, 250 } },
      "damaged: instrument 0's MIDI rule claims 250 controller triggers (at most 32)" },
    { "dls: a wave at 2281701376 Hz",
      false,
      { { "fmt ", 4, 4, 0x88000000u } },
      "claims a sample rate of 2281701376 Hz (expected 1000 to 768000)" },
};

/** Found by fuzz_dls_import: a region's gain of thousands of decibels overflowed the levels to
    infinity and the set held NaN gains; it is held at the bound instead, and check (exit 3) says
    that the other recordings, 144 dB below it, render silent. */
juce::StringArray loudRegion (const juce::File& folder)
{
    // The largest signed 32-bit value. DLS counts gain in units of 1/655360 dB, so 2147483647 /
    // 655360 is about 3276.8 dB.
    return damagedSource (folder, false, { { "wsmp", 8, 4, 0x7fffffffu } }, nullptr);
}

// Called when googletest registers the tests, before any of them runs. It must therefore only
// describe the inputs; whatever touches the disk belongs inside a builder.
std::vector<HostileCase> cases()
{
    std::vector<HostileCase> list;
    // The bytes are captured by copy because `xml` is gone after its turn of the loop, long before
    // the builder runs.
    for (const auto& xml : hostile::xmlCases ("mapping", "monolithpath=\"set.flac\""))
        list.push_back ({ xml.what,
                          [bytes = xml.bytes] (const juce::File& f)
                          {
                              // The set is written first so that the `set.flac` named by the
                              // hostile mapping exists, and the error can only come from the
                              // mapping itself.
                              writeSet (f);
                              writeText (f.getChildFile ("hostile.kmap"), bytes);
                              return juce::StringArray { "check", f.getChildFile ("hostile.kmap").getFullPathName() };
                          },
                          1, "hostile.kmap: not a readable mapping file" });

    // A reader that allocated by the claim would need over 1.1 GB even for one channel of 16-bit
    // frames (571,000,000 * 2 bytes), far beyond the memory bound.
    list.push_back ({ "check: monolith claims 571 M frames in 266 bytes",
                      [] (const juce::File& f) { return lyingMonolith (f, 571000000, 266); }, 1,
                      "unreadable monolith file" });
    // This count does not fit in 32 bits, yet it fits the 36-bit field in which FLAC stores its
    // total, so the header is well formed and only the file's size contradicts it.
    list.push_back ({ "check: monolith claims 36 G frames in 310 bytes",
                      [] (const juce::File& f) { return lyingMonolith (f, 36000000000ull, 310); }, 1,
                      "unreadable monolith file" });
    list.push_back ({ "check: monolith is a FIFO",
                      [] (const juce::File& f)
                      {
                          const auto set = writeSet (f);
                          // The real monolith has to go first, since mkfifo does not replace an
                          // existing file.
                          set.withFileExtension ("flac").deleteFile();
                          makeFifo (set.withFileExtension ("flac"));
                          return juce::StringArray { "check", set.getFullPathName() };
                      },
                      1, "set.flac (a FIFO, not a regular file)" });
    list.push_back ({ "check: monolith is 10 GB of sparse zeros",
                      [] (const juce::File& f)
                      {
                          const auto set = writeSet (f);
                          set.withFileExtension ("flac").deleteFile();
                          const int fd = ::open (set.withFileExtension ("flac").getFullPathName().toRawUTF8(),
                                                 O_WRONLY | O_CREAT, 0600);
                          // Extending an empty file this way leaves a hole that reads as zeros, so
                          // on a file system with sparse files it takes almost no disk space. The
                          // `ll` matters: 10 << 30 overflows a 32-bit int. If the open failed,
                          // this call fails too and reports it.
                          EXPECT_EQ (::ftruncate (fd, 10ll << 30), 0);
                          ::close (fd);
                          return juce::StringArray { "check", set.getFullPathName() };
                      },
                      1, "unreadable monolith file" });
    list.push_back ({ "check: monolith runs on into 10 GB of sparse zeros",
                      [] (const juce::File& f)
                      {
                          const auto set = writeSet (f);
                          // Unlike the case above, the FLAC data stays whole and only the tail is
                          // added, so the set must pass. The time bound then shows that the tool
                          // does not read through the 10 GB after the audio.
                          EXPECT_EQ (
                              ::truncate (set.withFileExtension ("flac").getFullPathName().toRawUTF8(), 10ll << 30), 0);
                          return juce::StringArray { "check", set.getFullPathName() };
                      },
                      0, "set.kmap: clean" });
    list.push_back ({ "check: the mapping is a FIFO",
                      [] (const juce::File& f)
                      {
                          makeFifo (f.getChildFile ("set.kmap"));
                          return juce::StringArray { "check", f.getChildFile ("set.kmap").getFullPathName() };
                      },
                      1, "set.kmap: not a readable mapping file (not a regular file)" });

    list.push_back ({ "sfz: 4 includes per file, 8 levels deep",
                      [] (const juce::File& f)
                      {
                          // Nine small files describe a huge tree: level 0 is read once, level 1
                          // four times and level 8 4^8 = 65,536 times, 87,381 reads in all. No
                          // file includes itself, so looking for cycles would not stop it; the
                          // limit on the number of files does.
                          for (int level = 0; level < 8; ++level)
                              writeText (f.getChildFile ("level" + juce::String (level) + ".sfzh"),
                                         repeated ("#include \"level" + std::to_string (level + 1) + ".sfzh\"\n", 4));
                          writeText (f.getChildFile ("level8.sfzh"), "<region> sample=a.wav key=60\n");
                          return importSfz (f, "#include \"level0.sfzh\"\n");
                      },
                      1, "more than 1000 files through #include" });
    list.push_back ({ "sfz: 24 defines, each doubling the one before",
                      [] (const juce::File& f)
                      {
                          // `$D0` has 2 characters and each step doubles that, so `$D24` would
                          // expand to 2 * 2^24 = 33,554,432 characters from a source of less than
                          // 1 KB.
                          std::string text = "#define $D0 ab\n";
                          for (int i = 1; i <= 24; ++i)
                              text += "#define $D" + std::to_string (i) + " $D" + std::to_string (i - 1) + "$D"
                                      + std::to_string (i - 1) + "\n";
                          return importSfz (f, text + "<region> sample=a.wav key=60 label=$D24\n");
                      },
                      1, "#define expansion writes more than" });
    // Reading this device never reaches an end, so the include has to be refused for where it
    // leads.
    list.push_back ({ "sfz: #include \"/dev/zero\"",
                      [] (const juce::File& f) { return importSfz (f, "#include \"/dev/zero\"\n"); }, 1,
                      "piano.sfz line 1: #include \"/dev/zero\" leads outside the library's folder" });
    list.push_back ({ "sfz: #include of a FIFO in its folder",
                      [] (const juce::File& f)
                      {
                          // This path lies within the library's folder and passes the rule on
                          // location, which leaves the file type as the reason to refuse it.
                          makeFifo (f.getChildFile ("fifo.sfzh"));
                          return importSfz (f, "#include \"fifo.sfzh\"\n");
                      },
                      1, "piano.sfz line 1: cannot read \"fifo.sfzh\": not a regular file" });
    list.push_back ({ "sfz: #include through a link out of its folder",
                      [] (const juce::File& f)
                      {
                          f.getChildFile ("outside").createDirectory();
                          // The test body requires that TOPSECRET never appears in the output, so
                          // an error message that quoted the included text would fail the case
                          // even with the right exit code.
                          writeText (f.getChildFile ("outside/secret.sfzh"), "<region> TOPSECRET=1\n");
                          f.getChildFile ("piano").createDirectory();
                          // A relative link target is resolved from the link's own folder, so
                          // `piano/data` leads to the `outside` folder next to `piano`. The
                          // include's text has no "..", and only following the link shows that it
                          // leaves.
                          EXPECT_EQ (
                              ::symlink ("../outside", f.getChildFile ("piano/data").getFullPathName().toRawUTF8()), 0);
                          return importSfz (f.getChildFile ("piano"), "#include \"data/secret.sfzh\"\n");
                      },
                      1, "cannot read \"data/secret.sfzh\": it leads outside the library's folder" });
    list.push_back ({ "sfz: #include climbing out through a folder",
                      [] (const juce::File& f)
                      {
                          writeText (f.getChildFile ("secret.sfzh"), "<region> TOPSECRET=1\n");
                          // Creates `piano` along with `sub`. The folder must exist for the path
                          // to resolve: `sub/..` returns to `piano`, and the second `..` leaves
                          // it. A check for a leading ".." alone would miss this.
                          f.getChildFile ("piano/sub").createDirectory();
                          return importSfz (f.getChildFile ("piano"), "#include \"sub/../../secret.sfzh\"\n");
                      },
                      1, "#include \"sub/../../secret.sfzh\" leads outside the library's folder" });
    list.push_back ({ "sfz: an 8 KB WAV whose data chunk claims 1 GB",
                      [] (const juce::File& f)
                      {
                          writeWav (f.getChildFile ("lie.wav"), 0.09);
                          juce::MemoryBlock wav;
                          f.getChildFile ("lie.wav").loadFileAsData (wav);
                          // The 3969 frames take 7938 bytes at 16 bits in one channel, while the
                          // header now claims 1 << 30 = 1,073,741,824.
                          EXPECT_TRUE (hostile::claimWavDataBytes (wav, 1u << 30));
                          f.getChildFile ("lie.wav").replaceWithData (wav.getData(), wav.getSize());
                          return importSfz (f, "<region> sample=lie.wav key=60\n");
                      },
                      1, "lie.wav: damaged" });
    list.push_back ({ "sfz: the sample is a FIFO",
                      [] (const juce::File& f)
                      {
                          makeFifo (f.getChildFile ("fifo.wav"));
                          return importSfz (f, "<region> sample=fifo.wav key=60\n");
                      },
                      1, "fifo.wav: a FIFO" });
    list.push_back ({ "folder: a recording is a FIFO",
                      [] (const juce::File& f)
                      {
                          f.getChildFile ("Felt").createDirectory();
                          // A good recording sits beside the FIFO, so the case also shows that one
                          // bad file fails the whole import and that no partial set is left
                          // behind.
                          writeWav (f.getChildFile ("Felt/C3_v80.wav"), 0.2);
                          makeFifo (f.getChildFile ("Felt/C4_v80.wav"));
                          return juce::StringArray { "import", f.getChildFile ("Felt").getFullPathName(),
                                                     f.getChildFile ("out").getFullPathName() };
                      },
                      1, "C4_v80.wav: a FIFO" });
    list.push_back ({ "sfz: the source itself is a FIFO",
                      [] (const juce::File& f)
                      {
                          makeFifo (f.getChildFile ("piano.sf2"));
                          return juce::StringArray { "import", f.getChildFile ("piano.sf2").getFullPathName(),
                                                     f.getChildFile ("out").getFullPathName() };
                      },
                      1, "piano.sf2: a FIFO" });
    // The input is valid and must import. Its length is what matters: work that grows with the
    // square of the line's length would break the time bound.
    list.push_back (
        { "sfz: one line of 1.2 MB",
          [] (const juce::File& f)
          { return importSfz (f, "<region> sample=a.wav lokey=54 hikey=66 " + repeated ("label=1 ", 150000) + "\n"); },
          0, "wrote" });
    // The empty regions take their sample and key from the group, so 9 bytes are enough for each.
    // The count is ten times the limit.
    list.push_back ({ "sfz: 200,000 regions",
                      [] (const juce::File& f)
                      { return importSfz (f, "<group> sample=a.wav key=60\n" + repeated ("<region>\n", 200000)); },
                      1, "more than 20000 regions" });
    list.push_back ({ "sfz: #include of a file outside its folder",
                      [] (const juce::File& f)
                      {
                          f.getChildFile ("outside").createDirectory();
                          writeText (f.getChildFile ("outside/passwd"), "root:x:0:0:TOPSECRET:/root:/bin/bash\n");
                          f.getChildFile ("piano").createDirectory();
                          return importSfz (f.getChildFile ("piano"),
                                            "<region> sample=a.wav\n#include \"../outside/passwd\"\n");
                      },
                      1, "piano.sfz line 2: #include \"../outside/passwd\" leads outside the library's folder" });
    list.push_back (
        { "dls: an articulation claims 100 M connections in 20 bytes",
          [] (const juce::File& f)
          {
              const auto path = f.getChildFile ("piano.dls").getFullPathName().toStdString();
              {
                  // The inner block closes the DLS file before the same path is opened again as
                  // plain RIFF below.
                  DLS::File file;
                  auto* sample = file.AddSample();
                  sample->Channels = 1, sample->BitDepth = 16, sample->FrameSize = 2, sample->SamplesPerSecond = rate;
                  sample->Resize (100);
                  auto* region = file.AddInstrument()->AddRegion();
                  region->SetSample (sample);
                  file.Save (path);
              }
              // Working on the chunks directly allows a count that contradicts the data, as
              // nothing at this level interprets an articulation.
              RIFF::File riff (path);
              auto* region =
                  riff.GetSubList (LIST_TYPE_LINS)->GetFirstSubList()->GetSubList (LIST_TYPE_LRGN)->GetFirstSubList();
              // The 20 bytes are an 8-byte header and room for a single 12-byte connection. At the
              // claimed count the connections would need 1.2 GB.
              auto* chunk = region->AddSubList (LIST_TYPE_LART)->AddSubChunk (CHUNK_ID_ARTL, 20);
              // The buffer belongs to the chunk, and `riff.Save()` writes the changed bytes back
              // to the file.
              auto* bytes = static_cast<uint8_t*> (chunk->LoadChunkData());
              const uint32_t header[] = { 8, 100000000 };
              std::memcpy (bytes, header, sizeof (header));
              riff.Save();
              return juce::StringArray { "import", f.getChildFile ("piano.dls").getFullPathName(),
                                         f.getChildFile ("out").getFullPathName() };
          },
          1, "claims more than it holds" });
    list.push_back ({ "sf2: the preset headers' chunk is missing",
                      [] (const juce::File& f)
                      {
                          // Chunk ids are case-sensitive, so one changed letter hides the chunk.
                          // If the writer stopped producing "phdr", `find` would return npos and
                          // `replace` would throw instead of quietly testing an intact file.
                          return damagedSoundFont (f, "piano.sf2", {},
                                                   [] (std::string& bytes)
                                                   { bytes.replace (bytes.find ("phdr"), 4, "phDr"); });
                      },
                      1, "the SoundFont has no \"phdr\" chunk in its \"pdta\" list" });
    list.push_back (
        { "sf2: 50 zones' releases moved by every key and velocity",
          [] (const juce::File& f)
          {
              sf2test::Sample sample;
              sample.name = "s";
              sample.frames.assign (1000, 0.25f);
              sf2test::Preset preset;
              preset.name = "Piano";
              sf2test::Zone zone { 0, 0, 127, 0, 127, 0 };
              // Key (bipolar) times velocity (concave), 32767 cents on the release.
              zone.modulators = { { 0x0203, 38, 32767, 0x0402 } };
              // A release that differs for every key and velocity has 128 * 128 = 16,384
              // combinations in a zone, or 819,200 over the 50 zones, from a very small file.
              preset.zones.assign (50, zone);
              const auto file = f.getChildFile ("piano.sf2");
              EXPECT_TRUE (sf2test::write (file, { sample }, { preset }));
              return juce::StringArray { "import", file.getFullPathName(), f.getChildFile ("out").getFullPathName() };
          },
          1, "sampler points are too many" });
    list.push_back ({ "sf3: a sample's stream is not Ogg Vorbis",
                      [] (const juce::File& f)
                      {
                          return damagedSoundFont (f, "piano.sf3", { true },
                                                   [] (std::string& bytes)
                                                   {
                                                       // Every page marker is replaced, not just the first.
                                                       // Searching again from the same position still ends,
                                                       // because "0ggS" no longer matches.
                                                       for (auto at = bytes.find ("OggS"); at != std::string::npos;
                                                            at = bytes.find ("OggS", at))
                                                           bytes.replace (at, 4, "0ggS");
                                                   });
                      },
                      1, "plays no frames of s" });
    list.push_back ({ "gig: script slots of 0 bytes each",
                      [] (const juce::File& f)
                      {
                          auto args = damagedSource (f, true, {}, nullptr);
                          // A loop that steps through the slots by their stated size would never
                          // advance with 0. `args[1]` is the file just written, which is damaged
                          // in place.
                          dlstest::addScriptSlots (juce::File (args[1]), 0);
                          return args;
                      },
                      1, "damaged: instrument 0's script slots are 0 bytes each (at least 8)" });
    list.push_back ({ "gig: a compressed wave cut inside its frame header",
                      [] (const juce::File& f)
                      {
                          auto args = damagedSource (f, true, {}, nullptr);
                          dlstest::cutCompressedWave (juce::File (args[1]), 1);
                          return args;
                      },
                      1, "damaged: sample \"tone0\" claims 2305843009213693949 frames in a file of" });
    list.push_back (
        { "dls: a region gains 3276 dB", loudRegion, 3, "a region's gain beyond 144 dB either way is held there" });
    // The same bound as in the case above, but with exit 0: this is the only region, so no other
    // recording falls silent beside it.
    list.push_back (
        { "sfz: volume=3000",
          [] (const juce::File& f)
          { return importSfz (f, "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60 volume=3000\n"); },
          0, "a region's gain beyond 144 dB either way is held there" });
    // The rows are captured by reference, unlike the XML cases, because the table has static
    // storage and outlives every test.
    for (const auto& d : damagedSources)
        list.push_back ({ d.what, [&d] (const juce::File& f) { return damagedSource (f, d.gig, d.patches, d.hidden); },
                          1, d.expected });
    return list;
}

class HostileSource : public ::testing::TestWithParam<HostileCase>
{
};

// Builds the input in a new folder, runs the tool on it and compares the outcome with the case.
// The child process keeps a crash or a hang out of the test program and gives each case its own
// memory peak.
TEST_P (HostileSource, EndsQuicklyWithAClearOutcome)
{
    TempFolder folder;
    const auto& c = GetParam();
    const auto args = c.build (folder.get());
    const auto outcome = kitprocess::run (args, deadlineSeconds);
    const auto output = outcome.out + outcome.err;

    // Printed before the checks, so the figures are there for failed cases as well.
    std::printf ("%-52s exit %d  %.3f s  peak %ld KB (counting from the test's size at the fork, at most %ld KB)\n",
                 c.what, outcome.exitCode, outcome.seconds, outcome.peakKilobytes, outcome.inheritedKilobytes);
    // Fatal, because the exit code and output of a run that was cut off would only add misleading
    // failures.
    ASSERT_FALSE (outcome.timedOut) << c.what;
    EXPECT_EQ (outcome.exitCode, c.exitCode) << output;
    EXPECT_TRUE (output.contains (c.expected)) << output;
    EXPECT_FALSE (output.contains ("TOPSECRET")) << output;
    EXPECT_LT (outcome.seconds, slowSeconds);
    // A forked child starts out with the test program's memory counted in its peak. Adding the
    // inherited amount keeps the bound independent of how large the test program has grown.
    EXPECT_LT (outcome.peakKilobytes, outcome.inheritedKilobytes + memoryBoundKilobytes);

    // A failed import leaves nothing in its output folder.
    if (c.exitCode == 1 && args[0] == "import")
    {
        // `args[2]` is the output folder in every import's arguments, an order the builders must
        // keep. A folder that was never created also counts as 0 entries.
        EXPECT_EQ (juce::File (args[2]).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, HostileSource, ::testing::ValuesIn (cases()),
                          [] (const auto& info) { return testName (info.param.what); });
} // namespace
