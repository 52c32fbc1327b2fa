#include "LibraryComplaints.h"
#include "Panning.h"
#include "Sf2Modulators.h"
#include "SoundFont3.h"
#include "SourceEnvelope.h"
#include "SourceReaders.h"
#include "kit/SetNames.h"

#include <SF.h>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <tuple>

namespace kit::import
{
namespace
{
/** Runs a step that reads through libgig, which reports a damaged file by throwing: false when it
    throws, with `what` and the reason in the error. */
template <typename Step>
bool libgigStep (const juce::String& what, juce::String& error, Step step)
{
    try
    {
        return step();
    }
    catch (const RIFF::Exception& e)
    {
        error = what + " (" + juce::String (e.Message) + ")";
    }
    catch (const std::exception& e)
    {
        error = what + " (" + juce::String (e.what()) + ")";
    }
    return false;
}

/** libgig's SoundFont file, with the generator lists it keeps to itself: it reads no initial
    attenuation, which a piano's key balance often depends on. */
class Sf2File : public sf2::File
{
public:
    using sf2::File::File;

    /** Samples decoded from a SoundFont 3, which libgig reads as an image without them. */
    void attach (SoundFont3* font)
    {
        compressed = font;
        for (int i = 0; font != nullptr && i < GetSampleCount(); ++i)
            sampleIndex[GetSample (i)] = i;
    }

    /** The SoundFont 3 a sample of this file is decoded from, and its index there. */
    static std::pair<SoundFont3*, int> compressedSource (sf2::Sample* sample)
    {
        auto* file = static_cast<Sf2File*> (sample->GetFile());
        if (file == nullptr || file->compressed == nullptr)
            return { nullptr, -1 };
        const auto found = file->sampleIndex.find (sample);
        return { file->compressed, found != file->sampleIndex.end() ? found->second : -1 };
    }

    /** A generator of one zone: the zone's own value, else the global zone's, else none. */
    std::optional<short> instrumentGenerator (sf2::Instrument* instrument, int regionIndex, int generator)
    {
        const int first = instrument->InstBagNdx;
        const int last = nextBagIndex (instrument);
        return zoneGenerator (first, last, regionIndex, generator, sf2::SAMPLE_ID,
                              [this] (int bag) { return instrumentGens (bag); });
    }

    std::optional<short> presetGenerator (sf2::Preset* preset, int regionIndex, int generator)
    {
        const int first = preset->PresetBagNdx;
        const int last = nextBagIndex (preset);
        return zoneGenerator (first, last, regionIndex, generator, sf2::INSTRUMENT,
                              [this] (int bag) { return presetGens (bag); });
    }

    /** The modulators of an instrument zone and of the preset zone that plays it, each with its
        global zone's. */
    Sf2ZoneModulators zoneModulators (sf2::Preset* preset, int presetRegion, sf2::Instrument* instrument,
                                      int instrumentRegion)
    {
        Sf2ZoneModulators out;
        const auto [instrumentGlobal, instrumentZone] = zoneBags (instrument->InstBagNdx, nextBagIndex (instrument),
                                                                  instrumentRegion, sf2::SAMPLE_ID,
                                                                  [this] (int bag) { return instrumentGens (bag); });
        out.instrumentGlobal = bagMods (InstBags, InstModLists, instrumentGlobal, &sf2::InstBag::InstModNdx);
        out.instrumentZone = bagMods (InstBags, InstModLists, instrumentZone, &sf2::InstBag::InstModNdx);

        const auto [presetGlobal, presetZone] = zoneBags (preset->PresetBagNdx, nextBagIndex (preset), presetRegion,
                                                          sf2::INSTRUMENT,
                                                          [this] (int bag) { return presetGens (bag); });
        out.presetGlobal = bagMods (PresetBags, PresetModLists, presetGlobal, &sf2::PresetBag::ModNdx);
        out.presetZone = bagMods (PresetBags, PresetModLists, presetZone, &sf2::PresetBag::ModNdx);
        return out;
    }

private:
    SoundFont3* compressed = nullptr;
    std::map<sf2::Sample*, int> sampleIndex;

    /** The bag after a preset's or an instrument's last: the first bag of the zone list's next
        entry, else the list's end (its terminal bag). */
    template <typename FirstBagOf>
    static int endBag (int firstBag, size_t bagCount, int entries, FirstBagOf firstBagOf)
    {
        int last = (int) bagCount - 1;
        for (int i = 0; i < entries; ++i)
            if (firstBagOf (i) > firstBag)
                last = juce::jmin (last, firstBagOf (i));
        return last;
    }

