#include "SetCheck.h"

#include "PointPlacement.h"
#include "SlicePreparation.h"
#include "engine/SamplerSoundPlayer.h"
#include "loading/DecodedMonolith.h"
#include "loading/FileGuards.h"
#include "loading/MappingFile.h"
#include "loading/MonolithHeader.h"
#include "loading/MonolithShortfall.h"
#include "model/Identifiers.h"
#include "model/LoopRule.h"
#include "model/MappingNumbers.h"
#include "model/MicrophonePairs.h"
#include "model/NoteVel.h"
#include "model/RmsAccumulator.h"
#include "model/SoundLayer.h"
#include "model/UntrustedXml.h"

#include <algorithm>
#include <functional>
#include <juce_audio_formats/juce_audio_formats.h>
#include <map>
#include <set>

namespace kit::import
{
namespace
{
/** A peak below -100 dB full scale: nothing a player hears. */
constexpr float silence = 1.0e-5f;

/** The keys of an 88-key keyboard, A0 to C8. */
constexpr int pianoLowestKey = 21, pianoHighestKey = 108;

/** A point as the search sees it: its place, whether it can play and how far it repitches. */
struct CheckedPoint
{
    int note = 0, velocity = 0;
    // The key that repitching is measured from: a sampler's rootMidiNote, the root of a multi
    // point's first playable child, else the point's own note.
    int root = 0;
    bool repitch = true;
    bool playable = false;
    // -1 stands for no range given. Both are set together, so testing lowKey alone is enough.
    int lowKey = -1, highKey = -1; // the keys its source gave it, when the set says
};

/** Whether the point may play the key: inside the keys its source gave it, or, for sets that do
    not say, within an octave of its root. */
bool reaches (const CheckedPoint& p, int key)
{
    // A stated range decides alone, however far the key lies from the root.
    if (p.lowKey >= 0)
        return key >= p.lowKey && key <= p.highKey;
    // Without repitching the distance does not count. With it, root 60 reaches keys 48 to 72.
    return ! p.repitch || std::abs (p.root - key) <= 12;
}

/** A slice's channels as the instrument plays them: each one's peak, and their levels by the
    instrument's rule (see RmsAccumulator). */
struct SliceLevels
{
    std::vector<float> peaks;
    std::vector<RmsAccumulator> levels;

    float peak() const { return peaks.empty() ? 0.0f : *std::max_element (peaks.begin(), peaks.end()); }

    void add (const float* const* channels, int numChannels, int offset, int count)
    {
        peaks.resize ((size_t) juce::jmax ((int) peaks.size(), numChannels), 0.0f);
        levels.resize (peaks.size());
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[ch] + offset, count);
            peaks[(size_t) ch] = juce::jmax (peaks[(size_t) ch], -range.getStart(), range.getEnd());
            for (int i = offset; i < offset + count; ++i)
                levels[(size_t) ch].add (channels[ch][i]);
        }
    }
};

/** What the check needs of a monolith: how many frames it holds and the peaks and levels of each
    slice the set plays, measured as it decodes, so that no more than a stretch of it is held at
    once. */
struct MonolithLevels
{
    bool readable = false;
    juce::String refusal; // why its header was refused, when it was
    MonolithHeader header;
    int frames = 0;
    FlacDecoding::MissingFrames missing;               // frames that did not decode
    std::map<std::pair<int, int>, SliceLevels> slices; // by slice (first frame, end)
};

struct Context
{
    MonolithLevels monolith;
    juce::StringArray problems;
    std::vector<float> layerPeaks; // the loudest each channel plays in the layer being checked
    std::map<juce::String, juce::StringArray> silentRecordings; // of the layer: points by recording
};

