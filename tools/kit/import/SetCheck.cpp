#include "SetCheck.h"

#include "PointPlacement.h"
#include "SlicePreparation.h"
#include "loading/DecodedMonolith.h"
#include "loading/FileGuards.h"
#include "loading/MappingFile.h"
#include "model/Identifiers.h"
#include "model/NoteVel.h"
#include "model/SoundLayer.h"
#include "model/UntrustedXml.h"

#include <algorithm>
#include <functional>
#include <juce_audio_formats/juce_audio_formats.h>
#include <set>

namespace kit::import
{
namespace
{
/** A point as the search sees it: its place, whether it can play and how far it repitches. */
struct CheckedPoint
{
    int note = 0, velocity = 0;
    int root = 0;
    bool repitch = true;
    bool playable = false;
    int lowKey = -1, highKey = -1; // the keys its source gave it, when the set says
};

/** Whether the point may play the key: inside the keys its source gave it, or, for sets that do
    not say, within an octave of its root. */
bool reaches (const CheckedPoint& p, int key)
{
    if (p.lowKey >= 0)
        return key >= p.lowKey && key <= p.highKey;
    return ! p.repitch || std::abs (p.root - key) <= 12;
}

struct Context
{
    DecodedMonolith::Ptr monolith;
    juce::StringArray problems;
};

juce::String describe (const juce::String& layer, const juce::ValueTree& sound)
{
    return "layer \"" + layer + "\" point " + sound.getChildWithName (Ids::point)[Ids::noteVel].toString();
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

    const SampleFrames* data = nullptr;
    int first = 0, length = 0;
    juce::AudioBuffer<float> ownFile;
    SampleFrames ownFrames;

    if ((bool) s[Ids::usingMonolith])
    {
        if (c.monolith == nullptr)
            return false; // reported once for the whole set
        first = (int) s[Ids::monolithStartSample];
        const int last = (int) s[Ids::monolithEndSample];
        if (last <= first || first < 0)
        {
            c.problems.add (where + ": empty slice " + juce::String (first) + ".." + juce::String (last));
            return false;
        }
        if (last > c.monolith->frames.getNumSamples())
        {
            c.problems.add (where + ": slice ends at frame " + juce::String (last) + ", past the monolith's end at "
                            + juce::String (c.monolith->frames.getNumSamples()));
            return false;
        }
        data = &c.monolith->frames;
        length = last - first;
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
        ownFrames = SampleFrames (ownFile);
        data = &ownFrames;
        if (length <= 0)
        {
            c.problems.add (where + ": empty sample");
            return false;
        }
    }

    float peak = 0.0f;
    for (int ch = 0; ch < data->getNumChannels(); ++ch)
        peak = juce::jmax (peak, data->getMagnitude (ch, first, length));
    if (peak < 1.0e-5f)
    {
        c.problems.add (where + ": silent sample");
        return false;
    }

    if (s.hasProperty (Ids::loopStart) && s.hasProperty (Ids::loopEnd) && (int) s[Ids::loopMode] != 0)
    {
        const double loopStart = (double) s[Ids::loopStart] * rate, loopEnd = (double) s[Ids::loopEnd] * rate;
        const double regionStart = (double) s[Ids::startSample];
        const double regionEnd = s.hasProperty (Ids::endSample) ? (double) s[Ids::endSample] : (double) length;
        if (loopStart < regionStart || loopEnd > regionEnd || loopEnd > length)
            c.problems.add (where + ": loop " + juce::String (loopStart, 0) + ".." + juce::String (loopEnd, 0)
                            + " lies outside the slice");
        else if (loopEnd - loopStart < shortestLoopFrames)
            c.problems.add (where + ": loop of " + juce::String (loopEnd - loopStart, 0) + " frames is shorter than "
                            + juce::String (shortestLoopFrames));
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

    // The instrument's own decoder: memory grows with the frames the file really holds.
    const auto monolithFile = monolithFileFor (mappingFile, root);
    c.monolith = decodeMonolith (monolithFile,
                                 [&] (double fraction)
                                 {
                                     if (progress)
                                         progress ("reading", fraction);
                                     return true;
                                 });

    bool anyMonolithPoint = false;
    for (const auto& layer : root)
    {
        if (! layer.hasType (Ids::layer))
            continue;
        const auto name = layer[Ids::layername].toString();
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

        for (const auto& sound : layer.getChildWithName (Ids::sounds))
            points.push_back (checkSound (c, name, sound));

        const bool searched = trigger != SoundLayer::sustainOn && trigger != SoundLayer::sustainOff
                              && trigger != SoundLayer::none;
        if (searched && ! points.empty()
            && std::none_of (points.begin(), points.end(), [] (const CheckedPoint& p) { return p.playable; }))
            c.problems.add ("layer \"" + name + "\": no playable point");
        else if (searched && (trigger == SoundLayer::noteOn || trigger == SoundLayer::noteOnSingle))
            checkReach (c, name, points);
    }

    if (anyMonolithPoint && c.monolith == nullptr)
    {
        const auto why = FileGuards::whyNotRegular (monolithFile);
        c.problems.insert (0, "missing or unreadable monolith file " + monolithFile.getFullPathName()
                                  + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));
    }

    return c.problems;
}
} // namespace kit::import
