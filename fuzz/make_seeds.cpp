// quellin-fuzz-seeds OUT_DIR: writes each harness's seed corpus (OUT_DIR/<harness>) from the
// instrument's own writers, and the inputs that once crashed or hung a harness
// (OUT_DIR/<harness>-regressions), so no binary input needs to be kept in the repository.
#include "DlsWriter.h"
#include "FuzzSupport.h"
#include "HostileInput.h"
#include "Sf2Writer.h"
#include "ZipFixtures.h"
#include "plugin/Sampler1AudioProcessor.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace
{
// Later files replace earlier ones of the same name, so names must be unique within a folder. That
// is why the callers number their seeds or build the value into the name.
void write (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    // Callers pass folders that may not exist yet, so the folder is made on each write. Code that
    // copies straight into a folder instead has to create it first.
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

// Uses the string's own length, so NUL bytes inside it are written. A literal passed here is
// converted at its first NUL, so text with a NUL must be built with an explicit length, as the
// "minus-then-nul" seed does.
void write (const juce::File& folder, const juce::String& name, const std::string& text)
{
    write (folder, name, text.data(), text.size());
}

void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data)
{
    write (folder, name, data.getData(), data.getSize());
}

// The decoded bytes are returned with their count, not as a C string, so zero bytes in the input
// survive and the result can go straight to the string overload of write().
std::string fromBase64 (const char* text)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, text);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

// Builds a chain of nested elements: root "r" with depth 2 and closed gives <r><a><a></a></a></r>.
// The closing tag repeats root word for word, so a root that carries attributes may only be used
// with closed set to false.
std::string nested (const std::string& root, int depth, bool closed)
{
    std::string text = "<" + root + ">";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    if (closed)
    {
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        text += "</" + root + ">";
    }
    return text;
}

/** Rewrites the 36-bit total-samples field of a FLAC file's STREAMINFO block. */
void claimLength (juce::MemoryBlock& flac, juce::uint64 frames)
{
    // Byte 21 follows from the format: 4 bytes of "fLaC", 4 of block header, then 13 bytes into
    // STREAMINFO, which is the first block. The data must therefore hold at least 26 bytes;
    // nothing here checks that.
    auto* b = static_cast<juce::uint8*> (flac.getData());
    // The upper half of this byte belongs to the bits-per-sample field and has to be kept. Only
    // the lower half takes the top four bits of the count: 36000000000 >> 32 is 8, while 571000000
    // leaves 0 there.
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
    // The remaining 32 bits are stored big-endian, with shifts of 24, 16, 8 and 0. For 571000000
    // the bytes are 22 08 C4 C0 in hex.
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (frames >> (24 - 8 * i));
}

// Takes valid states from a live processor, then derives damaged ones from the last of them. The
// mapping in samples must already have been written, since it is loaded halfway through.
void stateSeeds (const juce::File& out, const juce::File& samples)
{
    const auto seeds = out.getChildFile ("state"), regressions = out.getChildFile ("state-regressions");
    Sampler1AudioProcessor processor;

    // One counter serves three purposes: it names the plain states, limits how many the parameter
    // loop saves, and carries on into the absurd ones. With at least seven parameters the plain
    // states end at 9 and the absurd ones run from 10 to 16.
    int n = 0;
    const auto save = [&]
    {
        processor.flushAttachmentUpdates();
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        write (seeds, "state-" + juce::String (++n), state.getData(), state.getSize());
    };

    // Saved before a mapping is loaded or a parameter moved, so this seed is the state of a fresh
    // instance.
    save();
    const auto entry = readMappingFile (samples.getChildFile (juce::String (fuzzing::setName) + ".kmap"), samples);
    processor.synth.loadMapping (entry);
    for (auto* p : processor.getParameters())
    {
        // The changes add up: each state saved in this loop has one more parameter at 0.7 than the
        // one before. The loop keeps setting parameters after the eighth save, so that the save
        // below it has them all moved.
        p->setValueNotifyingHost (0.7f);
        if (n < 8)
            save();
    }
    save();

    // Every setting at once at a value no instrument saves: the rule for each is the restore's.
    juce::MemoryBlock last;
    processor.getStateInformation (last);
    // Parsed back into XML once and used as the template; each absurd value works on its own copy
    // of it.
    const auto base = Sampler1AudioProcessor::readStateBlob (last.getData(), (int) last.getSize());
    for (const auto* absurd : { "1e30", "-1e30", "nan", "-inf", "99999999999999999999", "abc", "" })
    {
        juce::XmlElement state (*base);
        // Only the root element's attributes are changed. The loaded mapping's name is left alone
        // so that the state still refers to the set. Setting an attribute that exists replaces its
        // value, so the count and order stay the same while the loop runs.
        for (int i = 0; i < state.getNumAttributes(); ++i)
            if (state.getAttributeName (i) != Ids::loadedmapping.toString())
                state.setAttribute (state.getAttributeName (i), absurd);
        juce::MemoryBlock block;
        // Wraps the edited XML in the framework's binary form, the form in which a host hands a
        // state back.
        juce::AudioProcessor::copyXmlToBinary (state, block);
        write (seeds, "state-absurd-" + juce::String (++n), block.getData(), block.getSize());
    }

    // These regressions start from raw text, because an XML tree could not be written out unclosed
    // or with a broken byte sequence.
    write (regressions, "processing-instruction", hostile::stateBlob ("<settings><?x?>b</settings>"));
    // F0 9F opens a four-byte UTF-8 sequence, and the closing quote arrives after only two of its
    // bytes.
    write (regressions, "invalid-utf8", hostile::stateBlob ("<settings a=\"\xf0\x9f\"/>"));
    // Closed properly, so the depth of 100000 elements is the only unusual thing about it.
    write (regressions, "deep-nesting", hostile::stateBlob (nested ("settings", 100000, true)));
    // 1048576 opening tags of three bytes each make the 3 MB, and none is closed.
    write (regressions, "unclosed-3mb", hostile::stateBlob (nested ("settings", 1024 * 1024, false)));
    // Found by a ten-minute run: never returned from the framework's parser.
    write (regressions, "pi-in-malformed-attribute.bin",
           fromBase64 ("VkMyIU0CAAA8P3htZyAuMCIyOUYtOCI/"
                       "PiA8c2V0dGluIGRlY2F5PSIxLjUyNDE0NjA4MDAxNzAnIiA+c3VuaSJhcz0tOj8+"
                       "IDxzZXQiPz4gPD9ldDs7Ozs7Ozs7OygBOzs/Pjs7Ozs7MCciID5zdW5pImEAAD94bWwgMCJ2ZSA="));
}

