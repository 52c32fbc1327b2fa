#include "SamplerSoundPlayer.h"

#include "ReleaseQueue.h"
#include "VoicePoint.h"
#include "model/InstrumentSettings.h"
#include "model/LoopRule.h"
#include "model/MappingNumbers.h"
#include "model/TuningTable.h"
#include "streaming/SliceStream.h"

#include <chrono>
#include <thread>
#include <utility>

namespace
{
bool isNoteOnTrigger (SoundLayer::LayerTrigger t) noexcept
{
    return t == SoundLayer::noteOn || t == SoundLayer::noteOnSingle;
}
} // namespace

SamplerSoundPlayer::SamplerSoundPlayer (SamplerSoundPoint& p, VoicePoint& v) : SoundPlayer (&p, v), samplerPoint (p)
{
    captureRegion();
    smoothedGain.setCurrentAndTargetValue (0.0f);
    compressAmount.setCurrentAndTargetValue (0.0f);
    position = getStartPosition (1.0);
}

void SamplerSoundPlayer::handOverReferences (ReleaseQueue& releases) noexcept
{
    // After the last read: the disk thread may give the frames back once no voice counts.
    if (std::exchange (countedIn, false))
        stream->users.fetch_sub (1, std::memory_order_seq_cst);
    releases.release (data);
    SoundPlayer::handOverReferences (releases);
}

void SamplerSoundPlayer::captureRegion() noexcept
{
    if (! samplerPoint.isLoaded())
        return;

    data = samplerPoint.sample;
    const int available = data != nullptr && data->frames.getNumChannels() > 0
                              ? juce::jmin (samplerPoint.numLoadedSamples, data->frames.getNumSamples())
                              : 0;
    sampleWidth = data != nullptr ? data->frames.getWidth() : SampleWidth::float32;
    if (! countedIn)
    {
        stream = data != nullptr ? data->stream : nullptr;
        streamOffset = data != nullptr ? data->streamOffset : 0;
    }

    // Reads never leave the loaded data, whatever the mapping's region says.
    regionEnd = juce::jlimit (0, available, samplerPoint.endSample.get());
    regionStart = juce::jlimit (0, regionEnd, samplerPoint.startSample.get());

    // Read only once the point is loaded: the loader writes it before publishing.
    const auto rms = samplerPoint.getRmsLevel();
    // A silent sample would make the gain infinite; it has nothing to normalise. A near-silent one
    // is raised no further than the quietest level would be.
    normalisingGain = rms > 0.0f && std::isfinite (rms)
                          ? levelReference / juce::jmax (rms, MappingNumbers::quietestLevel)
                          : 0.0f;
}

double SamplerSoundPlayer::outputRate() const noexcept
{
    return voice->getSampleRate() > 0.0 ? voice->getSampleRate() : 44100.0;
}

float SamplerSoundPlayer::targetGain() const noexcept
{
    const auto* layer = samplerPoint.layer;
    const float layerLevel = layer != nullptr ? layer->gain.get() * layer->levelFactor.load (std::memory_order_relaxed)
                                              : 1.0f;
    return layerLevel * samplerPoint.gain.get() * normalisingGain;
}

void SamplerSoundPlayer::startNote (int note, float velocity, int)
{
    if (! samplerPoint.isLoaded())
        return;

    // The region is taken now: a waiting player may have been made before its point finished loading.
    captureRegion();
    isStarted = true;

    // Counted before the first look at what is ready (see SliceStream).
    if (stream != nullptr && ! countedIn)
    {
        stream->countIn();
        countedIn = true;
    }

    startPlayback (note, samplerPoint.shouldUseVelocity.get() ? velocity : 1.0f);
}

void SamplerSoundPlayer::startDeferred (int note, float velocity, bool allowTailOff)
{
    startNote (note, velocity, 0);

    if (! isStarted)
    {
        finish(); // its point is not loaded: a release or pedal sound that cannot start ends at once
        return;
    }

    const auto trigger = getTrigger();
    if (reverseType != ReverseType::off && (trigger == SoundLayer::noteOff || trigger == SoundLayer::noteOffNoSustain))
        finish(); // reversed playback has no release sounds
}

double SamplerSoundPlayer::getPitchRatio (double noteValue, int key) const
{
    const auto& settings = voice->context.getSettings();
    const int root = juce::jmax (samplerPoint.rootMidiNote.get(), 0);

    // The key's tuning comes before the instrument's Detune and bend; in the tuning of old states
    // it is 0 and adds nothing.
    const double n = followsPlayedNote()
                         ? samplerPoint.detuneCents.get() * 0.01 + noteValue + voice->context.getTuning().offset (key)
                               + settings.detuneCents.get() * 0.01
                         : (double) root;

    // The interval rarely changes between blocks; its power is the costly part of a small block.
    const double semitones = n - root;
    if (! (semitones == lastSemitones))
    {
        lastSemitones = semitones;
        lastSemitonePower = std::pow (2.0, semitones / 12.0);
    }

    auto ratio = lastSemitonePower * samplerPoint.sourceSampleRate.get() / outputRate();

    if (reverseType != ReverseType::off && isNoteOnTrigger (getTrigger()))
        ratio = -ratio;

    return ratio;
}

