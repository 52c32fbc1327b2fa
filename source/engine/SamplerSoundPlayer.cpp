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
    carried.frames = 0;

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
    return sampleWidth == SampleWidth::int16 ? readSampleOf (static_cast<const std::int16_t*> (channelData), p, r)
                                             : readSampleOf (static_cast<const float*> (channelData), p, r);
}

template <typename Sample>
float SamplerSoundPlayer::readSampleOf (const Sample* channelData, double p, double r) const noexcept
{
    const double lo = regionStart, hi = regionEnd - 1;

    const auto interpolate = [&] (double x) noexcept
    {
        x = juce::jlimit (lo, hi, x);
        const int i = (int) x;
        const int j = juce::jmin (i + 1, regionEnd - 1);
        const auto f = (float) (x - i);
        const auto a = sampleValue (channelData, i);
        return a + f * (sampleValue (channelData, j) - a);
    };

    const auto value = interpolate (p);

    if (loopMode == LoopMode::loopOff)
        return value;

    juce::ignoreUnused (r);

    // Weights stay within 0..1: reads outside the crossfade (the compression look-ahead past the
    // loop end, a position beyond a seam) take one side instead of extrapolating the blend.
    const double g = crossfadeFrames;
    const auto seam = r > 0.0 && p > loopEndPosition - g     ? SeamBlend::ahead
                      : r < 0.0 && p < loopStartPosition + g ? SeamBlend::behind
                                                             : SeamBlend::none;
    if (seam == SeamBlend::none)
        return value;

    const auto partner = seamPartnerFor (seam);
    const double d = partner.distance (seam, p);
    const auto w = SeamPartner::weight (seam, p, d, partner.edge, g, juce::jmax (g, 1.0));
    return interpolate (partner.partner (d)) * w + value * (1.0f - w);
}

float SamplerSoundPlayer::compressionFactor (float amount, double r) noexcept
{
    const void* first = data->frames.getChannel (0);
    const int window = juce::jmax (1, (int) (followerWindowSeconds * outputRate()));

    if (! followerPrimed)
    {
        levelFollower = 0.0f;
        for (int i = 0; i < window; ++i)
            levelFollower += (std::abs (readSample (first, position + i * r, r)) - levelFollower) / (float) window;
        followerPrimed = true;
    }
    else
    {
        const auto ahead = std::abs (readSample (first, position + window * r, r));
        levelFollower += (ahead - levelFollower) / (float) window;
    }

    const auto rms = samplerPoint.getRmsLevel();
    if (! (rms > 0.0f))
        return 1.0f;

    const float h = levelFollower > 0.0f ? rms / levelFollower : maxCompressionRatio;

    return h > 1.0f ? 1.0f + (juce::jmin (h, maxCompressionRatio) - 1.0f) * amount
                    : 1.0f - (1.0f - juce::jmax (h, 1.0f / maxCompressionRatio)) * amount;
}

void SamplerSoundPlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, int)
{
    if (isFinished || ! isStarted || data == nullptr || buffer.getNumChannels() == 0)
        return;

    const auto& source = data->frames;
    const Channels io { source.getChannel (0), source.getNumChannels() > 1 ? source.getChannel (1) : nullptr,
                        buffer.getWritePointer (0, bufferStart),
                        buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, bufferStart) : nullptr };

    // Nothing it reads has changed since the last block: a small host block costs no more.
    if (const auto inputs = currentInputs(); ! (inputs == preparedFor))
        prepareBlock (inputs);

    // A streamed note plays what has been read and keeps time, silent, through the rest.
    const int playable = stream != nullptr ? streamedSamples (numSamples) : numSamples;

    // Most blocks of a sounding note end inside the run the last one began.
    const int carriedFrames = continueCarriedRun (io, playable);
    if (carriedFrames < playable && ! isFinished)
        renderPlanned (io, carriedFrames, playable);

    if (playable < numSamples && ! isFinished && stream != nullptr)
        passSilently (numSamples - playable);
}