// Copies the small set's mapping into the seeds, then makes variants by reading that copy back.
// The copy must therefore come before the loops below.
void mappingSeeds (const juce::File& out, const juce::File& samples)
{
    const auto seeds = out.getChildFile ("mapping"), regressions = out.getChildFile ("mapping-regressions");
    // The copy on the next line does not go through write(), so the folder has to be made here.
    seeds.createDirectory();
    samples.getChildFile (juce::String (fuzzing::setName) + ".kmap").copyFileTo (seeds.getChildFile ("small.kmap"));
    // Includes an attribute, so it can only open an element. The first regression writes its
    // closing tag by hand, and the nested one stays unclosed.
    const std::string root = "mapping monolithpath=\"small.flac\"";
    write (regressions, "processing-instruction", "<" + root + "><layer><?x?>b</layer></mapping>");
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it.
    write (regressions, "invalid-utf8", "<" + root + " name=\"\xc3\x28\"/>");
    // The padding is four spaces per level, the length of the "</a>" tags that are left off, so
    // the parser meets blank text where the closing tags would be.
    write (regressions, "deep-nesting", nested (root, 100000, false) + std::string (100000 * 4, ' '));
    // Played inf and NaN once: one hostile number on the small set's first sound.
    const std::pair<const char*, const char*> hostile[] = { { "gain", "1e38" },
                                                            { "gain", "nan" },
                                                            { "sustain", "nan" },
                                                            { "maxNoteOnLength", "1e309" },
                                                            { "loopCrossfadeSeconds", "nan" } };
    for (const auto& [attribute, text] : hostile)
    {
        // Parsed afresh for each pair, so that a variant differs from the small set in one
        // attribute only.
        const auto xml = juce::parseXML (seeds.getChildFile ("small.kmap"));
        // Walks down mapping, layer, sounds, sound. A level that is not found leaves the pointer
        // null through the remaining steps, and the variant is skipped.
        auto* sound = xml != nullptr ? xml->getChildByName ("layer") : nullptr;
        sound = sound != nullptr ? sound->getChildByName ("sounds") : nullptr;
        sound = sound != nullptr ? sound->getChildByName ("sound") : nullptr;
        if (sound == nullptr)
            continue;
        sound->setAttribute (attribute, text);
        // Written to both folders, as a start for mutation and as a fixed regression. The value is
        // part of the name because "gain" occurs twice: gain-1e38.kmap and gain-nan.kmap.
        for (const auto& folder : { seeds, regressions })
            write (folder, juce::String (attribute) + "-" + text + ".kmap", xml->toString().toStdString());
    }
    // Microphone pairs, good and bad: overlapping, out of range, unnamed, one channel twice.
    if (const auto xml = juce::parseXML (seeds.getChildFile ("small.kmap")))
    {
        auto* pairs = xml->createNewChildElement ("microphones");
        // Channels are kept as text so that "x" and the empty string reach the reader as written.
        // In the first two rows channel 2 is shared, by Close and Room.
        const char* const written[][3] = {
            { "Close", "1", "2" }, { "Room", "2", "3" }, { "", "1", "1" }, { "Far", "9", "-1" }, { "Player", "x", "" }
        };
        for (const auto& [name, left, right] : written)
        {
            auto* pair = pairs->createNewChildElement ("pair");
            pair->setAttribute ("name", name);
            pair->setAttribute ("left", left);
            pair->setAttribute ("right", right);
        }
        write (seeds, "microphone-pairs.kmap", xml->toString().toStdString());
    }
    // Found by a ten-minute run: never returned from the framework's parser.
    write (regressions, "pi-after-stray-declaration.kmap",
           fromBase64 ("PD94c2lvb2Rpbmc9IlVURi04Ij8+"
                       "DQoNCjxtYXBwaW5nIG5hbWU9InNtYWwiPg0KICA8bGF5ZXIgbGF5ZXJuYW1lPSJub249IjEuMCI8P3htbCB2ZTw/"
                       "eG1sIHZlXXJzaW9uPSIxLjAiIGUiPz4NCg0Kfn4kIDwvc291bnM+DQogPg0K"));
}