double SamplerSoundPlayer::getBentPitchRatio() const
{
    const int wheel = voice->getPitchWheel();
    const double bend = wheel == 8192 ? 0.0 : ((double) wheel / 16383.0 - 0.5) * 2.0;
    const auto ratio = getPitchRatio (voice->context.getSettings().pitchBendRange.get() * bend + noteNumber,
                                      noteNumber);
    return directionFlipped ? -ratio : ratio;
}

double SamplerSoundPlayer::getStartPosition (double ratio)
{
    const auto& settings = voice->context.getSettings();
    const auto rate = (double) samplerPoint.sourceSampleRate.get();
    const double base = (double) (int) (regionStart + settings.sampleOffset.get() * rate);
    double start = base;

    if (isNoteOnTrigger (getTrigger()))
    {
        playHead = voice->context.getPlayHead();

        int bpm = 120;
        if (playHead != nullptr)
            if (const auto info = playHead->getPosition())
                if (const auto hostBpm = info->getBpm())
                    bpm = (int) *hostBpm != 0 ? (int) *hostBpm : 120;

        // Source frames per second of output: the lead lasts its time at every output rate and pitch.
        const double lead = -ratio * outputRate();
        const double beat = 60.0 / bpm * settings.reverseSampleLengthBpm.get() * lead;

        switch (reverseType)
        {
            case ReverseType::time: start = base + lead * settings.reverseSampleLength.get(); break;
            case ReverseType::note: start = base + beat; break;
            case ReverseType::dotted: start = base + beat * 1.5; break;
            case ReverseType::triplet: start = base + beat * 1.3333334; break;
            case ReverseType::off:
            default: break;
        }
    }

    return juce::jmin (start, (double) regionEnd - 1.0);
}

void SamplerSoundPlayer::startPlayback (int note, float velocity)
{
    const auto& settings = voice->context.getSettings();
    const auto rate = samplerPoint.sourceSampleRate.get();

    if (rate <= 0 || regionEnd <= regionStart)
    {
        finish(); // no rate or no frames: nothing can be played
        return;
    }

    loopMode = samplerPoint.loopMode.get();
    reverseType = settings.reverseSamplers.get();
    pitchRatio = getPitchRatio (note, note);
    preparedFor = {}; // the first block derives its settings afresh
    preparedStamp = {};

    // A reversed note plays from its lead back to its start once: a loop would keep it in the tail
    // and never reach the attack.
    if (pitchRatio < 0.0)
        loopMode = LoopMode::loopOff;

    // Without a loop of its own a point plays as with loops off instead of buzzing on a loop of its
    // first frames.
    if (! LoopRule::isLoop (samplerPoint.loopStart.get(), samplerPoint.loopEnd.get()))
        loopMode = LoopMode::loopOff;

    position = getStartPosition (pitchRatio);
    startPosition = (int) (rate * settings.sampleOffset.get() + regionStart);

    smoothedGain.reset (1000);
    smoothedGain.setCurrentAndTargetValue (targetGain());

    noteNumber = note;
    fadeIn = 0.0f;
    fadeOut = 1.0f;
    levelFollower = 0.0f;
    followerPrimed = false;

    const auto velocityFactor = 1.0f - (1.0f - velocity) * settings.velocitySensitivity.get();
    velocityGainLeft = velocityGainRight = velocityFactor * heldLevel;

    // Loop points are positions in the source: seconds times the source rate.
    const auto offset = settings.sampleOffset.get();
    const auto loop = LoopRule::framesWithin ((offset + samplerPoint.loopStart.get()) * (float) rate,
                                              (offset + samplerPoint.loopEnd.get()) * (float) rate, regionStart,
                                              regionEnd);
    loopStartPosition = (float) loop.start;
    loopEndPosition = (float) loop.end;

    compressAmount.reset ((int) (outputRate() * 0.02));
    compressAmount.setCurrentAndTargetValue (reverseType != ReverseType::off ? settings.reverseCompressVoices.get()
                                                                             : settings.forwardCompressVoices.get());
}

float SamplerSoundPlayer::readSample (const void* channelData, double p, double r) const noexcept
{
    // Scaling the units by a power of two is exact: the float of a read of the scaled values.
    const auto units = readUnits (channelData, p, r);
    return sampleWidth == SampleWidth::int16 ? units * int16Scale : units;
}

float SamplerSoundPlayer::readUnits (const void* channelData, double p, double r) const noexcept
{
    return sampleWidth == SampleWidth::int16 ? readUnitsOf (static_cast<const std::int16_t*> (channelData), p, r)
                                             : readUnitsOf (static_cast<const float*> (channelData), p, r);
}