    int nextBagIndex (sf2::Preset* preset)
    {
        return endBag (preset->PresetBagNdx, PresetBags.size(), GetPresetCount(),
                       [this] (int i) { return (int) GetPreset (i)->PresetBagNdx; });
    }

    int nextBagIndex (sf2::Instrument* instrument)
    {
        return endBag (instrument->InstBagNdx, InstBags.size(), GetInstrumentCount(),
                       [this] (int i) { return (int) GetInstrument (i)->InstBagNdx; });
    }

    /** The entries [first, end) of a list that a bag owns, within the list: none for a bag out of
        range. */
    template <typename Bag>
    static std::pair<int, int> bagSpan (const std::vector<Bag>& bags, int bag, uint16_t Bag::*index, size_t listSize)
    {
        if (bag < 0 || bag + 1 >= (int) bags.size())
            return { 0, 0 };
        return { bags[(size_t) bag].*index, juce::jmin ((int) (bags[(size_t) bag + 1].*index), (int) listSize) };
    }

    template <typename Bag>
    static std::vector<Sf2Modulator> bagMods (const std::vector<Bag>& bags, const std::vector<sf2::ModList>& mods,
                                              int bag, uint16_t Bag::*index)
    {
        std::vector<Sf2Modulator> out;
        const auto [first, end] = bagSpan (bags, bag, index, mods.size());
        for (int m = first; m < end; ++m)
        {
            const auto& l = mods[(size_t) m];
            out.push_back ({ l.ModSrcOper, l.ModDestOper, (int16_t) l.ModAmount, l.ModAmtSrcOper, l.ModTransOper });
        }
        return out;
    }

    template <typename Bag>
    static std::vector<sf2::GenList> bagGens (const std::vector<Bag>& bags, const std::vector<sf2::GenList>& gens,
                                              int bag, uint16_t Bag::*index)
    {
        const auto [first, end] = bagSpan (bags, bag, index, gens.size());
        return first < end ? std::vector<sf2::GenList> (gens.begin() + first, gens.begin() + end)
                           : std::vector<sf2::GenList>();
    }

    std::vector<sf2::GenList> instrumentGens (int bag) const
    {
        return bagGens (InstBags, InstGenLists, bag, &sf2::InstBag::InstGenNdx);
    }

    std::vector<sf2::GenList> presetGens (int bag) const
    {
        return bagGens (PresetBags, PresetGenLists, bag, &sf2::PresetBag::GenNdx);
    }

    /** The global zone's bag (the first, when it names no terminal generator) and the bag of the
        zone with this index among those that do; -1 where there is none. */
    template <typename GensOf>
    static std::pair<int, int> zoneBags (int firstBag, int endBag, int regionIndex, int terminal, GensOf gensOf)
    {
        int global = -1, local = -1, region = -1;
        for (int bag = firstBag; bag < endBag; ++bag)
        {
            const auto gens = gensOf (bag);
            const bool isRegion = std::any_of (gens.begin(), gens.end(),
                                               [terminal] (const sf2::GenList& g) { return g.GenOper == terminal; });
            if (isRegion && ++region == regionIndex)
                local = bag;
            else if (! isRegion && bag == firstBag)
                global = bag;
        }
        return { global, local };
    }