// Expects the small set's FLAC file in samples. That file is only read; the lying variants are
// made on a copy in memory.
void flacSeeds (const juce::File& out, const juce::File& samples)
{
    const auto seeds = out.getChildFile ("flac"), regressions = out.getChildFile ("flac-regressions");
    juce::MemoryBlock flac;
    samples.getChildFile (juce::String (fuzzing::setName) + ".flac").loadFileAsData (flac);
    write (seeds, "small.flac", flac.getData(), flac.getSize());
    // The header is intact and still states the full length, but the audio stops after a third of
    // the bytes.
    write (seeds, "truncated.flac", flac.getData(), flac.getSize() / 3);
    // Four channels, as a set of two microphone pairs holds them: decoded and streamed alike.
    {
        juce::AudioBuffer<float> pairs (4, 6000);
        // Each channel gets a sine at its own multiple of the base frequency, so no two channels
        // hold the same signal.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < pairs.getNumSamples(); ++i)
                pairs.setSample (ch, i, 0.4f * std::sin (0.01f * (float) ((ch + 1) * i)));
        // The writer needs a real file, so the audio goes through the samples folder, is read back
        // as bytes and is then deleted. Should writing or reading fail, this seed is simply left
        // out.
        const auto file = samples.getChildFile ("four-channels.flac");
        juce::String error;
        juce::MemoryBlock bytes;
        if (kit::writeAudioFile (file, pairs, 44100.0, 16, error) && file.loadFileAsData (bytes))
            write (seeds, "four-channels.flac", bytes.getData(), bytes.getSize());
        // Removed whether or not the seed was written, so that samples holds just the small set
        // again for the functions that run later.
        file.deleteFile();
    }

    auto lying = flac;
    claimLength (lying, 571000000);
    // Keeps at most the first 266 bytes, so 571 million frames are claimed with hardly any data
    // behind them. The next seed makes the same claim over the whole file.
    write (regressions, "claims-571M-frames.flac", lying.getData(), juce::jmin ((size_t) 266, lying.getSize()));
    write (regressions, "claims-more-than-it-holds.flac", lying.getData(), lying.getSize());
    // Found by a one-minute run: a WAV whose chunks claim gigabytes kept the framework's reader busy.
    write (regressions, "wav-chunk-claims-gigabytes.wav",
           fromBase64 ("UklGRgAAACJXQVZFUWZMYUMAAAAiEAAQAAAJHYnBoY641cs814QAACggAABsaWJGTEFDIDAuNDIgMjAyMi4yIDIwMjIxMDI"
                       "yAAAAAFJJRkYHAAAiV0FWRXNtcGxRj1dBVgAAACIQABAAAAkdicGhjrjVyzzXhAAAKCAAV0FWRTIyMTAyMgAAAAAAAP//"
                       "+EZGAFJGNjRBVkVRj1dBVkXGGACFQgBXQVdBVkXGGACFQgBWRQADNcYYAIVCUv//NVn///8="));
}

// The valid answers put versions on both sides of the "2.0" that the harness compares with, and
// also give a version as a number, an array at the top level and nested values.
void answerSeeds (const juce::File& out)
{
    const auto seeds = out.getChildFile ("update_answer"), regressions = out.getChildFile ("update_answer-regressions");
    int n = 0;
    for (const auto* text : { "{\"version\": \"2.1\"}", "{\"version\": \"2.0.0\"}", "{\"version\": 3}", "[\"2.1\"]",
                              "{\"name\": \"quellin\", \"version\": \"1.9.9\", \"tags\": [1, 2, {\"a\": null}]}" })
        write (seeds, "answer-" + juce::String (++n), text);
    write (regressions, "65000-brackets", std::string (65000, '['));
    // The byte FF cannot occur anywhere in valid UTF-8.
    write (regressions, "invalid-utf8", "{\"version\": \"2.1\xff\"}");
    // 22 digits, while the largest unsigned 64-bit integer has 20.
    write (regressions, "long-integer", "[[5555555555555555555555]]");
    // The exponent itself, 5100415650, does not fit in 32 bits.
    write (regressions, "long-exponent", "[1e5100415650]");
    // The length of 3 keeps the NUL in the string; without it the literal would end after "[-" and
    // the digits would follow the minus directly.
    write (regressions, "minus-then-nul", std::string ("[-\0", 3) + std::string (100, '6'));
    // The input ends right after the sign, where a number parser would look for its first digit.
    write (regressions, "minus-at-the-end", "[-");
}