template <typename Sample>
float SamplerSoundPlayer::readUnitsOf (const Sample* channelData, double p, double r) const noexcept
{
    const double lo = regionStart, hi = regionEnd - 1;

    const auto interpolate = [&] (double x) noexcept
    {
        x = juce::jlimit (lo, hi, x);
        const int i = (int) x;
        const int j = juce::jmin (i + 1, regionEnd - 1);
        const auto f = (float) (x - i);
        const auto a = (float) channelData[i];
        return a + f * ((float) channelData[j] - a);
    };

    const auto value = interpolate (p);
    const auto seam = seamAt (p, r);
    if (seam == SeamBlend::none)
        return value;

    // Weights stay within 0..1: reads outside the crossfade (the compression look-ahead past the
    // loop end, a position beyond a seam) take one side instead of extrapolating the blend.
    const double g = crossfadeFrames;
    const auto partner = seamPartnerFor (seam);
    const double d = partner.distance (seam, p);
    const auto w = SeamPartner::weight (seam, p, d, partner.edge, g, juce::jmax (g, 1.0));
    return interpolate (partner.partner (d)) * w + value * (1.0f - w);
}

SeamBlend SamplerSoundPlayer::seamAt (double p, double r) const noexcept
{
    if (loopMode == LoopMode::loopOff)
        return SeamBlend::none;
    const double g = crossfadeFrames;
    return r > 0.0 && p > loopEndPosition - g     ? SeamBlend::ahead
           : r < 0.0 && p < loopStartPosition + g ? SeamBlend::behind
                                                  : SeamBlend::none;
}

float SamplerSoundPlayer::compressionFactor (float amount, double p, double r) noexcept
{
    const void* first = data->frames.getChannel (0);
    const int window = juce::jmax (1, (int) (followerWindowSeconds * outputRate()));

    if (! followerPrimed)
    {
        levelFollower = 0.0f;
        for (int i = 0; i < window; ++i)
            levelFollower += (std::abs (readSample (first, p + i * r, r)) - levelFollower) / (float) window;
        followerPrimed = true;
    }
    else
    {
        const auto ahead = std::abs (readSample (first, p + window * r, r));
        levelFollower += (ahead - levelFollower) / (float) window;
    }

    const auto rms = samplerPoint.getRmsLevel();
    if (! (rms > 0.0f))
        return 1.0f;

    const float h = levelFollower > 0.0f ? rms / levelFollower : maxCompressionRatio;

    return h > 1.0f ? 1.0f + (juce::jmin (h, maxCompressionRatio) - 1.0f) * amount
                    : 1.0f - (1.0f - juce::jmax (h, 1.0f / maxCompressionRatio)) * amount;
}

SamplerSoundPlayer::PreparedFor SamplerSoundPlayer::currentInputs() const noexcept
{
    // Read every block by every player: one look at each value, no calls it can do without.
    const auto* layer = samplerPoint.layer;
    return { voice->getPitchWheel(),
             directionFlipped,
             samplerPoint.shouldRepitch.get(),
             (int) (layer != nullptr ? layer->trigger.get() : SoundLayer::noteOn),
             outputRate(),
             voice->context.blockInputsSerial,
             samplerPoint.detuneCents.get(),
             samplerPoint.rootMidiNote.get(),
             samplerPoint.sourceSampleRate.get(),
             targetGain(),
             samplerPoint.loopCrossfadeSeconds.get() };
}

void SamplerSoundPlayer::prepareBlock (const PreparedFor& inputs) noexcept
{
    preparedFor = inputs;
    clearAhead.frames = 0; // the pitch, the seam or the gains may change

    pitchRatio = getBentPitchRatio();
    // The seam's crossfade is a stretch of the recording: source frames, never longer than the loop,
    // or the fade would reach across the seam and every seam would jump.
    crossfadeFrames = juce::jlimit (0.0, juce::jmax (0.0, (double) loopEndPosition - loopStartPosition),
                                    (double) inputs.sourceRate * inputs.crossfadeSeconds);
    smoothedGain.setTargetValue (inputs.gain);
    const auto& shared = voice->context.blockInputs;
    compressAmount.setTargetValue (reverseType != ReverseType::off ? shared.reverseCompress : shared.forwardCompress);
    compressible = inputs.trigger == (int) SoundLayer::noteOn;
}

float SamplerSoundPlayer::endFade (double p, double r) const noexcept
{
    // Output samples left before the last frame the sound reads, at the current speed.
    const double framesLeft = r < 0.0 ? p - startPosition : (double) regionEnd - 1.0 - p;
    const double samplesLeft = framesLeft / juce::jmax (std::abs (r), 1.0e-9);
    return (float) juce::jlimit (0.0, 1.0, (samplesLeft - endSilenceSamples) / (endFadeSamples - endSilenceSamples));
}

SeamPartner SamplerSoundPlayer::seamPartnerFor (SeamBlend seam) const noexcept
{
    return SeamPartner::of (seam, loopStartPosition, loopEndPosition, loopMode == LoopMode::loopPingPong);
}