    template <typename GensOf>
    static std::optional<short> zoneGenerator (int firstBag, int endBag, int regionIndex, int generator, int terminal,
                                               GensOf gensOf)
    {
        const auto valueIn = [&] (int bag) -> std::optional<short>
        {
            std::optional<short> value;
            if (bag >= 0)
                for (const auto& g : gensOf (bag))
                    if (g.GenOper == generator)
                        value = g.GenAmount.shAmount;
            return value;
        };
        const auto [global, local] = zoneBags (firstBag, endBag, regionIndex, terminal, gensOf);
        const auto own = valueIn (local);
        return own ? own : valueIn (global);
    }
};

/** SoundFonts are voiced on players that apply 0.4 of a zone's initial attenuation (in
    centibels), as the EMU synthesizers the format comes from did; FluidSynth does the same. */
constexpr double sf2AttenuationScale = 0.4;

int rangeLow (int v, int fallback)
{
    return v < 0 || v > 127 ? fallback : v;
}

/** How many frames of a SoundFont sample its file holds. */
size_t framesHeld (sf2::Sample* sample)
{
    if (const auto [font, index] = Sf2File::compressedSource (sample); font != nullptr)
        return font->frames (index);
    auto* smpl = sample->pCkSmpl;
    if (smpl == nullptr || sample->End <= sample->Start)
        return 0;
    const auto available = (size_t) (smpl->GetSize() / 2);
    if ((size_t) sample->Start >= available)
        return 0;
    return std::min ((size_t) (sample->End - sample->Start), available - (size_t) sample->Start);
}

/** Frames of one SoundFont sample as floats, read straight from the file's sample chunk (16 bits,
    plus the low byte of 24-bit files). libgig counts two channels for either half of a stereo
    pair and reads it as if interleaved, which leaves the right channel empty. */
std::vector<float> readChannel (sf2::Sample* sample)
{
    std::vector<float> out;
    if (const auto [font, index] = Sf2File::compressedSource (sample); font != nullptr)
    {
        juce::String error;
        if (! font->read (index, out, error))
            throw std::runtime_error (error.toStdString());
        return out;
    }
    const size_t count = framesHeld (sample);
    if (count == 0)
        return out;

    std::vector<int16_t> words (count);
    auto* smpl = sample->pCkSmpl;
    smpl->SetPos ((RIFF::file_offset_t) sample->Start * 2);
    const auto got = (size_t) smpl->ReadInt16 (words.data(), (RIFF::file_offset_t) count);

    std::vector<uint8_t> low;
    if (auto* sm24 = sample->pCkSm24; sm24 != nullptr && sm24->GetSize() >= (RIFF::file_offset_t) (sample->Start + got))
    {
        low.resize (got);
        sm24->SetPos (sample->Start);
        sm24->Read (low.data(), (RIFF::file_offset_t) got, 1);
    }

    out.resize (got);
    for (size_t i = 0; i < got; ++i)
        out[i] = low.empty() ? (float) words[i] / 32768.0f : (float) ((int32_t) words[i] * 256 + low[i]) / 8388608.0f;
    return out;
}

/** Frames of a recording from one sample, or from the two halves of a stereo pair. */
size_t framesHeld (sf2::Sample* left, sf2::Sample* right)
{
    return right != nullptr ? std::min (framesHeld (left), framesHeld (right)) : framesHeld (left);
}

/** A recording from one sample, or from the two halves of a stereo pair (left first). */
juce::AudioBuffer<float> readFrames (sf2::Sample* left, sf2::Sample* right)
{
    const auto l = readChannel (left);
    const auto r = right != nullptr ? readChannel (right) : std::vector<float> {};
    const int channels = right != nullptr ? 2 : 1;
    const size_t frames = right != nullptr ? std::min (l.size(), r.size()) : l.size();
    juce::AudioBuffer<float> out (channels, (int) frames);
    std::copy (l.begin(), l.begin() + (std::ptrdiff_t) frames, out.getWritePointer (0));
    if (channels == 2)
        std::copy (r.begin(), r.begin() + (std::ptrdiff_t) frames, out.getWritePointer (1));
    return out;
}

bool isLeft (sf2::Sample* s)
{
    return (s->SampleType & sf2::Sample::LEFT_SAMPLE) != 0;
}
bool isRight (sf2::Sample* s)
{
    return (s->SampleType & sf2::Sample::RIGHT_SAMPLE) != 0;
}

bool sameRanges (sf2::Region* a, sf2::Region* b)
{
    return a->loKey == b->loKey && a->hiKey == b->hiKey && a->minVel == b->minVel && a->maxVel == b->maxVel;
}

sf2::Preset* findPreset (Sf2File& file, const juce::String& wanted, juce::String& error)
{
    if (file.GetPresetCount() == 0)
    {
        error = "it holds no presets";
        return nullptr;
    }
    if (wanted.isEmpty())
        return file.GetPreset (0);

    for (int i = 0; i < file.GetPresetCount(); ++i)
    {
        auto* p = file.GetPreset (i);
        const bool byNumber = wanted.containsOnly ("0123456789:") && wanted.contains (":")
                              && wanted.upToFirstOccurrenceOf (":", false, false).getIntValue() == p->Bank
                              && wanted.fromFirstOccurrenceOf (":", false, false).getIntValue() == p->PresetNum;
        if (byNumber || sourceText (p->Name).trim().equalsIgnoreCase (wanted.trim()))
            return p;
    }
    error = "no preset \"" + wanted + "\" (see --list)";
    return nullptr;
}

/** The preset's name among several, with its bank and number when another preset has the same
    name; empty when the file holds only this one. */
juce::String presetLabel (Sf2File& file, sf2::Preset* preset)
{
    if (file.GetPresetCount() < 2)
        return {};
    const auto name = sourceText (preset->Name).trim();
    bool shared = name.isEmpty();
    for (int i = 0; i < file.GetPresetCount() && ! shared; ++i)
        shared = file.GetPreset (i) != preset && sourceText (file.GetPreset (i)->Name).trim() == name;
    if (! shared)
        return name;
    const auto number = juce::String (preset->Bank).paddedLeft ('0', 3) + "-"
                        + juce::String (preset->PresetNum).paddedLeft ('0', 3);
    return name.isEmpty() ? number : name + " (" + number + ")";
}

/** One instrument zone as a preset zone plays it: what every reading below needs. */
struct Zone
{
    Sf2File& file;
    sf2::Preset* preset;
    int presetZone;
    sf2::Region* pr;
    sf2::Instrument* instrument;
    int instrumentZone;
    sf2::Region* ir;

