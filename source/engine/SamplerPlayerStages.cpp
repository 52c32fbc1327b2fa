// The sample player's block render, stage by stage: positions, frames, gains, the mix.
#include "FrameVectors.h"
#include "SamplerSoundPlayer.h"
#include "VoicePoint.h"
#include "streaming/SliceStream.h"

#include <algorithm>
#include <cmath>

// Gathers the cheap signs that something a block is prepared from may have moved. stampHolds
// compares the same fields one by one, so a field added here has to be added there too, or its
// changes go unnoticed.
SamplerSoundPlayer::InputsStamp SamplerSoundPlayer::currentStamp() const noexcept
{
    // The counters first: the values read after them are at least as new.
    const auto* layer = samplerPoint.layer;
    // The layer's address is stamped beside its change count, so a move to another layer that
    // happens to have the same count still shows. A point without a layer counts 0 changes.
    return { voice->getPitchWheel(),
             directionFlipped,
             voice->getSampleRate(),
             voice->context.blockInputsSerial,
             samplerPoint.changes.load (std::memory_order_acquire),
             layer != nullptr ? layer->changes.load (std::memory_order_acquire) : 0u,
             layer };
}

// The rare paths stay out of renderNextBlock, which then needs no registers saved for them.
#if defined(__GNUC__)
#define QUELLIN_RARE_PATH __attribute__ ((noinline, cold))
#else
#define QUELLIN_RARE_PATH __declspec(noinline)
#endif

forcedinline bool SamplerSoundPlayer::stampHolds() const noexcept
{
    // Field by field, stopping at the first that moved: most blocks compare all and build nothing.
    const auto* layer = samplerPoint.layer;
    const auto& s = preparedStamp;
    return s.wheel == voice->getPitchWheel() && s.flipped == directionFlipped && s.outputRate == voice->getSampleRate()
           && s.shared == voice->context.blockInputsSerial
           && s.point == samplerPoint.changes.load (std::memory_order_acquire) && s.layer == layer
           && s.layerChanges == (layer != nullptr ? layer->changes.load (std::memory_order_acquire) : 0u);
}

// A moved stamp only says that something may differ. The inputs themselves are then compared with
// those last prepared for, and prepareBlock runs only when they are unequal.
QUELLIN_RARE_PATH void SamplerSoundPlayer::restamp() noexcept
{
    // The stamp is taken before the inputs are read. A change arriving between the two leaves an
    // old count in the stamp, so the next block looks again; in the other order it would be
    // stamped as seen without having been prepared.
    preparedStamp = currentStamp();
    if (const auto inputs = currentInputs(); ! (inputs == preparedFor))
        prepareBlock (inputs);
}

void SamplerSoundPlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, int)
{
    if (isFinished || ! isStarted || data == nullptr || buffer.getNumChannels() == 0)
        return;

    // Nothing it reads has changed since the last block: a small host block costs no more.
    if (! stampHolds())
        restamp();

    float* const outLeft = buffer.getWritePointer (0, bufferStart);
    // Null stands for a single output from here on: the mix then averages both sides into outLeft.
    float* const outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, bufferStart) : nullptr;
    auto& scratch = voice->context.playerScratch;
    if (numSamples > 0 && numSamples <= PlayerScratch::frames)
        renderStretch (scratch, outLeft, outRight, numSamples); // a host block is mostly one stretch
    else
        renderStretches (scratch, outLeft, outRight, numSamples);
}

QUELLIN_RARE_PATH void SamplerSoundPlayer::renderStretches (PlayerScratch& scratch, float* outLeft, float* outRight,
                                                            int numSamples) noexcept
{
    // Cuts the block to what the scratch buffers hold: with N frames of scratch, 2.5 N samples go
    // as N, N and N / 2. It stops early when the note finishes, and does nothing for an empty
    // block.
    for (int done = 0; done < numSamples && ! isFinished; done += PlayerScratch::frames)
        renderStretch (scratch, outLeft + done, outRight != nullptr ? outRight + done : nullptr,
                       juce::jmin (PlayerScratch::frames, numSamples - done));
}

