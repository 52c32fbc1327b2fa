#include "SetBuilder.h"

#include "FilterLevel.h"
#include "SlicePreparation.h"
#include "VelocityCurves.h"
#include "model/MultiPoint.h"
#include "model/UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace kit::import
{
constexpr double maxSourceGainDb = 144.0;
constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0;

LayerKind layerOf (const Region& r)
{
    if (r.pedal != Region::Pedal::none)
        return r.pedal == Region::Pedal::down ? LayerKind::pedalDown : LayerKind::pedalUp;
    if (r.release)
        return r.releaseOnlyPedalUp ? LayerKind::releasePedalUp : LayerKind::release;
    return LayerKind::notes;
}

SourceMap mapRegions (const SourceInstrument& source, LayerKind kind, const KeyLevels& keyLevels)
{
    SourceMap map;
    map.grid = emptyGrid();
    std::map<std::pair<std::vector<int>, std::vector<int>>, int> known;

    for (int key = 0; key < 128; ++key)
    {
        std::vector<int> onKey;
        for (int i = 0; i < (int) source.regions.size(); ++i)
        {
            const auto& r = source.regions[(size_t) i];
            if (layerOf (r) == kind && key >= r.loKey && key <= r.hiKey)
                onKey.push_back (i);
        }

        for (int vel = 1; vel < 128 && ! onKey.empty(); ++vel)
        {
            std::vector<int> cell;
            for (const int i : onKey)
                if (vel >= source.regions[(size_t) i].loVel && vel <= source.regions[(size_t) i].hiVel)
                    cell.push_back (i);
            if (cell.empty())
                continue;

            std::vector<int> levels;
            for (const int i : cell)
                if ((size_t) i < keyLevels.size() && ! keyLevels[(size_t) i].empty())
                    levels.push_back (juce::roundToInt (keyLevels[(size_t) i][(size_t) key] * 4.0f));

            const auto [it, added] = known.emplace (std::make_pair (cell, levels), (int) map.sounds.size());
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
    SlicePlan plan;
    float rms = 0.0f;  // by the instrument's rule: the loudest channel's
    float peak = 0.0f; // every channel
};

/** The audio of the recording the builder is at: read on demand, let go for the next. */
class RecordingAtHand
{
public:
    explicit RecordingAtHand (SourceInstrument& s) : source (s) {}

    // Returns the recording's own buffer when it has no read function, else the one shared buffer,
    // so the pointer holds only until another recording is fetched or done is called. Null means
    // the read failed or gave an unexpected size.
    const juce::AudioBuffer<float>* get (int index, juce::String& error)
    {
        auto& recording = source.recordings[(size_t) index];
        if (! recording.read)
            return &recording.audio;
        if (held != index)
        {
            // Letting go first resets held to -1, so a failed read cannot leave a partly filled
            // buffer that passes for a recording.
            letGo();
            if (! recording.read (audio, error))
                return nullptr;
            if (audio.getNumSamples() != recording.frames || audio.getNumChannels() != recording.channels)
            {
                error = recording.name + ": the source delivers other frames than it said";
                return nullptr;
            }
            held = index;
        }
        return &audio;
    }

    /** After the recording's last use: its memory goes back. */
    void done (int index)
    {
        // A recording without a read function loses its audio for good here, so this must wait for
        // its last region.
        if (source.recordings[(size_t) index].read)
        {
            if (held == index)
                letGo();
        }
        else
        {
            source.recordings[(size_t) index].audio.setSize (0, 0);
        }
    }

private:
    void letGo()
    {
        audio.setSize (0, 0);
        held = -1;
    }

    SourceInstrument& source;
    juce::AudioBuffer<float> audio;
    int held = -1;
};

/** What the source's low-pass leaves of the region's level: by key as velocity 127 plays it, and
    by velocity (at its middle key) in its velocity response, so that each velocity's points play
    the level the filter gives it there. */
void keepFilterLevels (Region& r, const PowerSpectrum& spectrum, std::vector<float>& keyLevels)
{
    keyLevels.assign (128, 0.0f);
    for (int key = r.loKey; key <= r.hiKey; ++key)
        keyLevels[(size_t) key] = lowpassLevelDb (r, spectrum, key, 127);

    const int middle = (r.loKey + r.hiKey) / 2;
    std::vector<float> byVelocity (128, 0.0f);
    bool moves = false;
    for (int v = 1; v < 128; ++v)
    {
        // Only the difference from velocity 127 goes into the velocity response, since the level
        // at 127 is already in keyLevels and samplerFor applies both. If 127 leaves -2 dB and
        // velocity 40 leaves -9 dB, velocity 40 gets -7 dB here.
        byVelocity[(size_t) v] = lowpassLevelDb (r, spectrum, middle, v) - keyLevels[(size_t) middle];
        moves = moves || std::abs (byVelocity[(size_t) v]) > 0.01f;
    }
    if (! moves)
        return;

    std::vector<float> velocityDb (128);
    // Velocity 0 takes the change of velocity 1, as the loop above measures from 1 up. The new
    // curve is built aside because sourceVelocityDb still reads the region.
    for (int v = 0; v < 128; ++v)
        velocityDb[(size_t) v] = sourceVelocityDb (r, v) + byVelocity[(size_t) juce::jmax (1, v)];
    r.velocityDb = std::move (velocityDb);
}

/** Where a sound's point sits and the velocity its gain is set for: the point's own, but a pedal
    sound sits anywhere and plays at full velocity. */
struct PointAt
{
    int note, velocity, levelVelocity;
};

/** The region's low-pass as the point's filter numbers; nothing for none, so the set plays as before. */
void addFilter (const FilterShape& f, Properties& props)
{
    if (! f.isOn())
        return;
    props.push_back ({ Ids::filterType, (int) f.type });
    props.push_back ({ Ids::filterCutoff, f.cutoffHz });
    const std::pair<const juce::Identifier&, float> optional[] = {
        { Ids::filterResonance, f.resonanceDb },
        { Ids::filterKeyTrack, f.keyTrackCents },
        { Ids::filterVelocityTrack, f.velocityTrackCents },
        { Ids::filterEnvelopeDepth, f.depthCents },
        { Ids::filterEnvelopeDelay, f.delay },
        { Ids::filterEnvelopeAttack, f.attack },
        { Ids::filterEnvelopeHold, f.hold },
        { Ids::filterEnvelopeDecay, f.decay },
        { Ids::filterEnvelopeRelease, f.release },
    };
    for (const auto& [id, value] : optional)
        if (value != 0.0f)
            props.push_back ({ id, value });
    if (f.keyCenter != 60)
        props.push_back ({ Ids::filterKeyCenter, f.keyCenter });
    if (f.sustain != 1.0f)
        props.push_back ({ Ids::filterEnvelopeSustain, f.sustain });
}

juce::ValueTree samplerFor (const Region& r, const SliceInfo& info, double rate, PointAt at, float scale,
                            float keyLevelDb)
{
    const int note = at.note, velocity = at.velocity;
    const float sourceGain = juce::Decibels::decibelsToGain ((float) r.gainDb + keyLevelDb, -200.0f)
                             * velocityPointGain (r, at.levelVelocity);
    // The player plays the slice's level (its loudest channel's RMS) at its reference level; undo that.
    const double gain = info.rms > 0.0f ? (double) sourceGain * scale * info.rms / SamplerSoundPlayer::levelReference
                                        : 0.0;

    // The source's own envelope plays as it is whatever the instrument's envelope is. A release
    // sound starts at once at full level and fades from there over its release, so it keeps only
    // that of a source's envelope.
    const bool ownEnvelope = r.release ? r.ownEnvelope
                                       : (r.ownEnvelope || r.attackSeconds > 0.0 || r.holdSeconds > 0.0
                                          || r.decaySeconds > 0.0);
    const bool shaped = ownEnvelope && ! r.release;
    const double sustain = r.decaySeconds > 0.0 ? juce::Decibels::decibelsToGain (r.sustainDb, -100.0) : 1.0;

    Properties props { { Ids::gain, gain },
                       { Ids::detuneCents, juce::roundToInt (r.tuneCents) },
                       { Ids::attack, shaped ? r.attackSeconds : 0.0 },
                       { Ids::decay, shaped ? r.decaySeconds : 0.0 },
                       { Ids::sustain, shaped ? sustain : 1.0 },
                       { Ids::release, r.release && ! ownEnvelope ? 30.0 : juce::jmax (0.01, r.releaseSeconds) } };
    if (! r.followsKey)
        props.push_back ({ Ids::shouldRepitch, false });
    if (r.release && r.heldDecayDbPerSecond > 0.0)
        props.push_back ({ Ids::heldDecayDbPerSecond, r.heldDecayDbPerSecond });
    addFilter (r.filter, props);
    props.push_back ({ Ids::sourceLowKey, r.loKey });
    props.push_back ({ Ids::sourceHighKey, r.hiKey });
    if (ownEnvelope)
    {
        props.push_back ({ Ids::ownEnvelope, true });
        props.push_back ({ Ids::hold, shaped ? r.holdSeconds : 0.0 });
    }

    if (info.plan.looped && ! r.release)
    {
        // The recording's loop, kept whatever "Loop Tails" says. Half a frame past each loop
        // frame, so the player's truncation lands on it exactly.
        props.push_back ({ Ids::loopMode, 1 });
        props.push_back ({ Ids::ownLoop, true });
        props.push_back ({ Ids::loopStart, (info.plan.sliceLoopStart() + 0.5) / rate });
        props.push_back ({ Ids::loopEnd, (info.plan.sliceLoopEnd() + 0.5) / rate });
        // A crossfade reaches no further back than the slice's start, nor on than its guard.
        const auto crossfade = juce::jmin ((double) r.loopCrossfade, (double) info.plan.sliceLoopStart(),
                                           (double) info.plan.guard);
        props.push_back ({ Ids::loopCrossfadeSeconds, crossfade / rate });
    }
    else
    {
        props.push_back ({ Ids::loopMode, 0 });
    }

    // The point sits where the search must find it; the root note stays the recording's.
    auto node = monolithSampler (info.range, rate, r.rootKey, velocity, props);
    node.getChildWithName (Ids::point).setProperty (Ids::noteVel, NoteVel { note, velocity }.toString(), nullptr);
    return node;
}

/** A group's regions by the choice each makes (`choiceOf` gives it, or nothing for a region
    that makes none), and the regions that make none. */
struct ChoiceSplit
{
    std::map<int, std::vector<int>> byChoice;
    std::vector<int> always;
};

template <typename ChoiceOf>
ChoiceSplit splitByChoice (const SourceInstrument& source, const std::vector<int>& regions, ChoiceOf choiceOf)
{
    ChoiceSplit split;
    for (const int i : regions)
    {
        if (const std::optional<int> choice = choiceOf (source.regions[(size_t) i]))
            split.byChoice[*choice].push_back (i);
        else
            split.always.push_back (i);
    }
    return split;
}

juce::ValueTree soundFor (const SourceInstrument& source, const std::vector<int>& regions,
                          const std::vector<SliceInfo>& slices, const KeyLevels& keyLevels, PointAt at, float scale)
{
    const int note = at.note, velocity = at.velocity;
    auto sampler = [&] (int index)
    {
        const auto& r = source.regions[(size_t) index];
        const auto& levels = keyLevels[(size_t) index];
        return samplerFor (r, slices[(size_t) index], source.recordings[(size_t) r.recording].sampleRate, at, scale,
                           levels.empty() ? 0.0f : levels[(size_t) note]);
    };

    auto all = [&] (const std::vector<int>& group)
    {
        if (group.size() == 1)
            return sampler (group.front());
        std::vector<juce::ValueTree> nodes;
        for (const int i : group)
            nodes.push_back (sampler (i));
        return multiNode (note, velocity, MultiPoint::all, nodes, { { Ids::gain, 1.0 } });
    };

    // A node played together with the regions that always sound beside it.
    auto besides = [&] (juce::ValueTree node, const std::vector<int>& always)
    {
        if (always.empty())
            return node;
        std::vector<juce::ValueTree> both { node };
        for (const int i : always)
            both.push_back (sampler (i));
        return multiNode (note, velocity, MultiPoint::all, both, { { Ids::gain, 1.0 } });
    };

    // Regions the source chooses among at random: one of them each time, as often as each other.
    auto together = [&] (const std::vector<int>& group)
    {
        const auto split = splitByChoice (
            source, group,
            [] (const auto& r) { return r.randomChoices > 1 ? std::optional<int> (r.randomChoice) : std::nullopt; });
        if (split.byChoice.size() < 2)
            return all (group);
        std::vector<juce::ValueTree> choices;
        for (const auto& [choice, members] : split.byChoice)
            choices.push_back (all (members));
        return besides (multiNode (note, velocity, MultiPoint::random, choices, { { Ids::gain, 1.0 } }), split.always);
    };

    // Round robins: one group per sequence position, played in turn from position 1.
    const auto split = splitByChoice (source, regions,
                                      [] (const auto& r)
                                      { return r.seqLength > 1 ? std::optional<int> (r.seqPosition) : std::nullopt; });
    const auto& byPosition = split.byChoice;
    if (byPosition.size() < 2)
        return together (regions);

    // Each position goes where the instrument's round robin plays it in turn.
    std::vector<juce::ValueTree> turns (byPosition.size());
    int entry = MultiPoint::roundRobinStart;
    for (const auto& [position, group] : byPosition)
        turns[(size_t) (entry = MultiPoint::nextRoundRobinEntry (entry, (int) turns.size()))] = together (group);
    return besides (multiNode (note, velocity, MultiPoint::roundRobin, turns, { { Ids::gain, 1.0 } }), split.always);
}

/** The points a sound node makes in the instrument: itself and those inside it. */
int countPoints (const juce::ValueTree& node)
{
    int count = 1;
    for (const auto& sounds : node)
        if (sounds.hasType (Ids::sounds))
            for (const auto& child : sounds)
                count += countPoints (child);
    return count;
}
} // namespace

bool sampleRatesAreSound (const SourceInstrument& source, juce::String& error)
{
    // A source's rates are plain numbers in its headers (32 bits in DLS and SoundFont files); the
    // set writes them as integers and plays them as pitch ratios.
    for (const auto& recording : source.recordings)
        if (! (recording.sampleRate >= minSampleRate && recording.sampleRate <= maxSampleRate))
        {
            const auto rate = recording.sampleRate;
            error = "recording \"" + recording.name + "\" claims a sample rate of "
                    + (std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) rate) : juce::String ("no number"))
                    + " Hz (expected " + juce::String ((int) minSampleRate) + " to "
                    + juce::String ((int) maxSampleRate) + ")";
            return false;
        }
    return true;
}