    /** A generator summed over the instrument zone (or its fallback) and the preset zone. */
    int summed (int generator, short fallback) const
    {
        return file.instrumentGenerator (instrument, instrumentZone, generator).value_or (fallback)
               + file.presetGenerator (preset, presetZone, generator).value_or (0);
    }
};

/** The other half of a stereo pair playing the same ranges in this instrument, with its zone. */
std::pair<sf2::Sample*, int> stereoPartner (const Zone& z, sf2::Sample* sample)
{
    if (! isRight (sample) && ! isLeft (sample))
        return { nullptr, -1 };
    for (int k = 0; k < z.instrument->GetRegionCount(); ++k)
    {
        auto* other = z.instrument->GetRegion (k);
        if (k != z.instrumentZone && other->GetSample() != nullptr && sameRanges (z.ir, other)
            && (isLeft (sample) ? isRight (other->GetSample()) : isLeft (other->GetSample())))
            return { other->GetSample(), k };
    }
    return { nullptr, -1 };
}

/** The keys and velocities both zones allow; false when they share none. */
bool readRanges (const Zone& z, Region& r)
{
    r.loKey = juce::jmax (rangeLow (z.ir->loKey, 0), rangeLow (z.pr->loKey, 0));
    r.hiKey = juce::jmin (rangeLow (z.ir->hiKey, 127), rangeLow (z.pr->hiKey, 127));
    r.loVel = juce::jmax (1, juce::jmax (rangeLow (z.ir->minVel, 0), rangeLow (z.pr->minVel, 0)));
    r.hiVel = juce::jmin (rangeLow (z.ir->maxVel, 127), rangeLow (z.pr->maxVel, 127));
    return r.loKey <= r.hiKey && r.loVel <= r.hiVel;
}

/** Pan of an instrument zone in tenths of a percent, the preset's added to the instrument's. */
int panOf (const Zone& z, int instrumentZone)
{
    const int tenths = z.file.instrumentGenerator (z.instrument, instrumentZone, sf2::PAN).value_or (0)
                       + z.file.presetGenerator (z.preset, z.presetZone, sf2::PAN).value_or (0);
    return juce::jlimit (-500, 500, tenths);
}

/** A sample, or a stereo pair, placed by its pans into the recording's two channels; without
    its frames (none read) when only the layout and the gain are asked for. */
Placed readPlacedRecording (sf2::Sample* sample, sf2::Sample* partner, int pan, int partnerPan, bool withFrames)
{
    const auto frames = [withFrames] (sf2::Sample* left, sf2::Sample* right)
    { return withFrames ? readFrames (left, right) : juce::AudioBuffer<float> (right != nullptr ? 2 : 1, 0); };

    if (partner == nullptr)
        return placed (frames (sample, nullptr), pan / 500.0, 1.0);

    // Each half sounds on its own side at the level its pan gives it there.
    const bool zoneIsLeft = isLeft (sample);
    const int leftPan = zoneIsLeft ? pan : partnerPan, rightPan = zoneIsLeft ? partnerPan : pan;
    return pairPlaced (zoneIsLeft ? frames (sample, partner) : frames (partner, sample), leftPan / 500.0,
                       rightPan / 500.0);
}

/** Root, tuning, level, the played stretch of the recording and its loop. */
void readPlayback (const Zone& z, sf2::Sample* sample, int frames, double placementDb, Region& r)
{
    r.rootKey = juce::jlimit (0, 127, z.ir->GetUnityNote());
    r.tuneCents = z.ir->GetCoarseTune (z.pr) * 100.0 + z.ir->GetFineTune (z.pr)
                  + (double) (int8_t) sample->PitchCorrection;
    const short attenuation =
        z.file.instrumentGenerator (z.instrument, z.instrumentZone, sf2::INITIAL_ATTENUATION).value_or (0);
    const short presetAttenuation =
        z.file.presetGenerator (z.preset, z.presetZone, sf2::INITIAL_ATTENUATION).value_or (0);
    r.gainDb = -sf2AttenuationScale * (attenuation + presetAttenuation) / 10.0 + placementDb;
    r.start = juce::jlimit (0, frames, z.ir->startAddrsOffset + 32768 * z.ir->startAddrsCoarseOffset);
    r.end = juce::jlimit (r.start, frames, frames + z.ir->endAddrsOffset + 32768 * z.ir->endAddrsCoarseOffset);
    r.loop = z.ir->HasLoop;
    r.loopStart = (int) z.ir->LoopStart;
    r.loopEnd = (int) z.ir->LoopEnd;
}

/** The volume envelope as the common players run it: its sustain is an attenuation, 0.096 dB
    per centibel. */
void readEnvelope (const Zone& z, Region& r)
{
    const double sustainDb = -0.096 * juce::jlimit (0, 1000, z.ir->GetEG1Sustain (z.pr));
    setSourceEnvelope (r, z.ir->GetEG1Attack (z.pr), z.ir->GetEG1PreAttackDelay (z.pr) + z.ir->GetEG1Hold (z.pr),
                       z.ir->GetEG1Decay (z.pr), juce::Decibels::decibelsToGain (sustainDb, -200.0));
    r.releaseSeconds = releaseFalling96DbIn (z.ir->GetEG1Release (z.pr));
}

/** The filter as the players run it: the zone's and the preset's cutoffs added up with what
    their modulators make of the velocity and the key, before the limit of 13500 cents; opened or
    closed by the modulation envelope (as far as velocity and key scale its reach) as far as it has
    come a third of a second into the note. Its level is kept (point gains by key and velocity),
    its colour and its movement over the note are not. */
void readFilter (const Zone& z, const Sf2ZoneModulators& modulators, Region& r, juce::StringArray& ignored)
{
    const double modEnvelopeLevel = juce::jlimit (
        0.0, 1.0,
        juce::jmax (1.0 - juce::jlimit (0, 1000, z.ir->GetEG2Sustain (z.pr)) / 1000.0,
                    1.0
                        - juce::jmax (0.0, 0.35 - z.ir->GetEG2Attack (z.pr) - z.ir->GetEG2Hold (z.pr))
                              / juce::jmax (1.0e-3, z.ir->GetEG2Decay (z.pr))));
    const double fixedCents = z.summed (sf2::INITIAL_FILTER_FC, 13500);
    const double envelopeCents = z.summed (sf2::MOD_ENV_TO_FILTER_FC, 0);
    const double fixedResonanceCb = z.summed (sf2::INITIAL_FILTER_Q, 0);

    auto lowpass = [=] (int key, int velocity) -> LowPass
    {
        const double cents = fixedCents + sf2ModulatedAmount (modulators, sf2::INITIAL_FILTER_FC, velocity, key)
                             + (envelopeCents
                                + sf2ModulatedAmount (modulators, sf2::MOD_ENV_TO_FILTER_FC, velocity, key))
                                   * modEnvelopeLevel;
        if (cents >= 13500.0)
            return {};
        const double resonanceCb = fixedResonanceCb
                                   + sf2ModulatedAmount (modulators, sf2::INITIAL_FILTER_Q, velocity, key);
        return { 8.176 * std::pow (2.0, juce::jmax (1500.0, cents) / 1200.0),
                 juce::jlimit (0.0, 960.0, resonanceCb) / 10.0 };
    };

    // A filter that stays open over the zone's keys and velocities is none.
    bool closes = false;
    const int middle = (r.loKey + r.hiKey) / 2;
    for (int key = r.loKey; key <= r.hiKey && ! closes; ++key)
        closes = lowpass (key, r.loVel).cutoffHz > 0.0 || lowpass (key, r.hiVel).cutoffHz > 0.0;
    for (int velocity = r.loVel; velocity <= r.hiVel && ! closes; ++velocity)
        closes = lowpass (middle, velocity).cutoffHz > 0.0;
    if (closes)
    {
        ignored.addIfNotAlreadyThere ("filter (its level is kept, by key and velocity)");
        r.lowpass = std::move (lowpass);
    }
}

/** What the zone asks of a player that the instrument does not do, for the warning. */
void noteMissingCounterparts (const Zone& z, juce::StringArray& ignored)
{
    if (z.ir->GetVibLfoToPitch (z.pr) != 0 || z.ir->GetModLfoToPitch (z.pr) != 0)
        ignored.addIfNotAlreadyThere ("vibrato");
    if (z.ir->GetModLfoToVolume (z.pr) != 0)
        ignored.addIfNotAlreadyThere ("tremolo");
    if (z.ir->GetModEnvToPitch (z.pr) != 0 || z.ir->GetModEnvToFilterFc (z.pr) != 0)
        ignored.addIfNotAlreadyThere ("modulation envelope");
}

/** The recordings of a preset: a sample (or stereo pair) at one placement, each known once and
    read from the file when the set comes to it. */
class RecordingTable
{
public:
    explicit RecordingTable (SourceInstrument& out) : out (out) {}