void SamplerSoundPlayer::renderStretch (PlayerScratch& scratch, float* outLeft, float* outRight,
                                        int numSamples) noexcept
{
    // Most stretches of a sounding note need none of the stages' edge rules: the last one
    // said how many frames on it stays so, while nothing but its own rendering moves it.
    if (clearAhead.frames >= numSamples && clearAhead.envelopeRevision == envelope.getRevision() && ! isKilling
        && (stream == nullptr || stream->ready.load (std::memory_order_acquire) - streamOffset >= regionEnd))
    {
        renderClear (scratch, outLeft, outRight, numSamples);
        return;
    }
    // The full path may turn, wrap or change the gain, so the old plan is void. It is made anew
    // only at the end, if the note still sounds.
    clearAhead.frames = 0;

    if (stream != nullptr)
    {
        settleEndedStream();
        if (isFinished)
            return;
    }

    auto placed = placePositions (scratch, numSamples);

    // A streamed note plays what has been read and keeps time, silent, through the rest.
    const int playable = stream != nullptr ? streamedFrames (scratch, placed) : placed.frames;

    readFrames (scratch, playable);
    // heard falls short of playable when the envelope ends inside the stretch; frames after that
    // point are read but not mixed.
    const int heard = weighFrames (scratch, playable);

    // scratch.left and scratch.right now hold the voice's output for these frames: a per-voice
    // process (a filter) runs over them here, before the mix.

    mixInto (scratch, outLeft, outRight, heard);

    if (isFinished)
        return;
    // Frames placed but not yet delivered by the stream are passed without sound. This is skipped
    // after a finish, when there is no time left to keep.
    if (playable < placed.frames)
        passSilently (scratch, playable, placed.frames);
    // The note ends at the data's edge only after the frames placed before that edge have been
    // read and mixed.
    if (placed.leavesData && ! isFinished)
        finish();
    if (! isFinished)
        planClearAhead();
}

void SamplerSoundPlayer::renderClear (PlayerScratch& scratch, float* outLeft, float* outRight, int numSamples) noexcept
{
    // Positions: steps only.
    double* const at = scratch.positions;
    // Takes the place of placePositions when no edge can be met, so there are no spans and no
    // wraps. The sums are the same one-by-one additions: from 100 at ratio 1.5 they give 100,
    // 101.5, 103 and 104.5, and the next group starts at 106.
    const double r = pitchRatio;
    double p = position;
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        at[i] = p;
        at[i + 1] = p += r;
        at[i + 2] = p += r;
        at[i + 3] = p += r;
        p += r;
    }
    for (; i < numSamples; ++i)
    {
        at[i] = p;
        p += r;
    }
    position = p;

    // Frames: plain reads, every one inside the data and outside the seam.
    clearAhead.reader (clearAhead.source, at, numSamples, scratch.left, scratch.right);
    if (clearAhead.source.right == nullptr)
        std::copy (scratch.left, scratch.left + numSamples, scratch.right);

    // Gains: the envelope's straight segment, which may be its last; with two outputs the
    // weighed frames go straight into the mix.
    const SegmentEnvelope::Segment segment { envelope.currentLevel(), clearAhead.envelopeIncrement, numSamples };
    // Needs what planClearAhead established: a steady gain, no compression and an envelope segment
    // at least this long. The fade-in may still be running, as both weighing methods step it
    // themselves.
    if (outRight != nullptr)
    {
        weighSteadyInto (scratch, numSamples, segment, outLeft, outRight);
        if (governingEnvelopeEnded())
            finish();
    }
    else
    {
        weighSteady (scratch, 0, numSamples, segment);
        if (governingEnvelopeEnded())
            finish();
        mixInto (scratch, outLeft, outRight, numSamples);
    }
    // A plan of 1000 frames lasts three stretches of 256 and leaves 232, too few for a fourth,
    // which takes the full path and plans again. The revision is taken anew because this rendering
    // moved the envelope itself; a change from elsewhere then still shows as a difference.
    clearAhead.frames -= numSamples;
    clearAhead.envelopeRevision = envelope.getRevision();
}