void typedSeeds (const juce::File& out)
{
    const auto seeds = out.getChildFile ("typed_values"), regressions = out.getChildFile ("typed_values-regressions");
    int n = 0;
    // The harness gives each text to each of its readers, so a time such as "300ms" also tests the
    // decibel, detune and note-length readers. One text per unit is enough.
    for (const auto* text :
         { "300ms", "2.5s", "-6.5dB", "2st 10ct", "-1st -50ct", "57%", "all", "12", "1/4t", "1/2.", "16" })
        write (seeds, "text-" + juce::String (++n), text);
    int r = 0;
    // Texts that would produce a value that is not finite or does not fit: a division by zero,
    // 1e999 beyond the range of a double, and 11-digit counts beyond 32 bits. The harness stops if
    // a reader returns anything but a finite number.
    for (const auto* text :
         { "nan", "inf", "-inf", "1/0", "1e999", "1e5100415650", "99999999999st", "-99999999999ct", "2s4 10c>." })
        write (regressions, "text-" + juce::String (++r), text);
}
void sfzSeeds (const juce::File& out)
{
    const auto seeds = out.getChildFile ("sfz"), regressions = out.getChildFile ("sfz-regressions");
    // Separates several SFZ texts within one input. The first piece is the main text, and the
    // include names number the ones after it from 1. It has to be a string with a length, as a NUL
    // in a literal would end it.
    const std::string z (1, '\0');
    write (seeds, "piano",
           "// a piano\n#define $KEY 60\n<control> default_path=samples/\n<global> volume=-3\n"
           "<group> lovel=1 hivel=64 trigger=attack\n<region> sample=a.wav lokey=c3 hikey=e3 pitch_keycenter=d3\n"
           "<region> sample=b c.wav key=$KEY loop_mode=loop_continuous loop_start=20 loop_end=400\n"
           "/* round robins */ <group> seq_length=2 <region> sample=r1.wav seq_position=1\n"
           "#include \"1.sfzh\"\n"
               + z + "<group> trigger=release <region> sample=rel.wav key=f#4\n");

    // Covers key switches, release triggers, pedal conditions and random ranges that meet at 0.5.
    // Its includes reach the extra pieces through a subfolder, through a step up and through a
    // path that goes down and up again.
    write (seeds, "library",
           "<control> default_path=s/ note_offset=0\n<global> ampeg_release=1 sw_default=25\n"
           "<master> ampeg_attack=0.01 ampeg_decay=4 ampeg_sustain=20\n"
           "<group> sw_last=24 lokey=21 hikey=88\n<region> sample=a.wav pitch_keycenter=60 locc64=64\n"
           "<group> sw_last=25 lokey=89 hikey=108 ampeg_release=5\n<region> sample=b.wav pitch_keycenter=96\n"
           "<group> trigger=release rt_decay=6 hicc64=63 pitch_keytrack=0\n<region> sample=r.wav key=60\n"
           "<group> lokey=-1 hikey=-1 on_locc64=126 on_hicc64=127 group=1 off_by=2\n"
           "<region> sample=p1.wav lorand=0 hirand=0.5\n<region> sample=p2.wav lorand=0.5 hirand=1\n"
           "#include \"sub/2.sfzh\"\n#include \"../1.sfzh\"\n"
               + z + "<region> sample=*sine key=60\n" + z + "#include \"sub/../1.sfzh\"\n<region> sample=c.wav\n");

    // Piece 1 is included once, and pieces 1 to 8 each include the next one four times. The ninth,
    // which holds the only region, would thus be expanded 4^8 = 65536 times from a very short
    // input.
    std::string bomb = "#include \"1.sfzh\"\n";
    for (int level = 1; level <= 8; ++level)
        for (int i = 0; i < 4; ++i)
            bomb += (i == 0 ? z : std::string()) + "#include \"" + std::to_string (level + 1) + ".sfzh\"\n";
    write (regressions, "include-bomb", bomb + z + "<region> sample=a.wav\n");
    // Once the dots were gone, the name read like a drive.
    write (regressions, "include-becomes-a-drive", "#include \"sub/../1:.sfzh\"\n" + z + "<region> sample=a.wav\n");

    // $D0 is 2 characters and each later name is twice the one before, so $D24 expands to 2^25 =
    // 33554432 characters from 25 short lines.
    std::string doubling = "#define $D0 ab\n";
    for (int i = 1; i <= 24; ++i)
        doubling += "#define $D" + std::to_string (i) + " $D" + std::to_string (i - 1) + "$D" + std::to_string (i - 1)
                    + "\n";
    write (regressions, "define-doubling", doubling + "<region> sample=$D24\n");

    // 150000 repeats of 8 characters give a single line of about 1.2 million characters.
    std::string longLine = "<region> sample=a.wav ", spaces = "<region> sample=a.wav";
    for (int i = 0; i < 150000; ++i)
        longLine += "label=1 ";
    write (regressions, "long-line", longLine);
    // A sample name may contain spaces, as "b c.wav" in the piano seed does. The end of this one
    // is therefore not known until "y=1", after two runs of 1048576 spaces.
    write (regressions, "long-space-runs",
           spaces + std::string (1 << 20, ' ') + "x" + std::string (1 << 20, ' ') + "y=1");

    // Places a broken sequence in each kind of spot: a sample name, an opcode name, a key number,
    // a header, and the very last byte of an included piece.
    write (regressions, "broken-utf8",
           "<region> sample=caf\xe9.wav k\xc3y=60 lokey=\xf0\x9f\n<gro\xe2up>\n" + z + "\xc3");

    // Each bare region inherits its sample and key from the group, so 9 bytes of text are enough
    // for a complete region, 200000 times over.
    std::string regions = "<group> sample=a.wav key=60\n";
    for (int i = 0; i < 200000; ++i)
        regions += "<region>\n";
    write (regressions, "many-regions", regions);
    // The first octave is beyond 32 bits. The second is minus 2^32, which would turn into a
    // harmless-looking 0 if it were cut to 32 bits.
    write (regressions, "huge-octave", "<region> sample=a.wav key=c99999999999 lokey=c-4294967296 hikey=g#######3\n");
}