    /** The index of the recording, added on first use; its placement gain in dB. */
    std::pair<int, double> find (sf2::Sample* sample, sf2::Sample* partner, int pan, int partnerPan)
    {
        const auto key = std::make_tuple (sample, partner, pan, partnerPan);
        if (const auto known = index.find (key); known != index.end())
            return known->second;

        Recording rec;
        rec.name = sourceText (sample->Name);
        rec.sampleRate = sample->SampleRate > 0 ? sample->SampleRate : 44100.0;
        // The placement's gain depends on the pans alone: no frames are needed for it.
        const auto nothing = readPlacedRecording (sample, partner, pan, partnerPan, false);
        rec.frames = (int) std::min (framesHeld (sample, partner), (size_t) std::numeric_limits<int>::max());
        rec.channels = nothing.audio.getNumChannels();
        // A SoundFont 3 is made from 16-bit samples: what its decoder gives beyond 16 bits is
        // coding noise, far louder than 16-bit rounding.
        const bool fromSoundFont3 = Sf2File::compressedSource (sample).first != nullptr;
        rec.bitsPerSample = fromSoundFont3 || (sample->pCkSm24 == nullptr && nothing.exact) ? 16 : 24;
        rec.read =
            [sample, partner, pan, partnerPan, name = rec.name] (juce::AudioBuffer<float>& audio, juce::String& error)
        {
            return libgigStep (name + ": unreadable sample data", error,
                               [&]
                               {
                                   audio = readPlacedRecording (sample, partner, pan, partnerPan, true).audio;
                                   return true;
                               });
        };
        const std::pair<int, double> entry { (int) out.recordings.size(), nothing.gainDb };
        out.recordings.push_back (std::move (rec));
        index[key] = entry;
        return entry;
    }