void SamplerSoundPlayer::planClearAhead() noexcept
{
    // Each early return below leaves 0 frames, which sends the next non-empty stretch down the
    // full path.
    clearAhead.frames = 0;
    if (stream != nullptr && stream->ready.load (std::memory_order_acquire) - streamOffset < regionEnd)
        return; // the stretch's reads are not all there yet
    // renderClear reads one pair and applies no pair gain, so further channels, or a first pair
    // not at exactly 1, need readFrames.
    const int channels = data->frames.getNumChannels();
    if (channels > 2 || voice->context.channelPairs.of (0) != 1.0f)
        return;
    // Each of these moves the gain frame by frame, whereas renderClear takes one gain for the
    // whole stretch.
    if (isKilling || fadeOut < 1.0f || smoothedGain.isSmoothing())
        return;
    if (compressible && (compressAmount.isSmoothing() || compressAmount.getCurrentValue() > 0.0f))
        return;

    const double r = pitchRatio, speed = std::abs (r);
    // Written as a negation so that a NaN speed is refused along with 0, by which the steps below
    // would be divided.
    if (! (speed > 0.0) || seamAt (position, r) != SeamBlend::none)
        return;

    // How far the positions go before an edge, the reads before the region's ends or the
    // seam's blend, and the gain before the end fade.
    const bool looping = loopMode != LoopMode::loopOff;
    const double g = crossfadeFrames;
    double room;
    if (r > 0.0)
    {
        if (position < regionStart)
            return;
        // A read at x takes frames x and x + 1, so the last position for a plain read is two
        // before regionEnd. A loop stops earlier, where its blend begins: at position 400, with
        // the loop's end at 1000 and a crossfade of 50, the room is 550. Without a loop the end
        // fade limits it; that fade is counted in output samples, so at speed 2 a fade of 100
        // samples covers 200 source frames.
        room = regionEnd - 2.0 - position;
        if (looping)
            room = juce::jmin (room, loopEndPosition - g - position);
        else
            room = juce::jmin (room, regionEnd - 1.0 - endFadeSamples * speed - position);
    }
    else
    {
        if (position > regionEnd - 2.0)
            return;
        // The mirror image for backward motion: the room runs down to the region's start, and to
        // the end of the blend after the loop's start or to the end fade before startPosition.
        room = position - regionStart;
        if (looping)
            room = juce::jmin (room, position - (loopStartPosition + g));
        else
            room = juce::jmin (room, position - startPosition - endFadeSamples * speed);
    }
    const double steps = (room - 1.0e-3 - std::abs (position) * 1.0e-12) / speed - 2.0;
    // A room of 550 at speed 1.1 gives 497 frames, two steps being kept back. The cap comes before
    // the cast, so a very slow ratio cannot exceed what an int holds.
    const int reads = steps >= 1.0 ? (int) juce::jmin (steps, 1.0e6) : 0;
    const auto segment = envelope.currentSegment();
    // The shortest of three limits counts: the plain reads, the steps before a wrap or the end,
    // and what remains of the envelope's straight segment.
    const int frames = juce::jmin (reads, framesClearOfEdges (r, 1 << 20), segment.length);
    if (frames < 1)
        return;

    FrameSource source;
    source.left = data->frames.getChannel (0);
    source.right = channels > 1 ? data->frames.getChannel (1) : nullptr;
    // The reader is chosen once here for all the planned frames. The source only borrows the
    // channel pointers of data, so the plan is good only while data stays the same.
    clearAhead = { frames, envelope.getRevision(), segment.increment,
                   frameReader (sampleWidth, channels > 1, SeamBlend::none), source };
}