/** The monolith slices a mapping's samplers play, each with its levels still to be measured. */
void collectSlices (const juce::ValueTree& node, std::map<std::pair<int, int>, SliceLevels>& peaks)
{
    for (const auto& child : node)
    {
        if ((bool) child[Ids::usingMonolith])
        {
            const int first = (int) child[Ids::monolithStartSample], last = (int) child[Ids::monolithEndSample];
            if (first >= 0 && last > first)
                peaks.emplace (std::make_pair (first, last), SliceLevels {});
        }
        collectSlices (child, peaks);
    }
}

/** Decodes the whole monolith, as the instrument would (its header held to the same rule first),
    measuring the slices' peaks and levels as its stretches pass and noting the frames that do not
    decode. */
MonolithLevels measureMonolith (const juce::File& file, std::map<std::pair<int, int>, SliceLevels> slices,
                                const ProgressCallback& progress)
{
    MonolithLevels levels;
    levels.slices = std::move (slices);
    levels.refusal = MonolithHeader::read (file, levels.header);
    if (levels.refusal.isNotEmpty())
        return levels;

    // Slices by their first frame; those a stretch reaches are measured over their part of it.
    std::vector<std::pair<const std::pair<int, int>, SliceLevels>*> byStart;
    for (auto& slice : levels.slices)
        byStart.push_back (&slice);
    size_t next = 0;
    std::vector<std::pair<const std::pair<int, int>, SliceLevels>*> open;
    int position = 0;

    const auto stretch = [&] (const float* const* channels, int numChannels, int numFrames)
    {
        const int end = position + numFrames;
        while (next < byStart.size() && byStart[next]->first.first < end)
            open.push_back (byStart[next++]);

        for (auto* slice : open)
        {
            const int from = juce::jmax (slice->first.first, position), to = juce::jmin (slice->first.second, end);
            if (to > from)
                slice->second.add (channels, numChannels, from - position, to - from);
        }
        open.erase (
            std::remove_if (open.begin(), open.end(), [end] (const auto* slice) { return slice->first.second <= end; }),
            open.end());
        position = end;
        return true;
    };

    levels.readable = readMonolithInStretches (
        file, stretch, levels.frames,
        [&] (double fraction)
        {
            if (progress)
                progress ("reading", fraction);
            return true;
        },
        &levels.missing);
    return levels;
}

juce::String describe (const juce::String& layer, const juce::ValueTree& sound)
{
    return "layer \"" + layer + "\" point " + sound.getChildWithName (Ids::point)[Ids::noteVel].toString();
}

/** How the instrument reads a number of the node that it does not take as written. */
juce::String readingOf (const MappingNumbers::Property& p, const juce::var& value)
{
    const auto number = (double) value;
    if (! isUsableNumber (number) || ! p.range.clampsBeyond)
        return "plays as if absent";

    // Text reads as the instrument's int conversion reads it; a number is limited before it becomes one.
    if (p.whole)
        return "plays as "
               + juce::String (p.range.apply (value.isString() ? (int) value : (int) p.range.apply (number, 0.0), 0));

    const auto reading = p.range.apply ((float) value, p.fallbackAs<float>());
    // A float cannot hold some doubles: those read as not finite.
    return isUsableNumber ((float) value) ? "plays as " + juce::String (reading) : juce::String ("plays as if absent");
}

/** Names every number of the node that the instrument reads otherwise than written: one that is
    not finite, or lies beyond where it feeds the audio. */
void checkNumbers (Context& c, const juce::String& where, const juce::ValueTree& node,
                   const std::vector<MappingNumbers::Property>& numbers)
{
    for (const auto& p : numbers)
    {
        const auto* value = node.getPropertyPointer (p.property());
        if (value == nullptr)
            continue;

        const auto number = (double) *value;
        if (p.range.holds (number))
            continue;

        const auto why = isUsableNumber (number)
                             ? "lies outside " + juce::String (p.range.lowest) + ".." + juce::String (p.range.highest)
                             : juce::String ("is not a finite number");
        c.problems.add (where + ": " + p.property().toString() + " " + value->toString() + " " + why + ", "
                        + readingOf (p, *value));
    }
}

