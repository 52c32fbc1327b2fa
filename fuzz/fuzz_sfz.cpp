// SFZ text as it may be downloaded: the first part is the file, the parts after each zero byte are
// the files it may #include ("1.sfzh", "sub/2.sfzh", "3.sfzh", "sub/4.sfzh", ...: the even ones in
// a folder). What is parsed is then read as the import reads it: the default articulation, each
// region's keys, trigger, playing and loop, and where the dampers end.
#include "kit/import/Dampers.h"
#include "kit/import/SfzFilter.h"
#include "kit/import/SfzParser.h"
#include "kit/import/SfzRegion.h"
#include "kit/import/SfzSwitches.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Serves the parser's file requests from memory, so this harness needs no scratch folder. The
// constructor cuts the input into parts, nameOf gives each part its one valid name, and read hands
// out a copy only for exactly that name.
class Table : public kit::import::sfz::Sources
{
public:
    Table (const uint8_t* data, size_t size)
    {
        const auto* text = reinterpret_cast<const char*> (data);
        size_t start = 0;
        // Runs one step past the last byte so that the final part needs no closing zero; i == size
        // is tested first, which keeps text[size] unread. The bytes "ab", zero, "c" give "ab" and
        // "c", and an empty input gives one empty file, so index 0 exists in every table.
        for (size_t i = 0; i <= size; ++i)
            if (i == size || text[i] == 0)
            {
                files.emplace_back (text + start, i - start);
                start = i + 1;
            }
    }

    static juce::String nameOf (size_t index)
    {
        return index == 0 ? juce::String ("piano.sfz")
                          : (index % 2 == 0 ? "sub/" : "") + juce::String ((int) index) + ".sfzh";
    }

    bool read (const juce::String& name, size_t maxBytes, std::string& text, bool& quotable,
               juce::String& error) override
    {
        // Only names inside the library's folder, written plainly, may reach the files.
        if (name != "piano.sfz" && kit::import::sfz::pathInside (name) != name)
            __builtin_trap();
        const int index = name == "piano.sfz" ? 0 : name.fromLastOccurrenceOf ("/", false, false).getIntValue();
        // getIntValue reads leading digits and ignores the rest, so the name is rebuilt from the
        // number and compared: "3.txt" yields 3 but nameOf (3) is "3.sfzh", and "2.sfzh" fails
        // because part 2 is "sub/2.sfzh".
        if (index < 0 || (size_t) index >= files.size() || name != nameOf ((size_t) index))
        {
            error = "no such file";
            return false;
        }
        if (files[(size_t) index].size() > maxBytes)
        {
            error = "too large";
            return false;
        }
        text = files[(size_t) index];
        quotable = true;
        return true;
    }

private:
    std::vector<std::string> files;
};