//==============================================================================
SamplerSoundPlayer::Placed SamplerSoundPlayer::placePositions (PlayerScratch& scratch, int numSamples) noexcept
{
    // Writes one position per output frame and groups them into spans, in each of which the
    // positions move one way at one ratio; reading and weighing depend on that. Returns how many
    // frames were placed and whether the next one would lie outside the data.
    double* const at = scratch.positions;
    int i = 0;
    scratch.numSpans = 0;
    while (i < numSamples)
    {
        // Read again for each span, since a ping-pong turn in the last step may have changed the
        // ratio.
        const double r = pitchRatio;
        auto& span = scratch.spans[scratch.numSpans++];
        span.first = i;
        span.ratio = r;

        for (;;)
        {
            // Where no edge is near, the position only steps.
            const int clear = i + juce::jmin (numSamples - i, framesClearOfEdges (r, PlayerScratch::frames));
            double p = position;
            for (; i + 4 <= clear; i += 4)
            {
                at[i] = p;
                at[i + 1] = p += r;
                at[i + 2] = p += r;
                at[i + 3] = p += r;
                p += r;
            }
            for (; i < clear; ++i)
            {
                at[i] = p;
                p += r;
            }
            // The stepped position is stored before the edge checks, which work on the member and
            // not on the local copy.
            position = p;
            if (i == numSamples)
                break;

            // Near one, each step looks for a wrap, a turn or the end of the data.
            at[i++] = position;
            const double stepped = position + r;
            // The unwrapped position is kept in stepped, so the comparison below can tell whether
            // wrapAtLoopEdges moved it.
            position = stepped;
            wrapAtLoopEdges (r);
            // An interpolated read also needs the following frame: with regionEnd at 1000,
            // position 999 goes on and 999.5 ends the note. The frame just placed still counts
            // among those returned.
            if (position + 1.0 > (double) regionEnd || position < startPosition)
            {
                span.count = i - span.first;
                return { i, true };
            }
            if (! (position == stepped && pitchRatio == r) || i == numSamples)
                break; // the next frame reads elsewhere or at another speed: a new span
        }
        span.count = i - span.first;
    }
    return { i, false };
}

int SamplerSoundPlayer::framesClearOfEdges (double r, int most) const noexcept
{
    // Counts the steps that surely meet no wrap, turn or end, so placePositions can take them
    // unchecked. At position 990, ratio 1 and a loop end of 1000 that is 7 frames; the last few
    // before the edge are stepped with checks. A ratio of 0, or a position already outside the
    // range, gives 0.
    const bool looping = loopMode != LoopMode::loopOff;
    double room;
    if (r > 0.0 && position >= startPosition)
        room = (looping ? juce::jmin ((double) regionEnd - 1.0, (double) loopEndPosition) : regionEnd - 1.0) - position;
    else if (r < 0.0 && position + 1.0 <= (double) regionEnd)
        room = position - (looping ? juce::jmax ((double) startPosition, (double) loopStartPosition) : startPosition);
    else
        return 0;

    // Two frames short of the edge, and more than the rounding of a stretch of sums could move it.
    const double steps = (room - 1.0e-3 - std::abs (position) * 1.0e-12) / std::abs (r) - 2.0;
    return steps >= 1.0 ? (int) juce::jmin (steps, (double) most) : 0;
}