/** Checks one sampler node; true when it can play. */
bool checkSampler (Context& c, const juce::String& where, const juce::ValueTree& s)
{
    const int rate = (int) s[Ids::sourceSampleRate];
    if (rate <= 0)
    {
        c.problems.add (where + ": no sample rate");
        return false;
    }

    const juce::AudioBuffer<float>* data = nullptr;
    int first = 0, length = 0;
    juce::AudioBuffer<float> ownFile;

    if ((bool) s[Ids::usingMonolith])
    {
        if (! c.monolith.readable)
            return false; // reported once for the whole set
        first = (int) s[Ids::monolithStartSample];
        const int last = (int) s[Ids::monolithEndSample];
        if (last <= first || first < 0)
        {
            c.problems.add (where + ": empty slice " + juce::String (first) + ".." + juce::String (last));
            return false;
        }
        if (last > c.monolith.frames)
        {
            c.problems.add (where + ": slice ends at frame " + juce::String (last) + ", past the monolith's end at "
                            + juce::String (c.monolith.frames));
            return false;
        }
        length = last - first;
        if (const auto hole = MonolithShortfall::firstMissingIn ({ first, last }, c.monolith.missing); ! hole.isEmpty())
            c.problems.add (where + ": frames " + juce::String (hole.getStart()) + ".." + juce::String (hole.getEnd())
                            + " of the monolith do not decode (they play silent)");
    }
    else
    {
        const auto path = s[Ids::path].toString();
        juce::String why = "no such file";
        // Relative paths resolve as the instrument's loader resolves them.
        const auto reader = path.isNotEmpty() ? FileGuards::openAudioReader (
                                juce::File::getCurrentWorkingDirectory().getChildFile (path), why)
                                              : nullptr;
        if (reader == nullptr)
        {
            c.problems.add (where + ": missing or unreadable sample file \"" + path + "\" (" + why + ")");
            return false;
        }
        const double wanted = rate * (double) s[Ids::maxSampleLengthSeconds];
        length = std::isfinite (wanted) ? (int) juce::jlimit (0.0, (double) reader->lengthInSamples, wanted) : 0;
        ownFile.setSize ((int) juce::jmin (2u, reader->numChannels), juce::jmax (0, length));
        reader->read (&ownFile, 0, length, 0, true, true);
        data = &ownFile;
        if (length <= 0)
        {
            c.problems.add (where + ": empty sample");
            return false;
        }
    }

    SliceLevels measured;
    if (data == nullptr)
        measured = c.monolith.slices[{ first, first + length }];
    else
        measured.add (data->getArrayOfReadPointers(), data->getNumChannels(), first, length);
    if (measured.peak() < silence)
    {
        c.problems.add (where + ": silent sample");
        return false;
    }

    // The instrument plays the slice's level at its reference level, times the point's gain.
    const auto level = loudestLevel (measured.levels);
    const auto gain = (double) s[Ids::gain];
    const auto toOutput = std::isfinite (gain) && level > 0.0f ? gain * SamplerSoundPlayer::levelReference / level
                                                               : 0.0;
    float loudest = 0.0f;
    c.layerPeaks.resize (juce::jmax (c.layerPeaks.size(), measured.peaks.size()), 0.0f);
    for (size_t ch = 0; ch < measured.peaks.size(); ++ch)
    {
        const auto played = (float) (measured.peaks[ch] * toOutput);
        c.layerPeaks[ch] = juce::jmax (c.layerPeaks[ch], played);
        loudest = juce::jmax (loudest, played);
    }
    if (loudest < silence)
    {
        // Reported once per recording: every point of a drum's far side plays it.
        const auto recording = (bool) s[Ids::usingMonolith] ? "frames " + juce::String (first) + ".."
                                                                  + juce::String (first + length) + " of the monolith"
                                                            : "\"" + s[Ids::path].toString() + "\"";
        c.silentRecordings[recording].add (s.getChildWithName (Ids::point)[Ids::noteVel].toString());
        return false;
    }

    if (s.hasProperty (Ids::loopStart) && s.hasProperty (Ids::loopEnd) && (int) s[Ids::loopMode] != 0)
    {
        const double loopStart = (double) s[Ids::loopStart] * rate, loopEnd = (double) s[Ids::loopEnd] * rate;
        const double regionStart = (double) s[Ids::startSample];
        const double regionEnd = s.hasProperty (Ids::endSample) ? (double) s[Ids::endSample] : (double) length;
        const auto fault = LoopRule::judge (loopStart, loopEnd, regionStart, regionEnd, (double) length);
        if (fault == LoopRule::Fault::outsideSlice)
            c.problems.add (where + ": loop " + juce::String (loopStart, 0) + ".." + juce::String (loopEnd, 0)
                            + " lies outside the slice");
        else if (fault == LoopRule::Fault::tooShort)
            c.problems.add (where + ": loop of " + juce::String (loopEnd - loopStart, 0) + " frames is shorter than "
                            + juce::String (LoopRule::shortestFrames));
    }

    return true;
}