// Writes valid SoundFonts first, then makes the regressions by renaming a chunk in the plain one,
// so that seed must be on disk before the second half runs.
void sf2Seeds (const juce::File& out)
{
    std::vector<sf2test::Sample> samples;
    // Three sines with roots 48, 60 and 72, an octave apart. The loop from 500 to 1500 lies inside
    // the 2000 frames.
    for (int i = 0; i < 3; ++i)
    {
        sf2test::Sample s;
        s.name = "s" + juce::String (i);
        for (int f = 0; f < 2000; ++f)
            s.frames.push_back (0.3f * (float) std::sin (0.05 * (i + 1) * f));
        s.root = 48 + 12 * i;
        s.loopStart = 500, s.loopEnd = 1500;
        samples.push_back (s);
    }
    sf2test::Preset piano {
        "Piano", 0, 0, { { 0, 0, 54, 0, 127, 0, 0, true }, { 1, 55, 66, 0, 80, 30, 5 }, { 2, 55, 127, 81, 127 } }
    };
    const auto seeds = out.getChildFile ("sf2_import");
    seeds.createDirectory();
    sf2test::write (seeds.getChildFile ("piano.sf2"), samples, { piano });
    // SoundFont 3: Ogg Vorbis samples, and a sample chunk of odd size with no pad byte after it.
    sf2test::write (seeds.getChildFile ("piano-ogg.sf2"), samples, { piano }, { true });
    sf2test::write (seeds.getChildFile ("piano-ogg-unpadded.sf2"), samples, { piano }, { true, false });

    // Found by fuzz_sf2_import: libgig reads a SoundFont's preset and sample headers without
    // looking whether they are there; a renamed chunk crashed it.
    const auto regressions = out.getChildFile ("sf2_import-regressions");
    juce::MemoryBlock bytes;
    seeds.getChildFile ("piano.sf2").loadFileAsData (bytes);
    for (const auto* chunk : { "phdr", "shdr", "igen", "ifil" })
    {
        // A new copy for each chunk, so one file has one renamed chunk.
        std::string renamed (static_cast<const char*> (bytes.getData()), bytes.getSize());
        // Changes the case of the second letter, for example "phdr" to "pHdr". The name keeps its
        // four bytes, so the sizes and offsets around it still hold and only the lookup by name
        // fails.
        if (const auto at = renamed.find (chunk); at != std::string::npos)
            renamed[at + 1] = (char) std::toupper ((unsigned char) renamed[at + 1]);
        write (regressions, juce::String ("without-") + chunk, renamed);
    }
}