void SamplerSoundPlayer::wrapAtLoopEdges (double r) noexcept
{
    if (loopMode == LoopMode::loopOff)
    {
        // Without a loop nothing turns the motion round. The flag is part of the stamp, so
        // clearing a set one makes the next block compare its inputs again.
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
            // Reflects the overshoot at the loop's end: 1003 with the end at 1000 becomes 997.
            // From there the motion has to go backward, which is the flipped direction for a
            // forward sound and the normal one for a reversed sound; the ratio is fetched after
            // the flag is set.
            position -= 2.0 * over;
            directionFlipped = ! reversed;
            pitchRatio = getBentPitchRatio();
        }
        else
        {
            // A plain loop carries the overshoot over to its start, which keeps the fractional
            // position: 1003.25 in a loop from 100 to 1000 becomes 103.25.
            position = loopStartPosition + over;
        }
    }

    // Tests pitchRatio rather than r, to see a turn made just above. In a ping-pong loop from 100
    // to 102, a step of 5 from 101 reaches 106, reflects to 98, and with the ratio now negative
    // reflects here to 102.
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

//==============================================================================
void SamplerSoundPlayer::readFrames (PlayerScratch& scratch, int count) noexcept
{
    // Fills scratch.left and scratch.right with the sum of the recording's channel pairs for the
    // first count placed frames. The first pair is read straight into them, later ones through
    // pairLeft and pairRight and then added.
    const auto& source = data->frames;
    const int channels = juce::jmin (source.getNumChannels(), 2 * ChannelPairGains::maxPairs);
    const auto& pairGains = voice->context.channelPairs;

    for (int c = 0; c < channels; c += 2)
    {
        FrameSource pair;
        pair.left = source.getChannel (c);
        // Five channels make pairs 0-1 and 2-3, then channel 4 alone with no right side.
        pair.right = c + 1 < channels ? source.getChannel (c + 1) : nullptr;
        const bool first = c == 0;
        float* const left = first ? scratch.left : scratch.pairLeft;
        float* const right = first ? scratch.right : scratch.pairRight;
        // Spans that start past count are left out; one that crosses it is cut short in readPair.
        for (int s = 0; s < scratch.numSpans && scratch.spans[s].first < count; ++s)
            readPair (scratch, pair, scratch.spans[s], count, left, right);

        // A lone channel sounds on both sides, as a mono recording does.
        if (pair.right == nullptr)
            std::copy (left, left + count, right);

        const float gain = pairGains.of (c / 2);
        if (first)
        {
            if (gain != 1.0f)
                for (int i = 0; i < count; ++i)
                {
                    scratch.left[i] *= gain;
                    scratch.right[i] *= gain;
                }
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                scratch.left[i] += gain * left[i];
                scratch.right[i] += gain * right[i];
            }
        }
    }
}

void SamplerSoundPlayer::readPair (PlayerScratch& scratch, const FrameSource& pair, const PlayerScratch::Span& span,
                                   int count, float* left, float* right) const noexcept
{
    // The caller has checked that the span starts before count, so at least one frame remains and
    // at[end - 1] is valid.
    const int end = juce::jmin (span.first + span.count, count);
    const double r = span.ratio;
    const double* at = scratch.positions;

    // Within a span the positions move one way: the seam's blend, if reached, is its last part.
    int split = end;
    // Looking at the last position first settles the usual case with one test: if that one is
    // outside the blend, so are those before it. Otherwise the scan finds the first blended frame.
    if (seamAt (at[end - 1], r) != SeamBlend::none)
    {
        split = span.first;
        while (split < end && seamAt (at[split], r) == SeamBlend::none)
            ++split;
    }
    if (split > span.first)
        readStretch (scratch, pair, SeamBlend::none, span.first, split - span.first, r, left, right);
    if (end > split)
        readStretch (scratch, pair, seamAt (at[split], r), split, end - split, r, left, right);
}

