/*
 * Moves a gain level sample by sample through attack, decay, sustain and release, by adding a
 * fixed increment or, for decibel decays and damped releases, by straight pieces that approximate
 * an exponential fall. Settings become per-sample rates in recalculateRates, and getNextSample
 * steps the level with them, handing over to goToNextState when a stage reaches its end.
 * currentSegment describes the straight run ahead, so a caller can apply many frames without
 * asking for each one. Changes to settings, state or level advance the revision, which tells
 * holders of such a run that it may no longer apply.
 */
#include "SegmentEnvelope.h"

void SegmentEnvelope::setParameters (const Parameters& newParameters) noexcept
{
    ++revision;
    parameters = newParameters;
    recalculateRates();
}

// The hold becomes a sample count in enterDecay, so a new value leaves the countdown of a decay
// already running alone.
void SegmentEnvelope::setDecibelDecay (bool shouldFallInDecibels, float hold) noexcept
{
    ++revision;
    decibelDecay = shouldFallInDecibels;
    holdSeconds = juce::jmax (0.0f, hold);
    recalculateRates();
}

void SegmentEnvelope::enterDecay() noexcept
{
    state = State::decay;
    // Only a decibel decay holds its level first: 0.5 s at 48000 Hz gives 24000 samples.
    holdLeft = decibelDecay ? (juce::int64) (holdSeconds * sampleRate) : 0;
    pieceLeft = 0;
}

void SegmentEnvelope::setReleaseSpeed (float speed) noexcept
{
    // NaN fails both comparisons, so it falls back to full speed like any value outside 0 to 1.
    const auto usable = speed >= 0.0f && speed <= 1.0f ? speed : 1.0f;
    if (usable == releaseSpeed && ! damped)
        return;

    ++revision;
    releaseSpeed = usable;
    damped = false;
    if (state == State::release)
        pieceLeft = 0; // a decibel release takes the new speed from its next sample
}

void SegmentEnvelope::setReleaseDamping (double decibelsPerSecond) noexcept
{
    ++revision;
    const double rate = decibelsPerSecond > 0.0 && std::isfinite (decibelsPerSecond) ? decibelsPerSecond : 0.0;
    damped = true;
    // Decibels per second become an amplitude factor per sample: 60 dB/s at 48000 Hz multiplies
    // the level by 10^-3 over 48000 samples. A rate of 0 gives a factor of 1, which holds the
    // level.
    dampingFactorPerSample = std::pow (10.0, -rate / (20.0 * sampleRate));
    if (state == State::release)
        pieceLeft = 0; // the new pace starts with the next sample
}

void SegmentEnvelope::startDecibelPiece (double factorPerSample) noexcept
{
    // The hold is played as flat pieces, the last one cut to the samples left, before any falling
    // piece starts.
    if (holdLeft > 0)
    {
        pieceLeft = (int) juce::jmin ((juce::int64) pieceSamples, holdLeft);
        holdLeft -= pieceLeft;
        pieceIncrement = 0.0f;
        return;
    }
    pieceLeft = pieceSamples;
    // Damping sets its own pace, so the release speed scales only an undamped release. At speed 0
    // the power is 1 and the increment 0, so the level stands still.
    const double speed = state == State::release && ! damped ? (double) releaseSpeed : 1.0;
    // The line meets the exponential at the piece's end: at level 0.8, with a factor of 0.5 over
    // the piece, the increments add up to -0.4 and the next piece starts from 0.4.
    pieceIncrement = (float) (envelopeVal * (std::pow (factorPerSample, (double) pieceSamples * speed) - 1.0)
                              / pieceSamples);
}

void SegmentEnvelope::reset() noexcept
{
    ++revision;
    envelopeVal = 0.0f;
    state = State::idle;
}

void SegmentEnvelope::noteOn() noexcept
{
    ++revision;
    releaseSpeed = 1.0f;
    damped = false;

    // The attack rises from the level the envelope already has, so a retriggered note does not
    // drop to 0 first.
    if (attackRate > 0.0f)
    {
        state = State::attack;
    }
    else if (decayRate > 0.0f)
    {
        envelopeVal = 1.0f;
        enterDecay();
    }
    else
    {
        envelopeVal = parameters.sustain;
        state = State::sustain;
    }
}

void SegmentEnvelope::noteOff() noexcept
{
    ++revision;
    if (state == State::idle)
        return;

    if (parameters.release > 0.0f)
    {
        // Scaled by the present level, so a note let go at 0.5 takes as long to reach 0 as one let
        // go at 1.
        releaseRate = (float) (envelopeVal / (parameters.release * sampleRate));
        state = State::release;
        holdLeft = 0;
        pieceLeft = 0;
    }
    else
    {
        reset();
    }
}

float SegmentEnvelope::getNextSample() noexcept
{
    ++revision;
    switch (state)
    {
        case State::idle: return 0.0f;

        case State::attack:
            envelopeVal += attackRate;
            if (envelopeVal >= 1.0f)
            {
                envelopeVal = 1.0f;
                goToNextState();
            }
            break;

        case State::decay:
            if (decibelDecay)
            {
                if (pieceLeft <= 0)
                    startDecibelPiece (decayFactorPerSample);
                envelopeVal += pieceIncrement;
                --pieceLeft;
            }
            else
            {
                envelopeVal -= decayRate;
            }
            if (envelopeVal <= parameters.sustain)
            {
                envelopeVal = parameters.sustain;
                goToNextState();
            }
            break;

        case State::sustain: envelopeVal = parameters.sustain; break;

        case State::release:
            if (decibelDecay || damped)
            {
                if (pieceLeft <= 0)
                    startDecibelPiece (damped ? dampingFactorPerSample : releaseFactorPerSample);
                envelopeVal += pieceIncrement;
                --pieceLeft;
                // An exponential fall never reaches 0, so the floor ends the note; the reset makes
                // this same call return 0.
                if (envelopeVal <= decibelFloor)
                    goToNextState();
                break;
            }
            envelopeVal -= releaseStep();
            if (envelopeVal <= 0.0f)
                goToNextState();
            break;
    }

    return envelopeVal;
}