// Builds the intact seeds, then derives each regression from one of them. The seeds must be
// finished before the damage loop loads them.
void dlsSeeds (const juce::File& out)
{
    std::vector<dlstest::Wave> waves;
    for (int i = 0; i < 6; ++i)
    {
        waves.emplace_back();
        for (int f = 0; f < 64; ++f)
            waves.back().push_back ((int16_t) (9000.0 * std::sin (0.2 * (i + 1) * f)));
    }
    const auto seeds = out.getChildFile ("dls_import");
    seeds.createDirectory();
    dlstest::writeDls (seeds.getChildFile ("spinet.dls"), waves);
    dlstest::writeGig (seeds.getChildFile ("grand.gig"), waves);
    // The other widths and formats a wave may have, and a compressed GigaSampler sample.
    for (const auto& [name, tag, bits] : { std::tuple { "8-bit.dls", 1, 8 }, { "float.dls", 3, 32 } })
    {
        // Format tag 1 is integer PCM and 3 is floating point; both waves have two channels.
        dlstest::StoredWave stored { (uint16_t) tag, 2, (uint16_t) bits, {} };
        for (const auto v : waves[0])
            for (int ch = 0; ch < 2; ++ch)
                if (bits == 8)
                    stored.frames.append (std::array<uint8_t, 1> { (uint8_t) (128 + v / 256) }.data(), 1);
                else
                    stored.frames.append (std::array<float, 1> { v / 32768.0f }.data(), 4);
        dlstest::writeOneToneDls (seeds.getChildFile (name), stored);
    }
    dlstest::writeCompressedOneToneGig (seeds.getChildFile ("compressed.gig"), dlstest::Wave (3000, 1200));

    // libgig trusts a region's wave link, a wave's format (it divides by its frame size), counts
    // it allocates by and a GigaSampler region's dimensions (indices into fixed tables): found by
    // mutating files, by reading its code and by fuzz_dls_import (the region gain, the sample
    // rate, the leak of a refused file's reader).
    struct Patch
    {
        const char* chunk;
        // Counted from the start of the chunk's data: in "fmt ", 2 is the channel count, 4 the
        // sample rate and 14 the bits per sample.
        size_t offset;
        // In bytes, and it has to match the size of the field, or its neighbours would be
        // overwritten too.
        int width;
        uint32_t value;
    };
    struct Damage
    {
        // Becomes the name of the regression, so it must be unique in the table.
        const char* name;
        // One of the intact files written above, looked up in the seeds folder.
        const char* seed;
        std::vector<Patch> patches;
        const char* hidden = nullptr; // a chunk renamed away
    };
    // Zero channels and one bit both lead to a frame size of 0, the latter because 1 / 8 is 0 in
    // whole numbers. Wave link 65535 points far past the six waves. A gain of 0x7fffffff in units
    // of 1/655360 dB is about 3276.8 dB.
    const Damage damages[] = {
        { "wave-link-65535", "spinet.dls", { { "wlnk", 8, 4, 65535 } } },
        { "dls-0-channels", "spinet.dls", { { "fmt ", 2, 2, 0 } } },
        { "dls-1-bit", "spinet.dls", { { "fmt ", 14, 2, 1 } } },
        { "gig-0-channels", "grand.gig", { { "fmt ", 2, 2, 0 } } },
        { "gig-1-bit", "grand.gig", { { "fmt ", 14, 2, 1 } } },
        { "wave-pool-claims-2G-entries", "spinet.dls", { { "ptbl", 4, 4, 0x80000000u } } },
        // Velocity in 3 bits with its zone count left 0 (so 8 zones): 2 dimension regions exist.
        { "velocity-in-3-bits-of-2-dimension-regions", "grand.gig", { { "3lnk", 5, 1, 3 }, { "3lnk", 8, 1, 0 } } },
        { "velocity-limit-200", "grand.gig", { { "3ewa", 124, 1, 200 } } },
        { "sample-loops-claim-1G", "spinet.dls", { { "wsmp", 16, 4, 0x40000000u } } },
        { "controller-trigger-rule-with-250-triggers",
          "grand.gig",
          { { "3ewg", 32, 1, 4 }, { "3ewg", 33, 1, 16 }, { "3ewg", 36, 1, 250 } } },
        { "region-gain-3276-dB", "spinet.dls", { { "wsmp", 8, 4, 0x7fffffffu } } },
        { "sample-rate-2G", "spinet.dls", { { "fmt ", 4, 4, 0x88000000u } } },
        { "without-colh", "spinet.dls", {}, "colh" },
        { "region-without-3lnk", "grand.gig", {}, "3lnk" },
    };
    const auto regressions = out.getChildFile ("dls_import-regressions");
    for (const auto& d : damages)
    {
        // Loaded again for each entry, so that damage does not carry over from one regression to
        // the next.
        juce::MemoryBlock bytes;
        seeds.getChildFile (d.seed).loadFileAsData (bytes);
        for (const auto& p : d.patches)
            dlstest::patch (bytes, p.chunk, p.offset, p.width, p.value);
        // The new name also has four characters, so the file's layout stays as it was. It comes
        // after the patches, which find their chunks by name.
        if (d.hidden != nullptr)
            dlstest::rename (bytes, d.hidden, "XXXX");
        write (regressions, d.name, bytes.getData(), bytes.getSize());
    }

    // Edited through libgig: a compressed wave cut inside its frame header (libgig's scan counts
    // its frames from an unsigned underflow), and script slots of 0 bytes (libgig steps back to the
    // same slot for ever).
    const auto cut = regressions.getChildFile ("compressed-wave-cut-inside-its-header");
    const auto slots = regressions.getChildFile ("script-slots-of-0-bytes");
    // The two calls below edit a file in place, so each gets its own copy of the seed. The folder
    // exists by now because the loop above has written into it.
    for (const auto& f : { cut, slots })
        seeds.getChildFile ("grand.gig").copyFileTo (f);
    dlstest::cutCompressedWave (cut, 1);
    dlstest::addScriptSlots (slots, 0);
}