void SamplerSoundPlayer::readStretch (const PlayerScratch& scratch, FrameSource pair, SeamBlend seam, int first,
                                      int count, double r, float* left, float* right) const noexcept
{
    const double* at = scratch.positions + first;
    // The positions between move one way, so testing the first and last is enough for the whole
    // stretch.
    const double a = at[0], b = at[count - 1];
    const auto inside = [this] (double x, double y)
    { return juce::jmin (x, y) >= (double) regionStart && juce::jmax (x, y) <= (double) regionEnd - 2.0; };

    // The vector reads take both frames of every read (and of its seam partner) from the data;
    // anything nearer the region's edges reads one frame at a time, clamped.
    bool vector = inside (a, b);
    if (vector && seam != SeamBlend::none)
    {
        // pair was passed by value, so the seam fields set here do not reach the caller's copy,
        // which also serves the stretch without a blend. The span of at least 1 keeps the weight's
        // division defined for a crossfade of 0.
        pair.seamPartner = seamPartnerFor (seam);
        pair.blendFrames = crossfadeFrames;
        pair.blendSpan = juce::jmax (crossfadeFrames, 1.0);
        const auto partner = [&] (double p) { return pair.seamPartner.partner (pair.seamPartner.distance (seam, p)); };
        // A partner's position is a straight-line function of the read's, so the partners of the
        // two ends bound all the others.
        vector = inside (partner (a), partner (b));
    }

    if (vector)
    {
        frameReader (sampleWidth, pair.right != nullptr, seam) (pair, at, count, left + first,
                                                                right != nullptr ? right + first : nullptr);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        left[first + i] = readUnits (pair.left, at[i], r);
        if (pair.right != nullptr)
            right[first + i] = readUnits (pair.right, at[i], r);
    }
}

//==============================================================================
int SamplerSoundPlayer::weighFrames (PlayerScratch& scratch, int count) noexcept
{
    // The frames hold 16-bit recordings in their own units: the gain takes their scale.
    const float unitGain = sampleWidth == SampleWidth::int16 ? int16Scale : 1.0f;
    float* const left = scratch.left;
    float* const right = scratch.right;
    const float velocityLeft = velocityGainLeft, velocityRight = velocityGainRight;

    for (int s = 0; s < scratch.numSpans && scratch.spans[s].first < count; ++s)
    {
        const auto& span = scratch.spans[s];
        const int end = juce::jmin (span.first + span.count, count);
        const double r = span.ratio;
        for (int i = span.first; i < end;)
        {
            if (const auto steady = steadyFrames (scratch, i, end, r); steady.length > 0)
            {
                weighSteady (scratch, i, steady.length, steady.segment);
                i += steady.length;
            }
            else
            {
                const double p = scratch.positions[i];
                // Both calls step their own smoothing or envelope, so each is made exactly once
                // for a frame weighed here, and in frame order.
                const auto k = compressionGain (p, r);
                const auto w = nextGain (p, r, unitGain);
                left[i] = left[i] * k * (w * velocityLeft);
                right[i] = right[i] * k * (w * velocityRight);
                ++i;
            }

            // Asked after each stretch or single frame, so the frame on which the envelope ended
            // is still included in the count returned.
            if (governingEnvelopeEnded())
            {
                finish();
                return i;
            }
        }
    }
    return count;
}