bool finiteWithin (double value, double low, double high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

/** Every region as the import reads it stays within what the set builder takes. */
void readAsTheImportDoes (kit::import::sfz::File& parsed)
{
    using namespace kit::import;
    // Shared by the whole file, so the cap of 100 names at the end applies however many regions
    // there are.
    sfz::Unexpressed unexpressed;
    sfz::keepDefaultArticulation (parsed.regions, unexpressed);
    sfz::nameSilencingGroups (parsed.regions, unexpressed);

    SourceInstrument instrument;
    for (const auto& region : parsed.regions)
    {
        sfz::nameUnread (region, unexpressed);
        Region r;
        sfz::Sounding sounding;
        juce::String error;
        // A refusal drops this region alone and must carry a reason; r and sounding are used only
        // after success.
        if (! sfz::readTrigger (region.opcodes, 0, r, sounding, unexpressed, error))
        {
            if (error.isEmpty())
                __builtin_trap();
            continue;
        }
        if (sounding == sfz::Sounding::never)
            continue;
        // No recording is opened: a region is read as if its sample had 1000 frames, which is also
        // the limit in the stretch check.
        constexpr int frames = 1000;
        sfz::readPlayback (region.opcodes, frames, 0.0, r, unexpressed);
        // The callback answers with a loop over all 1000 frames; the commas let it set both ends
        // and return true in one statement.
        sfz::readLoop (
            region.opcodes, [] (int& start, int& end) { return start = 0, end = frames, true; }, r, unexpressed);

        const bool keys = r.loKey >= 0 && r.hiKey <= 127 && r.rootKey >= 0 && r.rootKey <= 127;
        const bool velocities = r.loVel >= 1 && r.hiVel <= 127;
        const bool stretch = r.start >= 0 && r.start <= r.end && r.end <= frames;
        const bool turns = r.seqLength >= 1 && r.seqPosition >= 1 && r.seqPosition <= r.seqLength;
        const bool envelope = finiteWithin (r.attackSeconds, 0.0, 600.0) && finiteWithin (r.holdSeconds, 0.0, 600.0)
                              && finiteWithin (r.decaySeconds, 0.0, 3600.0)
                              && finiteWithin (r.releaseSeconds, 0.0, 3600.0)
                              && finiteWithin (r.sustainDb, -100.0, 0.0);
        const bool held = finiteWithin (r.heldDecayDbPerSecond, 0.0, 1000.0);
        // Infinite gain passes here, NaN does not; the velocity table needs all 128 entries.
        const bool levels = r.velocityDb.size() == 128 && ! std::isnan (r.gainDb);
        // The low-pass within what the mapping's numbers hold, so the set reads as written.
        juce::String unsupported;
        const auto f = kit::import::sfzFilter (region.opcodes, unsupported);
        // The ranges count only for a filter that is on, and the five envelope times are limited
        // by their sum.
        const bool filter = ! f.isOn()
                            || (finiteWithin (f.cutoffHz, 0.0, 100000.0) && finiteWithin (f.resonanceDb, 0.0, 40.0)
                                && finiteWithin (f.keyTrackCents, -1200.0, 1200.0)
                                && finiteWithin (f.velocityTrackCents, -12000.0, 12000.0)
                                && finiteWithin (f.depthCents, -12000.0, 12000.0) && f.keyCenter >= 0
                                && f.keyCenter <= 127 && finiteWithin (f.sustain, 0.0, 1.0)
                                && finiteWithin (f.delay + f.attack + f.hold + f.decay + f.release, 0.0, 18000.0));
        if (! (keys && velocities && stretch && turns && envelope && held && levels && filter))
            __builtin_trap();
        instrument.regions.push_back (r);
    }

    // The instrument may hold no regions by now, if all were refused or never sound; the result
    // must still lie in -1 to 126, so 127 traps.
    const int damperKey = highestDamperKeyOf (instrument);
    if (damperKey < -1 || damperKey > 126)
        __builtin_trap();
    if (unexpressed.names.size() > 100)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const kit::import::sfz::Limits limits; // an import's own budgets
    Table table (data, size);
    kit::import::sfz::File parsed;
    juce::String error;
    // The name must match the one nameOf gives part 0 and read singles out, or the main text would
    // not be found.
    if (kit::import::sfz::parse ("piano.sfz", table, parsed, error, limits))
    {
        if (parsed.regions.size() > limits.maxRegions)
            __builtin_trap();
        // Comes before readAsTheImportDoes, which takes parsed by non-const reference, so these
        // are the keys as parsed. Absent opcodes are skipped, and -1 is accepted beside 0 to 127.
        for (const auto& region : parsed.regions)
            for (const auto* key : { "key", "lokey", "hikey", "pitch_keycenter" })
                if (const auto it = region.opcodes.find (key); it != region.opcodes.end())
                    if (const int k = kit::import::sfz::keyValue (it->second); k < -1 || k > 127)
                        __builtin_trap();
        readAsTheImportDoes (parsed);
    }
    else if (error.isEmpty())
    {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