// An input for this harness is a mapping with the FLAC data appended directly, with no separator
// or length between them.
void checkSeeds (const juce::File& out, const juce::File& samples)
{
    const auto seeds = out.getChildFile ("check"), regressions = out.getChildFile ("check-regressions");
    juce::MemoryBlock set;
    samples.getChildFile (juce::String (fuzzing::setName) + ".kmap").loadFileAsData (set);
    juce::MemoryBlock flac;
    samples.getChildFile (juce::String (fuzzing::setName) + ".flac").loadFileAsData (flac);
    set.append (flac.getData(), flac.getSize());
    write (seeds, "small-set", set.getData(), set.getSize());

    // Found by fuzz_check: a point placed far beyond any key overflowed the search's distance.
    std::string far (static_cast<const char*> (set.getData()), set.getSize());
    // If no point is found, no regression is written, since it would only repeat the seed.
    if (const auto at = far.find ("noteVel=\""); at != std::string::npos)
    {
        // The 9 characters of noteVel=" put the insertion just inside the quote. The result reads
        // noteVel="57999999999999|100" was="..." with the old value moved into a made-up
        // attribute, so the tag remains well formed.
        far.insert (at + 9, "57999999999999|100\" was=\"");
        write (regressions, "point-beyond-every-key", far);
    }

    // The smallest mapping with one sound: it asks for frames 0 to 100 only, while the audio
    // joined to it below claims 36 billion.
    const std::string mapping =
        "<mapping monolithpath=\"set.flac\"><layer layername=\"n\" trigger=\"Note On\"><sounds>"
        "<sound type=\"sampler\" usingMonolith=\"1\" sourceSampleRate=\"22050\" monolithStartSample=\"0\" "
        "monolithEndSample=\"100\"><point noteVel=\"60|64\"/></sound></sounds></layer></mapping>";
    write (regressions, "processing-instruction", "<mapping><a><?x?>b</a></mapping>");
    // Found by fuzz_check: an unbalanced quote in a tag once led the framework's parser into a
    // processing instruction followed by text, where it never returned.
    const char unbalanced[] = "<?x0\" encoding=\"UTF-8\"?>\r\n  <sos>\r\n      <sound 0\" shosustain=\"1.0\">\r\n   "
                              "<?odi]gTF<!sound>\r\"?>\t\n\rs\x01\0\0\x7f";
    // The text contains NUL bytes, so its length comes from the array, less the terminator, and
    // not from a string function.
    write (regressions, "unbalanced-quote-then-instruction", unbalanced, sizeof (unbalanced) - 1);
    auto lying = flac;
    // More than 2^32 but below the field's limit of 2^36, so this claim also uses the four bits in
    // byte 21.
    claimLength (lying, 36000000000ull);
    write (regressions, "claims-36G-frames",
           mapping
               + std::string (static_cast<const char*> (lying.getData()), juce::jmin ((size_t) 310, lying.getSize())));
}

// A scale and a keyboard map can share one input, with a "%%" line between them, as the
// 19-edo-mapped seed shows.
void scalaSeeds (const juce::File& out)
{
    const auto seeds = out.getChildFile ("scala"), regressions = out.getChildFile ("scala-regressions");
    std::string edo19 = "! 19-edo.scl\n!\n19 equal\n 19\n!\n";
    // Writes steps 1 to 18; the 2/1 added after the loop is the nineteenth and completes the
    // stated count. Scala reads a number with a decimal point as cents, and std::to_string always
    // writes one: step 1 is 63.157895.
    for (int step = 1; step < 19; ++step)
        edo19 += std::to_string (1200.0 * step / 19.0) + "\n";
    edo19 += "2/1\n";
    write (seeds, "19-edo.scl", edo19);
    write (seeds, "just.scl",
           "! just\nFive-limit\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n");
    // After the 19-note scale comes a map of 12 entries for keys 21 to 108. The "x" leaves its key
    // unmapped, and the period of 19 is counted in scale steps.
    write (seeds, "19-edo-mapped",
           edo19 + "\n%%\n! map\n12\n21\n108\n60\n69\n440.0\n19\n0\n2\n3\n5\n6\n8\n9\n11\n12\n14\nx\n17\n");
    // Repeats at 3/1 instead of an octave, has no comment line at the top and carries a label
    // after a pitch.
    write (seeds, "bohlen-pierce.scl", "BP\n3\n146.304\n292.608 ! a label\n3/1\n");
    // A map size of 0 means keys follow the scale one by one, so no entries come after the header
    // values.
    write (seeds, "linear.kbm", "! linear\n0\n0\n127\n60\n69\n440.0\n0\n");
    // Tiny periods over many keys, and the widest map, reach the table's bounds.
    write (regressions, "tiny-period-wide-map", "t\n1\n0.001\n\n%%\n1\n0\n127\n0\n127\n20000\n1024\n4096\n");
    // 12000 cents is ten octaves up, while the last pitch, 1/1024, is ten octaves down, so the
    // scale's period is a falling one.
    write (regressions, "ten-octave-steps", "t\n2\n12000.0\n1/1024\n\n%%\n0\n0\n127\n0\n0\n1\n0\n");
}