void SamplerSoundPlayer::passSilently (int numSamples) noexcept
{
    // Everything moves as if the frames were heard (position, loop turns, envelopes, gains, the
    // end), so the note goes on from where the music is and ends when it would have.
    carried.frames = 0;
    for (int i = 0; i < numSamples && ! isFinished; ++i)
    {
        const double r = pitchRatio;
        compressAmount.getNextValue();
        nextGain (position, r);
        position += r;
        wrapAtLoopEdges (r);
        finishIfEnded();
    }

    // It comes back in with the note's own short fade: never louder than it would have been.
    fadeIn = 0.0f;
    followerPrimed = false;
}

int SamplerSoundPlayer::streamedSamples (int numSamples) noexcept
{
    // Sequentially consistent: the first look after counting in must not come before it.
    int ready = stream->ready.load (std::memory_order_seq_cst) - streamOffset;
    if (ready >= regionEnd)
        return numSamples;

    // The furthest frame the block can read: a forward note its positions and the level
    // follower's look-ahead, a backward one nothing past where it is.
    const double speed = std::abs (pitchRatio);
    const bool following = compressible
                           && (compressAmount.getCurrentValue() > 0.0f || compressAmount.getTargetValue() > 0.0f);
    const double window = following ? followerWindowSeconds * outputRate() : 0.0;
    double furthest = pitchRatio > 0.0 ? position + speed * (numSamples + window) + 3.0 : position + 3.0;
    if (loopMode != LoopMode::loopOff)
    {
        // A read inside the seam's blend (the follower's too) also reads its partner, which for a
        // ping-pong loop lies past the loop's end by as much as the blend is long. Within a block
        // a ping-pong note may turn at either end: its loop, the blend past the end and the
        // follower beyond it must all be there.
        const double loopEnd = loopEndPosition;
        const double loopReach = loopEnd + crossfadeFrames + speed * (window + 1.0) + 3.0;
        if (pitchRatio > 0.0 && furthest > loopEnd - crossfadeFrames)
            furthest = juce::jmax (furthest, loopEnd + crossfadeFrames + 3.0);
        furthest = pitchRatio > 0.0 ? juce::jmin (furthest, loopReach) : juce::jmax (furthest, loopReach);
    }
    // No read goes past the region's last frame.
    furthest = juce::jmin (furthest, (double) regionEnd);

    // A quarter of a second ahead at the note's speed keeps the disk ahead of it (the disk
    // thread then reads a run beyond that), and wastes little when the note ends.
    const double readAhead = pitchRatio > 0.0 ? speed * outputRate() * 0.25 : 0.0;
    stream->need (streamOffset + (int) juce::jmin ((double) regionEnd, furthest + readAhead));

    // Rendering offline, nothing is live: the block waits for the disk instead of going silent.
    for (int waited = 0; furthest > (double) ready && waited < 10000 && voice->context.mayWaitForData()
                         && ! stream->ended.load (std::memory_order_acquire);
         ++waited)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ready = stream->ready.load (std::memory_order_acquire) - streamOffset;
    }

    if (stream->ended.load (std::memory_order_acquire))
    {
        // Nothing more will come (the file ended or failed): the note ends where its data does.
        ready = stream->ready.load (std::memory_order_acquire) - streamOffset;
        if (ready < regionEnd)
        {
            regionEnd = juce::jmax (regionStart, ready);
            carried.frames = 0;
            if (regionEnd - regionStart < 2 || position + 2.0 > (double) regionEnd)
                finish();
        }
        return isFinished ? 0 : numSamples;
    }

    if (furthest <= (double) ready)
        return numSamples;

    int playable = 0;
    if (pitchRatio > 0.0 && speed > 0.0)
        playable = (int) juce::jlimit (0.0, (double) numSamples,
                                       std::floor (((double) ready - 3.0 - position) / speed - window));

    stream->lateFrames->fetch_add (numSamples - playable, std::memory_order_relaxed);
    return playable;
}

