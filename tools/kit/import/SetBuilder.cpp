#include "SetBuilder.h"

#include "SlicePreparation.h"

#include <algorithm>
#include <map>

namespace kit::import
{
SourceMap mapRegions (const SourceInstrument& source, bool release)
{
    SourceMap map;
    map.grid = emptyGrid();
    std::map<std::vector<int>, int> known;

    for (int key = 0; key < 128; ++key)
    {
        for (int vel = 1; vel < 128; ++vel)
        {
            std::vector<int> cell;
            for (int i = 0; i < (int) source.regions.size(); ++i)
            {
                const auto& r = source.regions[(size_t) i];
                if (r.release == release && key >= r.loKey && key <= r.hiKey && vel >= r.loVel && vel <= r.hiVel)
                    cell.push_back (i);
            }
            if (cell.empty())
                continue;

            const auto [it, added] = known.emplace (cell, (int) map.sounds.size());
            if (added)
                map.sounds.push_back (cell);
            map.grid[(size_t) key][(size_t) vel] = it->second;
        }
    }
    return map;
}

namespace
{
struct SliceInfo
{
    juce::Range<int> range;
    PreparedSlice slice;
    float peak = 0.0f;
    float rms = 0.0f;
};

juce::ValueTree samplerFor (const Region& r, const SliceInfo& info, double rate, int note, int velocity, float scale)
{
    const float sourceGain = juce::Decibels::decibelsToGain ((float) r.gainDb, -200.0f);
    // The player divides by the slice's RMS (channel 0) and multiplies by 0.01; undo that.
    const double gain = info.rms > 0.0f ? (double) sourceGain * scale * info.rms / 0.01 : 0.0;

    Properties props { { Ids::gain, gain },
                       { Ids::detuneCents, juce::roundToInt (r.tuneCents) },
                       { Ids::attack, 0.0 },
                       { Ids::decay, 0.0 },
                       { Ids::sustain, 1.0 },
                       { Ids::release, r.release ? 30.0 : juce::jmax (0.01, r.releaseSeconds) },
                       { Ids::loopMode, info.slice.looped && ! r.release ? 1 : 0 } };

    if (info.slice.looped)
    {
        // Half a frame past each loop frame, so the player's truncation lands on it exactly.
        props.push_back ({ Ids::loopStart, (info.slice.loopStart + 0.5) / rate });
        props.push_back ({ Ids::loopEnd, (info.slice.loopEnd + 0.5) / rate });
        props.push_back ({ Ids::loopCrossfadeSeconds, info.slice.crossfade / rate });
    }

    // The point sits where the search must find it; the root note stays the recording's.
    auto node = monolithSampler (info.range, rate, r.rootKey, velocity, props);
    node.getChildWithName (Ids::point).setProperty (Ids::noteVel, NoteVel { note, velocity }.toString(), nullptr);
    return node;
}

juce::ValueTree soundFor (const SourceInstrument& source, const std::vector<int>& regions,
                          const std::vector<SliceInfo>& slices, int note, int velocity, float scale)
{
    auto sampler = [&] (int index)
    {
        const auto& r = source.regions[(size_t) index];
        return samplerFor (r, slices[(size_t) index], source.recordings[(size_t) r.recording].sampleRate, note,
                           velocity, scale);
    };

    auto together = [&] (const std::vector<int>& group)
    {
        if (group.size() == 1)
            return sampler (group.front());
        std::vector<juce::ValueTree> nodes;
        for (const int i : group)
            nodes.push_back (sampler (i));
        return multiNode (note, velocity, 2, nodes, { { Ids::gain, 1.0 } });
    };

    // Round robins: one group per sequence position, played in turn from position 1.
    std::map<int, std::vector<int>> byPosition;
    std::vector<int> always;
    for (const int i : regions)
    {
        const auto& r = source.regions[(size_t) i];
        if (r.seqLength > 1)
            byPosition[r.seqPosition].push_back (i);
        else
            always.push_back (i);
    }

    if (byPosition.size() < 2)
        return together (regions);

    // The instrument starts a round robin at its second entry: the last position goes first.
    std::vector<juce::ValueTree> turns;
    for (const auto& [position, group] : byPosition)
        turns.push_back (together (group));
    std::rotate (turns.rbegin(), turns.rbegin() + 1, turns.rend());
    auto robin = multiNode (note, velocity, 1, turns, { { Ids::gain, 1.0 } });

    if (always.empty())
        return robin;
    std::vector<juce::ValueTree> both { robin };
    for (const int i : always)
        both.push_back (sampler (i));
    return multiNode (note, velocity, 2, both, { { Ids::gain, 1.0 } });
}
} // namespace

bool buildSet (const SourceInstrument& source, BuiltSet& result, juce::String& error, const ProgressCallback& progress)
{
    if (source.regions.empty())
    {
        error = "the instrument has no regions";
        return false;
    }

    double rate = 44100.0;
    if (! source.recordings.empty())
        rate = source.recordings.front().sampleRate;
    result.monolith = std::make_unique<MonolithBuilder> (2, rate);

    // One slice per region, written once however many points play it.
    std::vector<SliceInfo> slices (source.regions.size());
    float loudest = 0.0f;
    for (size_t i = 0; i < source.regions.size(); ++i)
    {
        const auto& r = source.regions[i];
        const auto& recording = source.recordings[(size_t) r.recording];
        auto& info = slices[i];
        info.slice = prepareSlice (r, recording);
        if (info.slice.audio.getNumSamples() == 0)
        {
            error = "region " + juce::String ((int) i + 1) + " plays no frames of " + recording.name;
            return false;
        }

        info.range = result.monolith->append (info.slice.audio);
        info.peak = info.slice.audio.getMagnitude (0, info.slice.audio.getNumSamples());
        info.rms = info.slice.audio.getRMSLevel (0, 0, info.slice.audio.getNumSamples());
        if (! r.release)
            loudest = juce::jmax (loudest, info.peak * juce::Decibels::decibelsToGain ((float) r.gainDb, -200.0f));

        if (progress)
            progress ("building", (double) (i + 1) / (double) source.regions.size());
    }

    const float scale = loudest > 0.0f ? juce::Decibels::decibelsToGain (loudestNotePeakDb) / loudest : 1.0f;

    std::vector<juce::ValueTree> layers;
    for (const bool release : { false, true })
    {
        const auto map = mapRegions (source, release);
        if (map.sounds.empty())
            continue;

        std::vector<juce::ValueTree> nodes;
        for (const auto& p : placePoints (map.grid))
            nodes.push_back (soundFor (source, map.sounds[(size_t) p.sound], slices, p.note, p.velocity, scale));

        result.numPoints += (int) nodes.size();
        layers.push_back (release ? layerNode ("release", "Note Off", nodes, { { Ids::col, "ffb48ead" } })
                                  : layerNode ("notes", "Note On", nodes, { { Ids::col, "ff7fa6c9" } }));
    }

    result.mapping = mappingNode (layers, { { Ids::name, source.name } });
    return true;
}
} // namespace kit::import