/** Checks a sound node (recursing into multi points) and returns its searchable point. */
CheckedPoint checkSound (Context& c, const juce::String& layer, const juce::ValueTree& s)
{
    CheckedPoint p;
    const auto nv = NoteVel::fromString (s.getChildWithName (Ids::point)[Ids::noteVel].toString());
    p.note = nv.note;
    p.velocity = nv.velocity;
    p.root = nv.note;
    p.repitch = (bool) s[Ids::shouldRepitch];

    const auto type = s[Ids::type].toString();
    checkNumbers (c, describe (layer, s), s, MappingNumbers::ofSound (type));
    if (type == "sampler")
    {
        p.root = (int) s[Ids::rootMidiNote];
        p.playable = checkSampler (c, describe (layer, s), s);
        if (s.hasProperty (Ids::sourceLowKey) && s.hasProperty (Ids::sourceHighKey))
        {
            p.lowKey = juce::jlimit (0, 127, (int) s[Ids::sourceLowKey]);
            p.highKey = juce::jlimit (p.lowKey, 127, (int) s[Ids::sourceHighKey]);
        }
    }
    else if (type == "multi")
    {
        const auto children = s.getChildWithName (Ids::sounds);
        for (const auto& child : children)
        {
            const auto sub = checkSound (c, layer, child);
            if (sub.playable && ! p.playable)
            {
                p.playable = true;
                p.root = sub.root;
                p.repitch = sub.repitch;
                p.lowKey = sub.lowKey;
                p.highKey = sub.highKey;
            }
            else if (sub.playable && sub.lowKey >= 0 && p.lowKey >= 0)
            {
                p.lowKey = juce::jmin (p.lowKey, sub.lowKey);
                p.highKey = juce::jmax (p.highKey, sub.highKey);
            }
        }
        if (children.getNumChildren() == 0)
            c.problems.add (describe (layer, s) + ": multi point without sounds");
    }
    else
    {
        p.playable = true; // oscillators always play
    }
    return p;
}

/** Recordings the layer's gains silence, and a channel the layer never plays while another sounds. */
void checkChannels (Context& c, const juce::String& layer)
{
    for (const auto& [recording, points] : c.silentRecordings)
        c.problems.add ("layer \"" + layer + "\": the recording at " + recording + " renders silent at "
                        + juce::String (points.size()) + (points.size() == 1 ? " point (" : " points (") + points[0]
                        + (points.size() > 1 ? " .. " + points[points.size() - 1] : juce::String())
                        + "): its gain leaves nothing of it");

    const auto& peaks = c.layerPeaks;
    if (peaks.size() < 2 || *std::max_element (peaks.begin(), peaks.end()) < silence)
        return;
    for (size_t ch = 0; ch < peaks.size(); ++ch)
        if (peaks[ch] < silence)
            c.problems.add ("layer \"" + layer + "\": its "
                            + (peaks.size() == 2 ? juce::String (ch == 0 ? "left" : "right")
                                                 : "channel " + juce::String ((int) ch + 1))
                            + " channel renders silent at every point");
}