void SamplerSoundPlayer::renderPlanned (const Channels& io, int from, int numSamples) noexcept
{
    for (int i = from; i < numSamples && ! isFinished;)
    {
        if (const auto plan = planRun (numSamples - i); plan.length > 0)
        {
            renderRun (io, i, plan);
            i += plan.length;
        }
        else
        {
            renderOneSample (io, i);
            ++i;
        }
    }
}

SamplerSoundPlayer::PreparedFor SamplerSoundPlayer::currentInputs() const noexcept
{
    // Read every block by every player: one look at each value, no calls it can do without.
    const auto& settings = voice->context.getSettings();
    const auto* layer = samplerPoint.layer;
    return { voice->getPitchWheel(),
             directionFlipped,
             samplerPoint.shouldRepitch.get(),
             (int) (layer != nullptr ? layer->trigger.get() : SoundLayer::noteOn),
             outputRate(),
             voice->context.getTuning().serial,
             settings.detuneCents.get(),
             settings.pitchBendRange.get(),
             samplerPoint.detuneCents.get(),
             samplerPoint.rootMidiNote.get(),
             samplerPoint.sourceSampleRate.get(),
             targetGain(),
             reverseType != ReverseType::off ? settings.reverseCompressVoices.get()
                                             : settings.forwardCompressVoices.get(),
             samplerPoint.loopCrossfadeSeconds.get() };
}

void SamplerSoundPlayer::prepareBlock (const PreparedFor& inputs) noexcept
{
    preparedFor = inputs;
    carried.frames = 0; // the gain, pitch or seam may change

    pitchRatio = getBentPitchRatio();
    // The seam's crossfade is a stretch of the recording: source frames, never longer than the loop,
    // or the fade would reach across the seam and every seam would jump.
    crossfadeFrames = juce::jlimit (0.0, juce::jmax (0.0, (double) loopEndPosition - loopStartPosition),
                                    (double) inputs.sourceRate * inputs.crossfadeSeconds);
    smoothedGain.setTargetValue (inputs.gain);
    compressAmount.setTargetValue (inputs.compress);
    compressible = inputs.trigger == (int) SoundLayer::noteOn;
}

void SamplerSoundPlayer::renderOneSample (const Channels& io, int offset) noexcept
{
    const double r = pitchRatio;
    const double p = position;

    auto [l, rr] = readFrame (io, p, r);
    const auto k = compressionGain (r);
    l *= k;
    rr *= k;

    const auto gain = nextGain (p, r);
    l *= gain * velocityGainLeft;
    rr *= gain * velocityGainRight;

    if (io.outRight != nullptr)
    {
        io.outLeft[offset] += l;
        io.outRight[offset] += rr;
    }
    else
    {
        io.outLeft[offset] += (l + rr) * 0.5f;
    }

    position += r;
    wrapAtLoopEdges (r);
    finishIfEnded();
}

std::pair<float, float> SamplerSoundPlayer::readFrame (const Channels& io, double p, double r) const noexcept
{
    const auto l = readSample (io.left, p, r);
    return { l, io.right != nullptr ? readSample (io.right, p, r) : l };
}

float SamplerSoundPlayer::compressionGain (double r) noexcept
{
    const auto amount = juce::jlimit (0.0f, 1.0f, compressAmount.getNextValue());
    return amount > 0.0f && compressible ? compressionFactor (amount, r) : 1.0f;
}

float SamplerSoundPlayer::nextGain (double p, double r) noexcept
{
    fadeIn = fadeIn < 0.999f ? 1.0f - (1.0f - fadeIn) * 0.99f : 1.0f;

    if (loopMode == LoopMode::loopOff)
        fadeOut = juce::jmin (fadeOut, endFade (p, r));

    const auto level = nextEnvelopeLevel() * fadeIn * fadeOut;
    const auto g = smoothedGain.getCurrentValue();
    smoothedGain.getNextValue();
    return g * level;
}