    int framesOf (int recording) const { return out.recordings[(size_t) recording].numFrames(); }

private:
    SourceInstrument& out;
    std::map<std::tuple<sf2::Sample*, sf2::Sample*, int, int>, std::pair<int, double>> index;
};

/** The zone's region as regions that each play one release: runs of keys and, in each, runs of
    velocities over which the modulators' release moves by 100 cents at most, each region playing
    the middle of its own. A zone whose release no modulator moves stays one region. So that no
    file makes regions without end, a zone makes at most 1024 (its runs widened till it does), and
    once the preset has 20000 (a mapping of some 10 MB) each further zone makes one. */
void addByRelease (const Zone& z, const Sf2ZoneModulators& modulators, const Region& r, std::vector<Region>& out)
{
    constexpr size_t mostParts = 1024, mostRegions = 20000;
    const double seconds = z.ir->GetEG1Release (z.pr);
    // The players' release for the modulators' cents, up to the format's longest, 8000 timecents.
    const auto releaseFor = [seconds] (double cents)
    {
        return releaseFalling96DbIn (
            juce::jmin (std::pow (2.0, 8000.0 / 1200.0), seconds * std::pow (2.0, cents / 1200.0)));
    };

    const auto toRelease = [] (const std::vector<Sf2Modulator>& list)
    {
        return std::any_of (list.begin(), list.end(),
                            [] (const Sf2Modulator& m) { return m.destination == sf2::RELEASE_VOL_ENV; });
    };
    if (! toRelease (modulators.instrumentGlobal) && ! toRelease (modulators.instrumentZone)
        && ! toRelease (modulators.presetGlobal) && ! toRelease (modulators.presetZone))
    {
        out.push_back (r);
        return;
    }
    if (out.size() >= mostRegions)
    {
        Region whole = r;
        whole.releaseSeconds = releaseFor (
            sf2ModulatedAmount (modulators, sf2::RELEASE_VOL_ENV, (r.loVel + r.hiVel) / 2, (r.loKey + r.hiKey) / 2));
        out.push_back (std::move (whole));
        return;
    }

    const int velocities = r.hiVel - r.loVel + 1;
    const auto cents = sf2ModulatedAmounts (modulators, sf2::RELEASE_VOL_ENV, r.loKey, r.hiKey, r.loVel, r.hiVel);

    const auto centsAt = [&] (int key, int velocity)
    { return cents[(size_t) ((key - r.loKey) * velocities + velocity - r.loVel)]; };
    using Span = std::pair<double, double>; // the lowest and highest cents
    const auto joined = [] (Span a, Span b) {
        return Span { juce::jmin (a.first, b.first), juce::jmax (a.second, b.second) };
    };

    // Each part's keys and velocities: keys whose releases at any one velocity lie within half a
    // run, then velocities whose releases over those keys lie within a run. Each velocity's span
    // over the run's keys grows key by key, so a zone costs its keys times its velocities.
    std::vector<Span> spans ((size_t) velocities);
    const auto parts = [&] (double runCents)
    {
        std::vector<std::array<int, 4>> ranges;
        for (int lo = r.loKey; lo <= r.hiKey;)
        {
            for (int v = r.loVel; v <= r.hiVel; ++v)
                spans[(size_t) (v - r.loVel)] = { centsAt (lo, v), centsAt (lo, v) };
            int hi = lo;
            const auto keyFits = [&] (int next)
            {
                for (int v = r.loVel; v <= r.hiVel; ++v)
                {
                    const auto [least, most] = joined (spans[(size_t) (v - r.loVel)],
                                                       { centsAt (next, v), centsAt (next, v) });
                    if (most - least > runCents / 2.0)
                        return false;
                }
                return true;
            };
            while (hi < r.hiKey && keyFits (hi + 1))
            {
                ++hi;
                for (int v = r.loVel; v <= r.hiVel; ++v)
                    spans[(size_t) (v - r.loVel)] = joined (spans[(size_t) (v - r.loVel)],
                                                            { centsAt (hi, v), centsAt (hi, v) });
            }
            for (int first = r.loVel; first <= r.hiVel;)
            {
                int last = first;
                auto span = spans[(size_t) (first - r.loVel)];
                for (; last < r.hiVel; ++last)
                {
                    const auto wider = joined (span, spans[(size_t) (last + 1 - r.loVel)]);
                    if (wider.second - wider.first > runCents)
                        break;
                    span = wider;
                }
                ranges.push_back ({ lo, hi, first, last });
                first = last + 1;
            }
            lo = hi + 1;
        }
        return ranges;
    };
    // The lowest and highest cents over keys lo..hi and velocities first..last.
    const auto span = [&] (int lo, int hi, int first, int last)
    {
        Span range { 1.0e300, -1.0e300 };
        for (int key = lo; key <= hi; ++key)
            for (int velocity = first; velocity <= last; ++velocity)
                range = joined (range, { centsAt (key, velocity), centsAt (key, velocity) });
        return range;
    };
    auto ranges = parts (100.0);
    for (double runCents = 200.0; ranges.size() > mostParts; runCents *= 2.0)
        ranges = parts (runCents);

    for (const auto& [lo, hi, first, last] : ranges)
    {
        const auto [least, most] = span (lo, hi, first, last);
        Region part = r;
        part.loKey = lo;
        part.hiKey = hi;
        part.loVel = first;
        part.hiVel = last;
        part.releaseSeconds = releaseFor ((least + most) / 2.0);
        out.push_back (std::move (part));
    }
}

/** One instrument zone as regions, with its recording; none when it adds none (no sample, the
    right half of a pair read with its left, or ranges the two zones do not share). */
void readZone (const Zone& z, RecordingTable& recordings, std::vector<Region>& out, juce::StringArray& ignored)
{
    Region r;
    auto* sample = z.ir->GetSample();
    if (sample == nullptr)
        return;

    // A right channel whose left partner plays the same zone is read with it.
    const auto [partner, partnerZone] = stereoPartner (z, sample);
    if (partner != nullptr && isRight (sample))
        return;
    if (! readRanges (z, r))
        return;

    const int pan = panOf (z, z.instrumentZone), partnerPan = partner != nullptr ? panOf (z, partnerZone) : 0;
    const auto [recording, placementDb] = recordings.find (sample, partner, pan, partnerPan);
    r.recording = recording;

    const int frames = recordings.framesOf (recording);
    readPlayback (z, sample, frames, placementDb, r);
    readEnvelope (z, r);
    // The velocity response of the zone's modulators (the format's default unless replaced),
    // at the middle of its keys where the key takes part.
    const auto modulators = z.file.zoneModulators (z.preset, z.presetZone, z.instrument, z.instrumentZone);
    r.velocityDb = sf2VelocityDb (modulators, (r.loKey + r.hiKey) / 2);
    readFilter (z, modulators, r, ignored);
    noteMissingCounterparts (z, ignored);
    addByRelease (z, modulators, r, out);
}

bool readSf2Preset (Sf2File& file, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                    const ProgressCallback& progress)
{
    auto* preset = findPreset (file, options.preset, error);
    if (preset == nullptr)
        return false;

    out.name = sourceText (preset->Name).trim();
    out.presetName = presetLabel (file, preset);
    RecordingTable recordings (out);
    juce::StringArray ignored;

    const int presetRegions = preset->GetRegionCount();
    for (int pi = 0; pi < presetRegions; ++pi)
    {
        auto* pr = preset->GetRegion (pi);
        if (auto* instrument = pr->pInstrument)
        {
            for (int ii = 0; ii < instrument->GetRegionCount(); ++ii)
            {
                const Zone zone { file, preset, pi, pr, instrument, ii, instrument->GetRegion (ii) };
                readZone (zone, recordings, out.regions, ignored);
            }
        }
        if (progress)
            progress ("reading", (double) (pi + 1) / presetRegions);
    }

    if (! ignored.isEmpty())
        out.warnings.add ("ignored, the instrument has no counterpart: " + ignored.joinIntoString (", "));

    if (out.regions.empty())
    {
        error = "preset \"" + out.name + "\" plays no samples";
        return false;
    }
    return true;
}
/** The SoundFont as libgig reads it: the file itself, or a SoundFont 3's image with its samples
    decoded from the file. */
struct OpenSf2
{
    explicit OpenSf2 (const juce::File& file)
        : sf3 (openSoundFont3 (file)),
          riff (sf3 != nullptr ? sf3->imagePath() : file.getFullPathName().toStdString()),
          sf2 (&riff)
    {
        sf2.attach (sf3.get());
    }