// The index of the point the search picks, or a negative number when it finds none.
int search (const std::vector<CheckedPoint>& points, int note, int velocity)
{
    return searchLikeTheInstrument (points, note, velocity, [] (const CheckedPoint& p) { return p.playable; });
}

juce::String rangeText (int a, int b)
{
    return a == b ? juce::String (a) : juce::String (a) + "-" + juce::String (b);
}

/** Keys inside the layer's span the search cannot serve, and velocities far from every point. */
void checkReach (Context& c, const juce::String& layer, const std::vector<CheckedPoint>& points)
{
    int low = 127, high = 0;
    for (const auto& p : points)
        low = juce::jmin (low, p.note), high = juce::jmax (high, p.note);
    if (points.empty())
        return;

    // Only MIDI keys are ever played, wherever a mapping places its points.
    high = juce::jmin (high, 127);

    juce::Array<int> unreached;
    for (int key = low; key <= high; ++key)
    {
        const int found = search (points, key, 100);
        if (found < 0 || ! reaches (points[(size_t) found], key))
            unreached.add (key);
    }
    const bool ranged = std::any_of (points.begin(), points.end(),
                                     [] (const CheckedPoint& p) { return p.lowKey >= 0; });

    // Every key of the keyboard beyond the layer's points plays the nearest, repitched. That
    // extends a piano whose edge recordings serve several keys; a recording its source gave one
    // key alone (a drum of a kit) was never meant to sound elsewhere.
    juce::Array<int> borrowed;
    for (int key = pianoLowestKey; key <= pianoHighestKey && ranged; ++key)
    {
        if (key >= low && key <= high)
            continue;
        const int found = search (points, key, 100);
        if (found >= 0 && points[(size_t) found].lowKey >= 0
            && points[(size_t) found].lowKey == points[(size_t) found].highKey)
            borrowed.add (key);
    }
    for (int i = 0; i < unreached.size();)
    {
        int j = i;
        while (j + 1 < unreached.size() && unreached[j + 1] == unreached[j] + 1)
            ++j;
        c.problems.add (
            "layer \"" + layer + "\": keys " + rangeText (unreached[i], unreached[j])
            + (ranged ? " play no recording their source gave them" : " reach no playable recording within an octave"));
        i = j + 1;
    }

    for (int i = 0; i < borrowed.size();)
    {
        int j = i;
        while (j + 1 < borrowed.size() && borrowed[j + 1] == borrowed[j] + 1)
            ++j;
        c.problems.add ("layer \"" + layer + "\": keys " + rangeText (borrowed[i], borrowed[j])
                        + ", which the source leaves empty, play a neighbour's recording repitched");
        i = j + 1;
    }

    // Velocities only matter where the layer has points at more than one velocity.
    std::set<int> velocities;
    for (const auto& p : points)
        velocities.insert (p.velocity);
    if (velocities.size() < 2)
        return;

    for (int key = low; key <= high; ++key)
    {
        int gapStart = -1;
        for (int vel = 1; vel <= 128; ++vel)
        {
            bool gap = false;
            if (vel <= 127)
            {
                const int found = search (points, key, vel);
                gap = found >= 0 && std::abs (points[(size_t) found].velocity - vel) > 63;
            }
            if (gap && gapStart < 0)
                gapStart = vel;
            if (! gap && gapStart >= 0)
            {
                c.problems.add ("layer \"" + layer + "\": key " + juce::String (key) + " has no point near velocities "
                                + rangeText (gapStart, vel - 1));
                gapStart = -1;
            }
        }
    }
}
} // namespace