void SamplerSoundPlayer::wrapAtLoopEdges (double r) noexcept
{
    if (loopMode == LoopMode::loopOff)
    {
        directionFlipped = false;
        return;
    }

    const bool pingPong = loopMode == LoopMode::loopPingPong;
    const bool reversed = reverseType != ReverseType::off;

    if (r > 0.0 && position > loopEndPosition)
    {
        const double over = position - loopEndPosition;
        if (pingPong)
        {
            position -= 2.0 * over;
            directionFlipped = ! reversed;
            pitchRatio = getBentPitchRatio();
        }
        else
        {
            position = loopStartPosition + over;
        }
    }

    if (pitchRatio < 0.0 && position < loopStartPosition)
    {
        const double under = loopStartPosition - position;
        if (pingPong)
        {
            position += 2.0 * under;
            directionFlipped = reversed;
            pitchRatio = getBentPitchRatio();
        }
        else
        {
            position = loopEndPosition - under;
        }
    }
}

void SamplerSoundPlayer::finishIfEnded() noexcept
{
    if (position + 1.0 > (double) regionEnd || position < startPosition || governingEnvelopeEnded())
        finish();
}

float SamplerSoundPlayer::endFade (double p, double r) const noexcept
{
    // Output samples left before the last frame the sound reads, at the current speed.
    const double framesLeft = r < 0.0 ? p - startPosition : (double) regionEnd - 1.0 - p;
    const double samplesLeft = framesLeft / juce::jmax (std::abs (r), 1.0e-9);
    return (float) juce::jlimit (0.0, 1.0, (samplesLeft - endSilenceSamples) / (endFadeSamples - endSilenceSamples));
}

SamplerSoundPlayer::RunPlan SamplerSoundPlayer::planRun (int remaining) const noexcept
{
    constexpr RunPlan none { 0, SeamBlend::none, {}, 0 };

    // Shorter stretches are not worth setting up (and a caller's short blocks keep to the
    // per-sample path, which tests compare runs against).
    if (isKilling || fadeOut < 1.0f || smoothedGain.isSmoothing() || remaining < 8)
        return none;

    if (compressible && (compressAmount.isSmoothing() || compressAmount.getCurrentValue() > 0.0f))
        return none;

    const auto envelopeSegment = envelope.currentSegment();
    if (envelopeSegment.length < 1)
        return none;

    const double r = pitchRatio;
    const double end = regionEnd;
    const bool looping = loopMode != LoopMode::loopOff;
    const double g = crossfadeFrames;

    // Both frames of every interpolated read must exist, as the full path guarantees by clamping.
    if (! (position >= (double) regionStart && position <= end - 2.0))
        return none;

    // Every read position of the run must stay inside these bounds: no end fade, no wrap, and
    // either wholly outside the seam's crossfade or wholly inside it.
    auto seam = SeamBlend::none;
    double room;
    if (r > 0.0)
    {
        auto limit = end - 2.0;
        if (! looping)
            limit = juce::jmin (limit, end - 1.0 - endFadeSamples * r);
        else if (g > 0.0 && position > (double) loopEndPosition - g)
        {
            seam = SeamBlend::ahead;
            limit = juce::jmin (limit, (double) loopEndPosition);
        }
        else
        {
            limit = juce::jmin (limit, (double) loopEndPosition - g);
        }
        room = (limit - position) / r;
    }
    else if (r < 0.0)
    {
        auto limit = juce::jmax ((double) startPosition, (double) regionStart) + 1.0;
        if (! looping)
            limit = juce::jmax (limit, (double) startPosition - endFadeSamples * r);
        else if (g > 0.0 && position < (double) loopStartPosition + g)
        {
            seam = SeamBlend::behind;
            limit = juce::jmax (limit, (double) loopStartPosition);
        }
        else
        {
            limit = juce::jmax (limit, (double) loopStartPosition + g);
        }
        room = (position - limit) / -r;
    }
    else
    {
        return none;
    }

    if (! (room >= 2.0))
        return none;

    const int stretch = (int) juce::jmin (room - 1.0, (double) envelopeSegment.length);
    const int length = juce::jmin (remaining, stretch);
    if (seam != SeamBlend::none && ! seamPartnersInside (seam, length))
        return none;

    return { length, seam, envelopeSegment, stretch };
}