    static std::unique_ptr<SoundFont3> openSoundFont3 (const juce::File& file)
    {
        juce::String error;
        auto font = SoundFont3::open (file, error);
        if (error.isNotEmpty())
            throw std::runtime_error (error.toStdString());
        return font;
    }

    std::unique_ptr<SoundFont3> sf3;
    RIFF::File riff;
    Sf2File sf2;
};
} // namespace

bool readSf2 (const juce::File& file, const ImportOptions& options, SourceInstrument& out, juce::String& error,
              const ProgressCallback& progress)
{
    return libgigStep (file.getFullPathName() + ": not a readable SoundFont file", error,
                       [&]
                       {
                           // The file stays open with the instrument: its recordings are read from
                           // it as the set is written.
                           const LibraryComplaints complaints;
                           auto open = std::make_shared<OpenSf2> (file);
                           const bool read = readSf2Preset (open->sf2, options, out, error, progress);
                           out.libraryComplaints = complaints.lines();
                           if (! read)
                           {
                               error = file.getFullPathName() + ": " + error;
                               return false;
                           }
                           out.openSource = std::move (open);
                           return true;
                       });
}

bool listSf2 (const juce::File& file, juce::StringArray& lines, juce::String& error)
{
    return libgigStep (file.getFullPathName() + ": not a readable SoundFont file", error,
                       [&]
                       {
                           const LibraryComplaints complaints;
                           OpenSf2 open (file);
                           for (int i = 0; i < open.sf2.GetPresetCount(); ++i)
                           {
                               auto* p = open.sf2.GetPreset (i);
                               lines.add (juce::String (p->Bank).paddedLeft ('0', 3) + ":"
                                          + juce::String (p->PresetNum).paddedLeft ('0', 3) + "  "
                                          + sourceText (p->Name).trim());
                           }
                           return true;
                       });
}
} // namespace kit::import