void SamplerSoundPlayer::weighSteady (PlayerScratch& scratch, int from, int length,
                                      SegmentEnvelope::Segment segment) noexcept
{
    namespace fv = frameVectors;
    const float unitGain = sampleWidth == SampleWidth::int16 ? int16Scale : 1.0f;
    float* const left = scratch.left;
    float* const right = scratch.right;
    const float velocityLeft = velocityGainLeft, velocityRight = velocityGainRight;
    // One gain holds for the whole stretch, as the callers have made sure smoothedGain is not
    // moving; only the fade-in and the level change from frame to frame.
    const float g = smoothedGain.getCurrentValue() * unitGain, step = segment.increment;
    float level = segment.level;
    int k = from;
    const int stop = from + length;
    // Runs until the fade-in is exactly 1, or the stretch is over. The loops below leave fadeIn
    // out altogether, which gives the same products because a factor of 1 changes nothing.
    for (; k < stop && fadeIn < 1.0f; ++k)
    {
        fadeIn = fadeIn < 0.999f ? 1.0f - (1.0f - fadeIn) * 0.99f : 1.0f;
        level += step;
        const float w = g * (level * fadeIn);
        left[k] *= w * velocityLeft;
        right[k] *= w * velocityRight;
    }

    // The levels step one by one (each the envelope's own sum), the gains four at once.
    const auto unit = fv::broadcast (g), toLeft = fv::broadcast (velocityLeft), toRight = fv::broadcast (velocityRight);
    for (; k + 4 <= stop; k += 4)
    {
        // Each level is summed from the one before, not computed as level + 4 * step, so its
        // rounding does not depend on how the frames were grouped.
        const float l0 = level + step, l1 = l0 + step, l2 = l1 + step, l3 = l2 + step;
        level = l3;
        const auto w = fv::mul (unit, fv::lanes (l0, l1, l2, l3));
        fv::store (left + k, fv::mul (fv::load (left + k), fv::mul (w, toLeft)));
        fv::store (right + k, fv::mul (fv::load (right + k), fv::mul (w, toRight)));
    }
    for (; k < stop; ++k)
    {
        level += step;
        const float w = g * level;
        left[k] *= w * velocityLeft;
        right[k] *= w * velocityRight;
    }
    // The envelope did not step during these loops; it is told here where the segment has got to
    // and how many frames were used. Without this, the next stretch would start from the old
    // level.
    envelope.continueFrom (level, length);
}

void SamplerSoundPlayer::weighSteadyInto (const PlayerScratch& scratch, int length, SegmentEnvelope::Segment segment,
                                          float* outLeft, float* outRight) noexcept
{
    // weighSteady then mixInto, frame by frame the same sums, without storing the weighed frames.
    namespace fv = frameVectors;
    const float unitGain = sampleWidth == SampleWidth::int16 ? int16Scale : 1.0f;
    const float* const left = scratch.left;
    const float* const right = scratch.right;
    const float velocityLeft = velocityGainLeft, velocityRight = velocityGainRight;
    const float g = smoothedGain.getCurrentValue() * unitGain, step = segment.increment;
    float level = segment.level;
    int k = 0;
    // The same three loops as in weighSteady, with the same grouping of products. A change to the
    // gain there has to be made here too, or a note would sound different with one output than
    // with two.
    for (; k < length && fadeIn < 1.0f; ++k)
    {
        fadeIn = fadeIn < 0.999f ? 1.0f - (1.0f - fadeIn) * 0.99f : 1.0f;
        level += step;
        const float w = g * (level * fadeIn);
        outLeft[k] += left[k] * (w * velocityLeft);
        outRight[k] += right[k] * (w * velocityRight);
    }

    const auto unit = fv::broadcast (g), toLeft = fv::broadcast (velocityLeft), toRight = fv::broadcast (velocityRight);
    for (; k + 4 <= length; k += 4)
    {
        const float l0 = level + step, l1 = l0 + step, l2 = l1 + step, l3 = l2 + step;
        level = l3;
        const auto w = fv::mul (unit, fv::lanes (l0, l1, l2, l3));
        fv::store (outLeft + k, fv::add (fv::load (outLeft + k), fv::mul (fv::load (left + k), fv::mul (w, toLeft))));
        fv::store (outRight + k,
                   fv::add (fv::load (outRight + k), fv::mul (fv::load (right + k), fv::mul (w, toRight))));
    }
    for (; k < length; ++k)
    {
        level += step;
        const float w = g * level;
        outLeft[k] += left[k] * (w * velocityLeft);
        outRight[k] += right[k] * (w * velocityRight);
    }
    envelope.continueFrom (level, length);
}