// Counts the steps certain to stay short of the distance: 0.5 at a rate of 0.1 gives just under 5,
// less one and truncated, so 3. Too few is harmless, as getNextSample takes the remaining steps
// and the change of state.
int SegmentEnvelope::stepsWithin (double distance, float rate, float magnitude) noexcept
{
    // Each float addition on values no larger than `magnitude` is off by at most half an ulp, at
    // most magnitude * 2^-24, so n steps land within n times that of the exact sum. One step is
    // kept back for the division's own rounding.
    const double worstStep = (double) rate + (double) magnitude * 0x1.0p-24;
    const double steps = distance / worstStep;

    if (! (steps >= 2.0)) // also catches NaN
        return 0;

    return (int) juce::jmin (steps - 1.0, (double) (1 << 30));
}

// A length of 0 means the next sample must come from getNextSample. That is so between decibel
// pieces, since this method changes nothing and cannot start the next one.
SegmentEnvelope::Segment SegmentEnvelope::currentSegment() const noexcept
{
    const auto magnitude = [this] (float target)
    { return juce::jmax (std::abs (envelopeVal), std::abs (target), 1.0f); };

    switch (state)
    {
        case State::attack:
            // The value stays below 1 for every step counted.
            return { envelopeVal, attackRate, stepsWithin (1.0 - envelopeVal, attackRate, magnitude (1.0f)) };

        case State::decay:
            // It stays above the sustain level; a decibel decay stays inside its piece.
            if (decibelDecay)
                return { envelopeVal, pieceIncrement,
                         pieceLeft <= 0
                             ? 0
                             : juce::jmin (pieceLeft,
                                           pieceIncrement == 0.0f
                                               ? pieceLeft
                                               : stepsWithin ((double) envelopeVal - parameters.sustain,
                                                              -pieceIncrement, magnitude (parameters.sustain))) };
            return { envelopeVal, -decayRate,
                     stepsWithin ((double) envelopeVal - parameters.sustain, decayRate,
                                  magnitude (parameters.sustain)) };

        case State::sustain:
            // Adding zero keeps the level only once it already is the sustain level.
            return { envelopeVal, 0.0f, envelopeVal == parameters.sustain ? (1 << 30) : 0 };

        case State::release:
            // It stays above 0, or above the floor inside its piece.
            if (decibelDecay || damped)
                return { envelopeVal, pieceIncrement,
                         pieceLeft <= 0 ? 0
                                        : juce::jmin (pieceLeft, stepsWithin ((double) envelopeVal - decibelFloor,
                                                                              -pieceIncrement, magnitude (0.0f))) };
            if (releaseStep() == 0.0f)
                return { envelopeVal, 0.0f, 1 << 30 }; // held: adding zero keeps the level
            return { envelopeVal, -releaseStep(), stepsWithin (envelopeVal, releaseStep(), magnitude (0.0f)) };

        case State::idle:
        default: return { envelopeVal, 0.0f, 0 };
    }
}

void SegmentEnvelope::recalculateRates() noexcept
{
    // A stage without time gets -1 and one without distance gets 0, so a test for above 0 finds
    // both.
    const auto getRate = [] (float distance, float timeInSeconds, double sr)
    { return timeInSeconds > 0.0f ? (float) (distance / (timeInSeconds * sr)) : -1.0f; };

    attackRate = getRate (1.0f, parameters.attack, sampleRate);
    decayRate = getRate (1.0f - parameters.sustain, parameters.decay, sampleRate);
    releaseRate = getRate (parameters.sustain, parameters.release, sampleRate);
    // The factor falls by 10^-5, or 100 dB, over the whole decay time, whatever the sustain level;
    // a higher sustain is therefore reached sooner.
    decayFactorPerSample = parameters.decay > 0.0f ? std::pow (10.0, -5.0 / (parameters.decay * sampleRate)) : 1.0;
    releaseFactorPerSample = parameters.release > 0.0f ? std::pow (10.0, -5.0 / (parameters.release * sampleRate))
                                                       : 1.0;

    // New settings can leave the current stage nothing to do: a decay at 0.4 whose sustain rises
    // to 0.5 passes to sustain at once instead of falling further.
    if ((state == State::attack && attackRate <= 0.0f)
        || (state == State::decay && (decayRate <= 0.0f || envelopeVal <= parameters.sustain))
        || (state == State::release && releaseRate <= 0.0f))
    {
        goToNextState();
    }
}

// Sustain and idle are left untouched, so a sustained note waits for noteOff, noteOn or reset. An
// attack without a usable decay goes straight to sustain, whose next sample takes the sustain
// level.
void SegmentEnvelope::goToNextState() noexcept
{
    if (state == State::attack)
    {
        if (decayRate > 0.0f)
            enterDecay();
        else
            state = State::sustain;
        return;
    }

    if (state == State::decay)
    {
        state = State::sustain;
        return;
    }

    if (state == State::release)
        reset();
}