// Puts the path into three sample elements as it stands, without escaping, so it must not contain
// quotes, "<" or "&".
std::string decentPreset (const std::string& sample)
{
    // Mixes the notations a reader has to accept: volume as "-3dB" and as a plain factor, root
    // notes as "54" and as "C4". The ui part is not well-formed XML, with an undeclared entity and
    // a button closed as a control, so a strict parser would refuse the preset.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<DecentSampler pluginVersion="1">
  <ui><tab><label text="A &and; B"/><button x="1"><state name="a"/></control></tab></ui>
  <effects><effect type="reverb"/></effects>
  <groups volume="-3dB" release="0.25" seqMode="round_robin" seqLength="2">
    <group loNote="48" hiNote="59" hiVel="64" volume="0.5" tags="soft">
      <sample path=")"
           + sample + R"(" rootNote="54" seqPosition="1" loopEnabled="true" loopStart="10" loopEnd="90"
              loopCrossfade="5"/>
      <sample path=")"
           + sample + R"(" rootNote="C4" seqPosition="2" tuning="-0.3" pan="-40" pitchKeyTrack="0"/>
    </group>
    <group trigger="release" ampVelTrack="0.5" attack="0.01" decay="1" sustain="0.5">
      <sample path=")"
           + sample + R"(" end="50" volume="1.5"/>
    </group>
  </groups>
</DecentSampler>
)";
}

void decentSeeds (const juce::File& out)
{
    const auto presets = out.getChildFile ("dspreset"), libraries = out.getChildFile ("dslibrary"),
               regressions = out.getChildFile ("dslibrary-regressions");
    write (presets, "preset", decentPreset ("Samples/a.wav"));
    // 99999 stray brackets come before the one that opens the DecentSampler tag.
    write (out.getChildFile ("dspreset-regressions"), "deep", std::string (100000, '<') + "DecentSampler>");

    juce::MemoryBlock wavBytes;
    {
        juce::WavAudioFormat format;
        // Allocated with new because the writer takes ownership of the stream and deletes it.
        auto* stream = new juce::MemoryOutputStream (wavBytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 44100.0, 1, 16, {}, 0));
        // 100 frames are enough for the preset, whose loop runs from 10 to 90 and whose release
        // sample ends at 50.
        juce::AudioBuffer<float> audio (1, 100);
        for (int i = 0; i < 100; ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.3f * (float) i));
        writer->writeFromAudioSampleBuffer (audio, 0, 100);
    }
    // Must stay after the block above: the writer and its stream complete the wave data in
    // wavBytes as they are destroyed at its end.
    const std::string sample (static_cast<const char*> (wavBytes.getData()), wavBytes.getSize());
    const auto archive = [] (const std::vector<zipfixture::Entry>& entries) { return zipfixture::archive (entries); };
    const auto save = [] (const juce::File& folder, const char* name, const juce::MemoryBlock& zip)
    { write (folder, name, zip.getData(), zip.getSize()); };

    // Both presets lie in Presets, so "../Samples/a.wav" leads back to the one sample entry they
    // share.
    save (libraries, "two-presets",
          archive ({ { "Presets/Soft.dspreset", decentPreset ("../Samples/a.wav"), true },
                     { "Presets/Loud.dspreset", decentPreset ("../Samples/a.wav") },
                     { "Samples/a.wav", sample, true } }));
    // Here the step up is in the entry's own name, which would lead out of the folder the archive
    // is unpacked into.
    save (regressions, "escape", archive ({ { "p.dspreset", decentPreset ("a.wav") }, { "../a.wav", sample } }));
    // Two dots inside a name are no step up: the library keeps it, as the harness must.
    save (regressions, "dots-in-a-name",
          archive ({ { "p.dspreset", decentPreset ("Sample..a.wav") }, { "Sample..a.wav", sample, true } }));
    // The entry holds 4000 zero bytes but is given the number 3 << 29, or 1610612736.
    save (
        regressions, "bomb",
        archive ({ { "p.dspreset", decentPreset ("a.wav") }, { "a.wav", std::string (4000, '\0'), true, 3LL << 29 } }));
    // The mismatch runs the other way: the content is over a megabyte and the number given is 100.
    save (regressions, "liar",
          archive ({ { "p.dspreset", decentPreset ("a.wav") + std::string (1 << 20, ' '), true, 100 } }));
    save (regressions, "many", zipfixture::manyEntries (30000));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quellin-fuzz-seeds OUT_DIR\n");
        // 2 stands for wrong usage and 1 for a sample set that could not be written, so a script
        // can tell them apart.
        return 2;
    }

    // Declared before the work starts, so it outlives the processor that stateSeeds creates and
    // destroys.
    const juce::ScopedJuceInitialiser_GUI framework;
    // An absolute argument is taken as it is; a relative one is resolved against the current
    // directory.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    // Deletes the whole folder with everything in it, so seeds from an earlier run cannot linger.
    // OUT_DIR must not be a folder that holds anything else.
    out.deleteRecursively();

    const auto samples = fuzzing::scratchHome().getChildFile ("programs/corvane/quellin/samples");
    // The state, mapping, flac and check seeds are all made from this set, so nothing is written
    // without it.
    if (! fuzzing::writeSmallSet (samples))
    {
        std::fprintf (stderr, "quellin-fuzz-seeds: could not write the sample set\n");
        return 1;
    }

    stateSeeds (out, samples);
    mappingSeeds (out, samples);
    flacSeeds (out, samples);
    answerSeeds (out);
    typedSeeds (out);
    sfzSeeds (out);
    sf2Seeds (out);
    dlsSeeds (out);
    checkSeeds (out, samples);
    scalaSeeds (out);
    decentSeeds (out);
    std::printf ("wrote seeds into %s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