SamplerSoundPlayer::Steady SamplerSoundPlayer::steadyFrames (const PlayerScratch& scratch, int at, int end,
                                                             double r) const noexcept
{
    // The frames from at for which the gain follows one straight segment; an empty result has the
    // caller weigh a single frame. These are planClearAhead's gain conditions, tested again as
    // they can change within a stretch.
    if (isKilling || fadeOut < 1.0f || smoothedGain.isSmoothing())
        return {};
    if (compressible && (compressAmount.isSmoothing() || compressAmount.getCurrentValue() > 0.0f))
        return {};

    const auto segment = envelope.currentSegment();
    const int frames = juce::jmin (end - at, segment.length);
    if (frames < 1)
        return {};
    // A looping note has no end fade, so the envelope's segment and the span are the only limits.
    if (loopMode != LoopMode::loopOff)
        return { frames, segment };

    // With loops off the end fade begins somewhere: it only falls along a span, so the frames
    // before it are those up to the last whose fade is still 1.
    const double* p = scratch.positions;
    if (endFade (p[at + frames - 1], r) >= 1.0f)
        return { frames, segment };
    // Halves the range until hi is the first fading frame. With 8 frames from 0 and the fade
    // starting at frame 5, lo and hi go 0-7, 3-7, 3-5, 4-5, and 5 steady frames are returned.
    int lo = at, hi = at + frames - 1; // p[lo] unknown, p[hi] fades
    if (endFade (p[lo], r) < 1.0f)
        return {};
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        (endFade (p[mid], r) >= 1.0f ? lo : hi) = mid;
    }
    return { hi - at, segment };
}

float SamplerSoundPlayer::compressionGain (double p, double r) noexcept
{
    // The amount steps on even for a recording that is not compressible, whose factor then stays
    // 1.
    const auto amount = juce::jlimit (0.0f, 1.0f, compressAmount.getNextValue());
    return amount > 0.0f && compressible ? compressionFactor (amount, p, r) : 1.0f;
}

float SamplerSoundPlayer::nextGain (double p, double r, float unitGain) noexcept
{
    fadeIn = fadeIn < 0.999f ? 1.0f - (1.0f - fadeIn) * 0.99f : 1.0f;

    // Taking the smaller value means fadeOut never rises here. Once below 1 it also keeps
    // steadyFrames from offering a stretch, so the rest of the note is weighed frame by frame.
    if (loopMode == LoopMode::loopOff)
        fadeOut = juce::jmin (fadeOut, endFade (p, r));

    const auto level = nextEnvelopeLevel() * fadeIn * fadeOut;
    // The gain is read before its smoother steps, so a frame gets the value from before the step;
    // the envelope and the fade-in, by contrast, have already moved.
    const auto g = smoothedGain.getCurrentValue();
    smoothedGain.getNextValue();
    return g * unitGain * level;
}

//==============================================================================
void SamplerSoundPlayer::mixInto (const PlayerScratch& scratch, float* outLeft, float* outRight, int count) noexcept
{
    namespace fv = frameVectors;
    const float* const left = scratch.left;
    const float* const right = scratch.right;
    int i = 0;
    // The output is added to, not overwritten, since other players may have written to the same
    // buffer. What is left after the groups of four is added singly.
    if (outRight != nullptr)
    {
        for (; i + 4 <= count; i += 4)
        {
            fv::store (outLeft + i, fv::add (fv::load (outLeft + i), fv::load (left + i)));
            fv::store (outRight + i, fv::add (fv::load (outRight + i), fv::load (right + i)));
        }
        for (; i < count; ++i)
        {
            outLeft[i] += left[i];
            outRight[i] += right[i];
        }
        return;
    }

    // With one output both sides are added and halved, so equal sides come out at their own level
    // instead of twice as loud.
    const auto half = fv::broadcast (0.5f);
    for (; i + 4 <= count; i += 4)
        fv::store (outLeft + i, fv::add (fv::load (outLeft + i),
                                         fv::mul (fv::add (fv::load (left + i), fv::load (right + i)), half)));
    for (; i < count; ++i)
        outLeft[i] += (left[i] + right[i]) * 0.5f;
}