SeamPartner SamplerSoundPlayer::seamPartnerFor (SeamBlend seam) const noexcept
{
    return SeamPartner::of (seam, loopStartPosition, loopEndPosition, loopMode == LoopMode::loopPingPong);
}

bool SamplerSoundPlayer::seamPartnersInside (SeamBlend seam, int length) const noexcept
{
    const double first = position, last = position + length * pitchRatio;

    // The partner moves linearly with the position: its two ends bound every read between.
    const auto seamPartner = seamPartnerFor (seam);
    const auto partner = [&] (double p) { return seamPartner.partner (seamPartner.distance (seam, p)); };

    const double a = partner (first), b = partner (last);
    return juce::jmin (a, b) >= (double) regionStart && juce::jmax (a, b) <= (double) regionEnd - 2.0;
}

void SamplerSoundPlayer::renderRun (const Channels& io, int offset, RunPlan plan) noexcept
{
    SampleRun run;
    run.left = io.left;
    run.right = io.right;
    run.outLeft = io.outLeft + offset;
    run.outRight = io.outRight != nullptr ? io.outRight + offset : nullptr;
    run.position = position;
    run.ratio = pitchRatio;
    run.gain = smoothedGain.getCurrentValue();
    run.velocityLeft = velocityGainLeft;
    run.velocityRight = velocityGainRight;
    run.level = plan.envelopeSegment.level;
    run.levelStep = plan.envelopeSegment.increment;
    run.fadeIn = fadeIn;
    run.blendFrames = crossfadeFrames;
    run.blendSpan = juce::jmax (crossfadeFrames, 1.0);

    if (plan.seam != SeamBlend::none)
        run.seamPartner = seamPartnerFor (plan.seam);

    const bool stereoOutput = io.outRight != nullptr;
    const auto renderer = sampleRunRenderer (sampleWidth, io.right != nullptr, stereoOutput, fadeIn < 1.0f, plan.seam);
    renderer (run, plan.length);

    const double r = pitchRatio;
    position = run.position;
    fadeIn = run.fadeIn;
    envelope.continueFrom (run.level, plan.length);
    wrapAtLoopEdges (r);
    finishIfEnded();

    // A seam run's partners were checked for this run's reads only.
    if (plan.seam == SeamBlend::none && ! isFinished && plan.stretch > plan.length)
        carried = { plan.stretch - plan.length, envelope.getRevision(), run, renderer, stereoOutput, fadeIn < 1.0f };
}

int SamplerSoundPlayer::continueCarriedRun (const Channels& io, int numSamples) noexcept
{
    const int planned = std::exchange (carried.frames, 0);
    const int frames = juce::jmin (planned, numSamples);

    // Short blocks keep to the per-sample path, as planned runs do.
    if (frames < 8 || isKilling || envelope.getRevision() != carried.envelopeRevision
        || (io.outRight != nullptr) != carried.stereoOutput)
        return 0;

    auto& run = carried.run;
    if (carried.fadingIn && ! (run.fadeIn < 1.0f))
    {
        carried.renderer = sampleRunRenderer (sampleWidth, io.right != nullptr, carried.stereoOutput, false,
                                              SeamBlend::none);
        carried.fadingIn = false;
    }
    run.outLeft = io.outLeft;
    run.outRight = io.outRight;
    carried.renderer (run, frames);

    position = run.position;
    fadeIn = run.fadeIn;
    envelope.continueFrom (run.level, frames);
    carried.frames = planned - frames;
    carried.envelopeRevision = envelope.getRevision();

    // The plan's end: where a wrap or the end of the sound may come next.
    if (carried.frames == 0)
    {
        wrapAtLoopEdges (pitchRatio);
        finishIfEnded();
    }
    return frames;
}