juce::StringArray checkSet (const juce::File& mappingFile, const ProgressCallback& progress)
{
    Context c;
    juce::String problem;
    const auto xml = UntrustedXml::parseFile (mappingFile, UntrustedXml::mappingLimits, problem);
    const auto root = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    if (! root.isValid())
    {
        c.problems.add (mappingFile.getFullPathName() + ": not a readable mapping file ("
                        + (problem.isNotEmpty() ? problem : juce::String ("no mapping in it")) + ")");
        return c.problems;
    }

    // The instrument's own decoder, its frames measured as they pass rather than kept.
    const auto monolithFile = monolithFileFor (mappingFile, root);
    std::map<std::pair<int, int>, SliceLevels> slices;
    collectSlices (root, slices);
    c.monolith = measureMonolith (monolithFile, std::move (slices), progress);

    checkNumbers (c, "mapping", root, MappingNumbers::ofMapping());

    // Pairs name channels of the monolith's recordings: held to its count when it can be read.
    juce::StringArray pairProblems;
    MicrophonePairs::read (root, c.monolith.readable ? c.monolith.header.channels : MonolithHeader::maxChannels,
                           &pairProblems);
    for (const auto& p : pairProblems)
        c.problems.add ("mapping: " + p);

    bool anyMonolithPoint = false;
    for (const auto& layer : root)
    {
        if (! layer.hasType (Ids::layer))
            continue;
        const auto name = layer[Ids::layername].toString();
        checkNumbers (c, "layer \"" + name + "\"", layer, MappingNumbers::ofLayer());
        // Read as the instrument reads it: an unknown text counts as "Note On".
        const auto trigger = juce::VariantConverter<SoundLayer::LayerTrigger>::fromVar (layer[Ids::trigger]);

        std::vector<CheckedPoint> points;
        std::function<void (const juce::ValueTree&)> noteMonolithUse = [&] (const juce::ValueTree& sounds)
        {
            for (const auto& s : sounds)
            {
                anyMonolithPoint = anyMonolithPoint || (bool) s[Ids::usingMonolith];
                noteMonolithUse (s.getChildWithName (Ids::sounds));
            }
        };
        noteMonolithUse (layer.getChildWithName (Ids::sounds));

        c.layerPeaks.clear();
        c.silentRecordings.clear();
        for (const auto& sound : layer.getChildWithName (Ids::sounds))
            points.push_back (checkSound (c, name, sound));
        checkChannels (c, name);

        const bool searched = trigger != SoundLayer::sustainOn && trigger != SoundLayer::sustainOff
                              && trigger != SoundLayer::none;
        if (searched && ! points.empty()
            && std::none_of (points.begin(), points.end(), [] (const CheckedPoint& p) { return p.playable; }))
            c.problems.add ("layer \"" + name + "\": no playable point");
        else if (searched && (trigger == SoundLayer::noteOn || trigger == SoundLayer::noteOnSingle))
            checkReach (c, name, points);
    }

    if (anyMonolithPoint && ! c.monolith.readable)
    {
        const auto why = FileGuards::whyNotRegular (monolithFile);
        c.problems.insert (0, "missing or unreadable monolith file " + monolithFile.getFullPathName()
                                  + (why.isNotEmpty()                  ? " (" + why + ")"
                                     : c.monolith.refusal.isNotEmpty() ? ": " + c.monolith.refusal
                                                                       : juce::String()));
    }

    // A length the header claims is what streaming sizes the set by: it must be the frames there are.
    const auto& header = c.monolith.header;
    if (anyMonolithPoint && c.monolith.readable && header.flac && header.frames > 0
        && header.frames != c.monolith.frames)
        c.problems.insert (0, "monolith file " + monolithFile.getFullPathName() + ": its header claims "
                                  + juce::String (header.frames) + " frames, but " + juce::String (c.monolith.frames)
                                  + " decode");

    return c.problems;
}
} // namespace kit::import
