#include "SourceEnvelope.h"
#include "SourceKind.h"
#include "SourceReaders.h"
#include "VelocityCurves.h"
#include "kit/SetNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gig.h>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace kit::import
{
namespace
{
constexpr uint16_t waveFormatIeeeFloat = 3;

/** One sample of `bytes` as a float: 8-bit PCM is unsigned, wider PCM signed, 4-byte float as
    stored (anything but a finite value reads as silence). */
float decodeSample (const uint8_t* b, int bytes, bool isFloat)
{
    switch (bytes)
    {
        case 1: return ((int) b[0] - 128) / 128.0f;
        case 2: return (float) (int16_t) (b[0] | (b[1] << 8)) / 32768.0f;
        case 3:
            return (float) ((int32_t) ((uint32_t) b[0] << 8 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 24) >> 8)
                   / 8388608.0f;
        default:
        {
            const uint32_t word = (uint32_t) b[0] | (uint32_t) b[1] << 8 | (uint32_t) b[2] << 16
                                  | (uint32_t) b[3] << 24;
            if (! isFloat)
                return (float) ((double) (int32_t) word / 2147483648.0);
            float value;
            std::memcpy (&value, &word, sizeof (value));
            return std::isfinite (value) ? value : 0.0f;
        }
    }
}

/** Reads frames into `data` until `frames` have arrived or the sample has no more, in pieces:
    libgig decompresses a compressed GigaSampler sample at most one 512 kB buffer per call (about
    5.8 s of 16-bit mono), warning on the console when asked for more than fits. */
template <typename Read>
juce::int64 readAll (uint8_t* data, juce::int64 frames, int frameBytes, Read read)
{
    constexpr juce::int64 piece = 65536; // at most 200 kB of compressed 24-bit stereo
    juce::int64 got = 0;
    while (got < frames)
    {
        const auto now = (juce::int64) read (data + got * frameBytes, (unsigned long) juce::jmin (piece, frames - got));
        if (now <= 0)
            break;
        got += now;
    }
    return got;
}

/** Frames of a DLS or GigaSampler sample as floats, its first two channels kept: PCM of 8, 16,
    24 or 32 bits, or 32-bit IEEE float. A compressed GigaSampler sample's length comes from
    scanning its frames, which damaged data can send anywhere: a sample claiming more frames than
    the file has bits is refused, as is a format the import does not read. */
template <typename SampleType>
juce::AudioBuffer<float> readFrames (SampleType* sample, juce::int64 fileBytes)
{
    const auto name = "sample \"" + sample->pInfo->Name + "\"";
    if ((juce::int64) sample->SamplesTotal > fileBytes * 8)
        throw std::runtime_error ("damaged: " + name + " claims " + std::to_string (sample->SamplesTotal)
                                  + " frames in a file of " + std::to_string (fileBytes) + " bytes");
    bool compressed = false;
    if constexpr (std::is_same_v<SampleType, gig::Sample>)
        compressed = sample->Compressed;
    const bool isFloat = sample->FormatTag == waveFormatIeeeFloat && ! compressed;
    if (sample->FormatTag != DLS_WAVE_FORMAT_PCM && ! isFloat && ! compressed)
        throw std::runtime_error (
            name + " is in wave format 0x"
            + juce::String::toHexString ((int) sample->FormatTag).paddedLeft ('0', 4).toStdString()
            + ", which the import does not read (it reads PCM and IEEE float)");
    const int storedChannels = juce::jmax (1, (int) sample->Channels);
    // libgig keeps no bit depth for a float wave: its samples fill the frame.
    const int bytes = isFloat ? sample->BlockAlign / storedChannels : sample->BitDepth / 8;
    if ((isFloat && bytes != 4) || bytes < 1 || bytes > 4 || (compressed && bytes != 2 && bytes != 3))
        throw std::runtime_error (name + " holds " + std::to_string (isFloat ? bytes * 8 : (int) sample->BitDepth)
                                  + "-bit " + (isFloat ? "floating-point" : "PCM")
                                  + " samples, which the import does not read");
    const int channels = juce::jmin (2, storedChannels), frameBytes = bytes * storedChannels;

    // libgig reads only PCM waves: a float one is read as PCM frames of its size, then given its
    // own format back (the file is only read, never saved).
    DLS::Sample& wave = *sample;
    const auto tag = wave.FormatTag;
    const auto frameSize = wave.FrameSize;
    wave.FormatTag = DLS_WAVE_FORMAT_PCM;
    wave.FrameSize = (uint) frameBytes;
    const auto frames = compressed ? (juce::int64) sample->SamplesTotal : (juce::int64) wave.GetSize();
    std::vector<uint8_t> data ((size_t) juce::jmax ((juce::int64) 0, frames) * (size_t) frameBytes + 16);
    juce::int64 got = 0;
    if (compressed)
    {
        sample->SetPos (0);
        got = readAll (data.data(), frames, frameBytes,
                       [&] (void* to, unsigned long n) { return sample->Read (to, n); });
    }
    else
    {
        wave.SetPos (0);
        got = readAll (data.data(), frames, frameBytes, [&] (void* to, unsigned long n) { return wave.Read (to, n); });
    }
    wave.FormatTag = tag;
    wave.FrameSize = frameSize;

    juce::AudioBuffer<float> out (channels, (int) juce::jmax ((juce::int64) 0, frames));
    out.clear();
    for (juce::int64 i = 0; i < juce::jmin (got, frames); ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.setSample (ch, (int) i,
                           decodeSample (data.data() + (size_t) (i * frameBytes + ch * bytes), bytes, isFloat));
    return out;
}

int addRecording (SourceInstrument& out, std::map<const void*, int>& known, DLS::Sample* sample,
                  juce::AudioBuffer<float> audio)
{
    const auto it = known.find (sample);
    if (it != known.end())
        return it->second;
    Recording rec;
    rec.name = sourceText (sample->pInfo->Name);
    rec.sampleRate = sample->SamplesPerSecond > 0 ? sample->SamplesPerSecond : 44100.0;
    rec.bitsPerSample = sample->BitDepth > 0 && sample->BitDepth <= 16 ? 16 : 24;
    rec.audio = std::move (audio);
    known[sample] = (int) out.recordings.size();
    out.recordings.push_back (std::move (rec));
    return known[sample];
}

template <typename WithLoops>
void loopOf (const WithLoops& s, Region& r)
{
    // Only the first loop is kept. The end is the frame after the last one: start 1000 and length
    // 500 give 1500.
    if (s.SampleLoops > 0 && s.pSampleLoops != nullptr && s.pSampleLoops[0].LoopLength > 1)
    {
        r.loop = true;
        r.loopStart = (int) s.pSampleLoops[0].LoopStart;
        r.loopEnd = (int) (s.pSampleLoops[0].LoopStart + s.pSampleLoops[0].LoopLength);
    }
}

/** The amplitude envelope of a DLS region: the instrument's articulation, then the region's own
    connections over it. Times are absolute time cents and the sustain tenths of a percent, both
    scaled by 65536; decay and release fall 96 dB over their times. */
void readDlsEnvelope (DLS::Instrument& instrument, DLS::Region& region, Region& r)
{
    // These values stand where the file gives no connection. A negative release marks it as not
    // given, and r then keeps the release it came with.
    double attack = 0.0, hold = 0.0, decay = 0.0, sustain = 1.0, release = -1.0;
    const auto read = [&] (DLS::Articulator& articulator)
    {
        for (auto* a = articulator.GetFirstArticulation(); a != nullptr; a = articulator.GetNextArticulation())
            for (uint32_t i = 0; i < a->Connections && a->pConnections != nullptr; ++i)
            {
                const auto& c = a->pConnections[i];
                // A connection with a source or control varies the value during play; only the
                // fixed base values are taken.
                if (c.Source != DLS::conn_src_none || c.Control != DLS::conn_src_none)
                    continue;
                const auto value = (int32_t) c.Scale;
                // 0 is one second and 78643200 (1200 x 65536) two; the lowest 32-bit value stands
                // for no time at all.
                const double seconds = value == INT32_MIN ? 0.0 : std::pow (2.0, value / 65536.0 / 1200.0);
                switch (c.Destination)
                {
                    case DLS::conn_dst_eg1_attacktime: attack = seconds; break;
                    case DLS::conn_dst_eg1_holdtime: hold = seconds; break;
                    case DLS::conn_dst_eg1_decaytime: decay = seconds; break;
                    case DLS::conn_dst_eg1_releasetime: release = seconds; break;
                    case DLS::conn_dst_eg1_sustainlevel: sustain = value / 65536.0 / 1000.0; break;
                    default: break;
                }
            }
    };
    read (instrument);
    read (region);
    setSourceEnvelope (r, attack, hold, decay, sustain);
    if (release >= 0.0)
        r.releaseSeconds = releaseFalling96DbIn (release);
}

/** The amplitude envelope of a GigaSampler dimension region: its first decay reaches the sustain
    level in its time, falling in decibels; where the level holds at full instead (no infinite
    sustain), the second decay falls 96 dB over its time. A second decay after a first one is
    not kept. */
void readGigEnvelope (const gig::DimensionRegion& dr, Region& r, bool& secondDecayLeftOut)
{
    const double sustain = juce::jlimit (0, 1000, (int) dr.EG1Sustain) / 1000.0;
    // The floor of -96 dB keeps the drop finite for a sustain of zero, whose decay time then
    // passes unchanged.
    const double dropDb = -juce::Decibels::gainToDecibels (sustain, -96.0);
    // A smaller drop counts as full level, which also keeps the division away from zero: an
    // EG1Sustain of 988 is 0.105 dB down and takes this branch, 989 is 0.096 dB down and does not.
    if (dropDb > 0.1)
    {
        // The decay is handed on as the time for a 96 dB fall, so the time to the sustain level is
        // stretched: a sustain of 0.5 is 6.02 dB down, and 1 second becomes about 15.9.
        setSourceEnvelope (r, dr.EG1Attack, 0.0, dr.EG1Decay1 * 96.0 / dropDb, sustain);
        secondDecayLeftOut = secondDecayLeftOut || ! dr.EG1InfiniteSustain;
    }
    else
    {
        setSourceEnvelope (r, dr.EG1Attack, 0.0, dr.EG1InfiniteSustain ? 0.0 : dr.EG1Decay2,
                           dr.EG1InfiniteSustain ? 1.0 : 0.0);
    }
}

/** A GigaSampler region: its dimension regions by velocity, release trigger, round robin and layer. */
void readGigRegion (gig::Region* region, juce::int64 fileBytes, SourceInstrument& out,
                    std::map<const void*, int>& known, juce::StringArray& ignored)
{
    int velocityDim = -1, releaseDim = -1, robinDim = -1, layerDim = -1, channelDim = -1;
    for (unsigned d = 0; d < region->Dimensions; ++d)
    {
        switch (region->pDimensionDefinitions[d].dimension)
        {
            case gig::dimension_velocity: velocityDim = (int) d; break;
            case gig::dimension_releasetrigger: releaseDim = (int) d; break;
            case gig::dimension_roundrobin:
            case gig::dimension_roundrobinkeyboard: robinDim = (int) d; break;
            case gig::dimension_layer: layerDim = (int) d; break;
            case gig::dimension_samplechannel: channelDim = (int) d; break;
            default:
                ignored.addIfNotAlreadyThere (
                    "dimension " + juce::String::toHexString ((int) region->pDimensionDefinitions[d].dimension));
                break;
        }
    }
    auto zones = [&] (int dim) { return dim < 0 ? 1 : (int) region->pDimensionDefinitions[dim].zones; };

    // (dimension region, release, robin, layer) -> the region being built.
    std::map<std::tuple<gig::DimensionRegion*, int, int, int>, size_t> built;
    for (int release = 0; release < zones (releaseDim); ++release)
        for (int robin = 0; robin < zones (robinDim); ++robin)
            for (int layer = 0; layer < zones (layerDim); ++layer)
                for (int vel = 1; vel < 128; ++vel)
                {
                    uint values[8] = {};
                    if (velocityDim >= 0)
                        values[velocityDim] = (uint) vel;
                    if (releaseDim >= 0)
                        values[releaseDim] = (uint) release;
                    if (robinDim >= 0)
                        values[robinDim] = (uint) robin;
                    if (layerDim >= 0)
                        values[layerDim] = (uint) layer;
                    auto* dr = region->GetDimensionRegionByValue (values);
                    if (dr == nullptr || dr->pSample == nullptr)
                        continue;

                    const auto key = std::make_tuple (dr, release, robin, layer);
                    if (const auto it = built.find (key); it != built.end())
                    {
                        out.regions[it->second].hiVel = vel;
                        continue;
                    }

                    // Two mono samples split by channel make one stereo recording.
                    gig::DimensionRegion* right = nullptr;
                    if (channelDim >= 0 && zones (channelDim) == 2 && dr->pSample->Channels == 1)
                    {
                        values[channelDim] = 1;
                        right = region->GetDimensionRegionByValue (values);
                        if (right != nullptr
                            && (right->pSample == nullptr || right->pSample->Channels != 1 || right == dr))
                            right = nullptr;
                    }

                    Region r;
                    auto audio = readFrames (dr->pSample, fileBytes);
                    if (right != nullptr)
                    {
                        const auto other = readFrames (right->pSample, fileBytes);
                        juce::AudioBuffer<float> stereo (2, juce::jmin (audio.getNumSamples(), other.getNumSamples()));
                        stereo.copyFrom (0, 0, audio, 0, 0, stereo.getNumSamples());
                        stereo.copyFrom (1, 0, other, 0, 0, stereo.getNumSamples());
                        audio = std::move (stereo);
                    }
                    r.recording = addRecording (out, known, dr->pSample, std::move (audio));
                    if (right != nullptr && right->pSample->BitDepth > 16)
                        out.recordings[(size_t) r.recording].bitsPerSample = 24;
                    r.loKey = region->KeyRange.low;
                    r.hiKey = region->KeyRange.high;
                    r.loVel = r.hiVel = vel;
                    r.rootKey = dr->UnityNote;
                    r.tuneCents = dr->FineTune;
                    r.gainDb = juce::Decibels::gainToDecibels (dr->SampleAttenuation, -200.0);
                    r.release = releaseDim >= 0 && release > 0;
                    r.seqLength = zones (robinDim);
                    r.seqPosition = robin + 1;
                    r.releaseSeconds = dr->EG1Release;
                    bool secondDecayLeftOut = false;
                    readGigEnvelope (*dr, r, secondDecayLeftOut);
                    if (secondDecayLeftOut)
                        ignored.addIfNotAlreadyThere ("a second decay after the first (EG1 decay 2)");
                    // The dimension region's own velocity response (curve, depth and scaling).
                    r.velocityDb.resize (128);
                    for (int v = 0; v < 128; ++v)
                        r.velocityDb[(size_t) v] = (float) juce::Decibels::gainToDecibels (
                            dr->GetVelocityAttenuation ((uint8_t) juce::jmax (1, v)), -300.0);
                    loopOf (*dr, r);
                    built[key] = out.regions.size();
                    out.regions.push_back (r);
                }
}

/** The instrument the options choose, or null with the error set. `label` gets its name when the
    file holds several (with its index when another has the same name), else nothing. */
template <typename FileType>
auto* chosenInstrument (FileType& file, const ImportOptions& options, juce::String& label, juce::String& error)
{
    const int index = juce::jmax (0, options.instrument);
    juce::StringArray names;
    for (auto* i = file.GetFirstInstrument(); i != nullptr; i = file.GetNextInstrument())
        names.add (juce::String (i->pInfo->Name).trim());

    auto* instrument = file.GetFirstInstrument();
    for (int i = 0; i < index && instrument != nullptr; ++i)
        instrument = file.GetNextInstrument();

    if (instrument == nullptr)
        error = "no instrument " + juce::String (index) + " (see --list)";
    else if (names.size() > 1)
    {
        const auto& name = names[index];
        const auto shared = std::count (names.begin(), names.end(), name) > 1;
        label = name.isNotEmpty() && ! shared
                    ? name
                    : (name.isEmpty() ? juce::String (index) : name + " (" + juce::String (index) + ")");
    }
    return instrument;
}

/** Reads the chosen instrument of a DLS or GigaSampler file region by region, reporting progress:
    its name, then `readRegion (instrument, region)` for each. */
template <typename FileType, typename ReadRegion>
bool readInstrument (const juce::File& path, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                     const ProgressCallback& progress, ReadRegion readRegion)
{
    RIFF::File riff (path.getFullPathName().toStdString());
    FileType file (&riff);
    auto* instrument = chosenInstrument (file, options, out.presetName, error);
    if (instrument == nullptr)
        return false;

    out.name = sourceText (instrument->pInfo->Name).trim();
    const int count = (int) instrument->Regions;
    int done = 0;
    for (auto* region = instrument->GetFirstRegion(); region != nullptr; region = instrument->GetNextRegion())
    {
        readRegion (*instrument, *region);
        if (progress)
            progress ("reading", (double) ++done / juce::jmax (1, count));
    }
    return true;
}

bool readGigFile (const juce::File& path, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                  const ProgressCallback& progress)
{
    std::map<const void*, int> known;
    juce::StringArray ignored;
    const bool read = readInstrument<gig::File> (path, options, out, error, progress,
                                                 [&] (gig::Instrument&, gig::Region& region)
                                                 { readGigRegion (&region, path.getSize(), out, known, ignored); });
    if (read && ! ignored.isEmpty())
        out.warnings.add ("ignored, the instrument has no counterpart: " + ignored.joinIntoString (", "));
    return read;
}

bool readDlsFile (const juce::File& path, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                  const ProgressCallback& progress)
{
    std::map<const void*, int> known;
    return readInstrument<DLS::File> (
        path, options, out, error, progress,
        [&] (DLS::Instrument& instrument, DLS::Region& region)
        {
            auto* sample = region.GetSample();
            if (sample == nullptr)
                return;
            Region r;
            r.recording = addRecording (out, known, sample, readFrames (sample, path.getSize()));
            r.loKey = region.KeyRange.low;
            r.hiKey = region.KeyRange.high;
            r.loVel = juce::jmax (1, (int) region.VelocityRange.low);
            r.hiVel = juce::jmin (127, (int) region.VelocityRange.high);
            r.rootKey = region.UnityNote;
            r.tuneCents = region.FineTune;
            r.gainDb = region.Gain / 655360.0;    // the format's gain unit is 1/655360 dB
            r.velocityDb = squareLawVelocityDb(); // the format's default velocity-to-attenuation connection
            readDlsEnvelope (instrument, region, r);
            loopOf (region, r);
            out.regions.push_back (r);
        });
}

template <typename Reader>
bool guarded (const juce::File& path, Reader reader, juce::String& error)
{
    try
    {
        if (! reader())
        {
            error = path.getFullPathName() + ": " + error;
            return false;
        }
        return true;
    }
    catch (const RIFF::Exception& e)
    {
        error = path.getFullPathName() + ": not a readable "
                + (sourceKindOf (path) == SourceKind::dls ? "DLS" : "GigaSampler") + " file ("
                + juce::String (e.Message) + ")";
    }
    catch (const std::exception& e)
    {
        error = path.getFullPathName() + ": " + juce::String (e.what());
    }
    return false;
}
} // namespace

bool readGig (const juce::File& file, const ImportOptions& options, SourceInstrument& out, juce::String& error,
              const ProgressCallback& progress)
{
    const bool ok = guarded (
        file,
        [&]
        {
            return sourceKindOf (file) == SourceKind::dls ? readDlsFile (file, options, out, error, progress)
                                                          : readGigFile (file, options, out, error, progress);
        },
        error);
    if (ok && out.regions.empty())
    {
        error = file.getFullPathName() + ": the instrument plays no samples";
        return false;
    }
    return ok;
}

bool listGig (const juce::File& file, juce::StringArray& lines, juce::String& error)
{
    return guarded (
        file,
        [&]
        {
            RIFF::File riff (file.getFullPathName().toStdString());
            DLS::File dls (&riff);
            int index = 0;
            for (auto* i = dls.GetFirstInstrument(); i != nullptr; i = dls.GetNextInstrument())
                lines.add (juce::String (index++) + "  " + sourceText (i->pInfo->Name).trim());
            return true;
        },
        error);
}
} // namespace kit::import