bool channelCountsAgree (const SourceInstrument& source, juce::String& error)
{
    const Recording* first = nullptr;
    for (const auto& recording : source.recordings)
    {
        if (recording.numChannels() <= 1)
            continue;
        if (first == nullptr)
            first = &recording;
        else if (recording.numChannels() != first->numChannels())
        {
            error = "recording \"" + recording.name + "\" has " + juce::String (recording.numChannels())
                    + " channels and \"" + first->name + "\" " + juce::String (first->numChannels())
                    + ": a set's recordings have one channel count (mono ones feed every channel)";
            return false;
        }
    }
    return true;
}

MonolithLayout monolithLayoutFor (const SourceInstrument& source)
{
    MonolithLayout layout;
    for (const auto& recording : source.recordings)
        layout.channels = juce::jmax (layout.channels, recording.numChannels());
    if (! source.recordings.empty())
        layout.sampleRate = source.recordings.front().sampleRate;
    layout.bitsPerSample = std::all_of (source.recordings.begin(), source.recordings.end(),
                                        [] (const Recording& r) { return r.bitsPerSample <= 16; })
                                   && ! source.recordings.empty()
                               ? 16
                               : 24;
    return layout;
}

bool buildSet (SourceInstrument& source, MonolithWriter& monolith, BuiltSet& result, juce::String& error,
               const ProgressCallback& progress)
{
    if (source.regions.empty())
    {
        error = "the instrument has no regions";
        return false;
    }

    // A damaged or careless source can claim any gain (a DLS region's is 32 bits of 1/655360 dB,
    // an SFZ volume any number): beyond what 24-bit audio spans, the levels overflow to infinity
    // and the set would hold NaN gains.
    for (auto& r : source.regions)
        if (! (std::abs (r.gainDb) <= maxSourceGainDb))
        {
            source.warnings.addIfNotAlreadyThere ("a region's gain beyond " + juce::String (maxSourceGainDb)
                                                  + " dB either way is held there");
            r.gainDb = std::isnan (r.gainDb) ? 0.0 : juce::jlimit (-maxSourceGainDb, maxSourceGainDb, r.gainDb);
        }

    const int channels = monolith.getNumChannels();

    // One slice per recording and region frames, written once however many regions and points
    // play it.
    std::vector<SliceInfo> slices (source.regions.size());
    // Regions can repeat their recordings without end: the set holds at most a few times the
    // source's frames.
    juce::int64 sourceFrames = 0;
    for (const auto& recording : source.recordings)
        sourceFrames += recording.numFrames();
    const auto budget = juce::jmin ((juce::int64) std::numeric_limits<int>::max() / 2,
                                    8 * sourceFrames + (juce::int64) (600.0 * monolith.getSampleRate()));

    std::map<std::tuple<int, int, int, bool, int, int>, size_t> firstWith;
    std::vector<size_t> sameAs (source.regions.size());
    juce::int64 totalFrames = 0;
    for (size_t i = 0; i < source.regions.size(); ++i)
    {
        const auto& r = source.regions[i];
        auto& plan = slices[i].plan;
        plan = planSlice (r, source.recordings[(size_t) r.recording]);
        if (plan.length() <= 0)
        {
            error = "region " + juce::String ((int) i + 1) + " plays no frames of "
                    + source.recordings[(size_t) r.recording].name;
            return false;
        }
        const auto key = std::make_tuple (r.recording, plan.start, plan.end, plan.looped, plan.loopStart, plan.period);
        const auto [it, added] = firstWith.emplace (key, i);
        sameAs[i] = it->second;
        if (added && (totalFrames += plan.length()) > budget)
        {
            error = "the regions repeat their recordings into more than " + juce::String (budget) + " frames";
            return false;
        }
    }

    // Recordings are let go once the last region playing them is written.
    std::vector<size_t> lastUse (source.recordings.size(), 0);
    for (size_t i = 0; i < source.regions.size(); ++i)
        lastUse[(size_t) source.regions[i].recording] = i;

    // What the source's filters leave of each region's level, key by key, and each slice's
    // levels, measured while its recording is at hand.
    KeyLevels keyLevels (source.regions.size());
    std::map<std::pair<int, int>, PowerSpectrum> spectra; // by recording and first frame
    RecordingAtHand atHand (source);
    float loudest = 0.0f;
    for (size_t i = 0; i < source.regions.size(); ++i)
    {
        const auto& r = source.regions[i];
        const auto& recording = source.recordings[(size_t) r.recording];
        auto& info = slices[i];
        const bool newSlice = sameAs[i] == i;
        const auto spectrumKey = std::make_pair (r.recording, r.start);
        const bool newSpectrum = r.lowpass && spectra.count (spectrumKey) == 0;
        const juce::AudioBuffer<float>* audio = nullptr;
        if (newSlice || newSpectrum)
            if ((audio = atHand.get (r.recording, error)) == nullptr)
                return false;

        if (newSlice)
        {
            const auto slice = sliceAudio (info.plan, *audio, channels);
            info.rms = SampleFrames (slice).getLevel (0, slice.getNumSamples());
            info.peak = slice.getMagnitude (0, slice.getNumSamples());
            info.range = monolith.append (slice);
            if (info.range.isEmpty())
            {
                monolith.finish (error);
                return false;
            }
        }
        else
        {
            info.range = slices[sameAs[i]].range;
            info.rms = slices[sameAs[i]].rms;
            info.peak = slices[sameAs[i]].peak;
        }

        if (r.lowpass)
        {
            if (newSpectrum)
                spectra.emplace (spectrumKey, PowerSpectrum (*audio, recording.sampleRate, r.start));
            keepFilterLevels (source.regions[i], spectra.at (spectrumKey), keyLevels[i]);
        }

        if (layerOf (r) == LayerKind::notes)
            loudest = juce::jmax (loudest, info.peak * juce::Decibels::decibelsToGain ((float) r.gainDb, -200.0f)
                                               * juce::Decibels::decibelsToGain (sourceVelocityDb (r, 127), -200.0f));
        if (lastUse[(size_t) r.recording] == i)
            atHand.done (r.recording);

        if (progress)
            progress ("building", (double) (i + 1) / (double) source.regions.size());
    }

    const float scale = loudest > 0.0f ? juce::Decibels::decibelsToGain (loudestNotePeakDb) / loudest : 1.0f;

    struct LayerPlan
    {
        LayerKind kind;
        SourceMap map;
        std::vector<PlacedPoint> points;
    };
    std::vector<LayerPlan> plans;
    size_t samplers = 0;
    for (const auto kind :
         { LayerKind::notes, LayerKind::release, LayerKind::releasePedalUp, LayerKind::pedalDown, LayerKind::pedalUp })
    {
        if (kind == LayerKind::pedalDown || kind == LayerKind::pedalUp)
        {
            // The pedal plays every point of its layer, by no key: one sound of all its regions.
            SourceMap map;
            map.sounds.emplace_back();
            for (int i = 0; i < (int) source.regions.size(); ++i)
                if (layerOf (source.regions[(size_t) i]) == kind)
                    map.sounds.back().push_back (i);
            if (map.sounds.back().empty())
                continue;
            samplers += map.sounds.back().size();
            plans.push_back ({ kind, std::move (map), { PlacedPoint { 60, NoteVel::maxVelocity, 0 } } });
            continue;
        }

        auto map = mapRegions (source, kind, keyLevels);
        if (map.sounds.empty())
            continue;

        // A sound's velocity error is that of its worst region.
        const auto velocityError = [&] (int sound, int point, int played)
        {
            float worst = 0.0f;
            for (const int i : map.sounds[(size_t) sound])
                worst = juce::jmax (worst, velocityLevelErrorDb (source.regions[(size_t) i], point, played));
            return worst;
        };

        auto points = placePoints (map.grid, velocityError);
        for (const auto& p : points)
            samplers += map.sounds[(size_t) p.sound].size();
        plans.push_back ({ kind, std::move (map), std::move (points) });
    }

    // Overlapping regions can ask for far more sampler points than the instrument reads: the
    // building stops once the text of those built so far is past what it reads, or clearly will be.
    size_t textBytes = 0, samplersBuilt = 0;
    std::vector<juce::ValueTree> layers;
    for (const auto& plan : plans)
    {
        std::vector<juce::ValueTree> nodes;
        const bool pedal = plan.kind == LayerKind::pedalDown || plan.kind == LayerKind::pedalUp;
        for (const auto& p : plan.points)
        {
            nodes.push_back (soundFor (source, plan.map.sounds[(size_t) p.sound], slices, keyLevels,
                                       { p.note, p.velocity, pedal ? 127 : p.velocity }, scale));
            samplersBuilt += plan.map.sounds[(size_t) p.sound].size();
            textBytes += mappingTextBytes (nodes.back());
            // Past the first few hundred the points' text is a fair measure of the rest: a set
            // that would clearly overrun is refused then, not after megabytes of text.
            const auto expected = (double) textBytes / (double) samplersBuilt * (double) samplers;
            const bool clearlyTooLarge = samplersBuilt >= 512
                                         && expected > 1.25 * (double) UntrustedXml::mappingLimits.maxBytes;
            if (textBytes > UntrustedXml::mappingLimits.maxBytes || clearlyTooLarge)
            {
                error = mappingTooLarge ((size_t) expected, true) + ": its " + juce::String ((juce::int64) samplers)
                        + " sampler points are too many";
                return false;
            }
        }

        result.numPoints += (int) nodes.size();
        for (const auto& node : nodes)
            result.numAllPoints += countPoints (node);
        const auto& triggers = SoundLayer::getTriggerTexts();
        const struct
        {
            const char* name;
            SoundLayer::LayerTrigger trigger;
            const char* colour;
        } looks[] = { { "notes", SoundLayer::noteOn, "ff7fa6c9" },
                      { "release", SoundLayer::noteOff, "ffb48ead" },
                      { "release, pedal up", SoundLayer::noteOffNoSustain, "ffc9a27f" },
                      { "pedal down", SoundLayer::sustainOn, "ff8fb996" },
                      { "pedal up", SoundLayer::sustainOff, "ffa9a9c9" } };
        const auto& look = looks[(size_t) plan.kind];
        layers.push_back (layerNode (look.name, triggers[look.trigger], nodes, { { Ids::col, look.colour } }));
    }

    Properties rootProperties { { Ids::name, source.name } };
    if (source.highestDamperKey >= 0)
        rootProperties.push_back ({ Ids::highestDamperKey, juce::jmin (127, source.highestDamperKey) });
    result.mapping = mappingNode (layers, rootProperties);
    return true;
}
} // namespace kit::import
