/*
 * Runs one note's low-pass in place over its audio while an envelope moves the cutoff. start()
 * works out what stays fixed for the note, process() cuts the audio at the control interval's
 * borders and calls tick() at each, and tick() steps the envelope and hands the resulting cutoff
 * to setCutoff() for the coefficients. The frames left of the interval and each channel's two
 * memories outlive a call, so block borders do not show in the sound. Until start() has switched
 * the filter on, process() leaves the audio as it is.
 */
#include "VoiceFilter.h"

#include <cmath>
#include <juce_core/juce_core.h>

namespace
{
/** An exponential stage's factor over `frames` frames: it falls 78 dB (e^-9) over its time. */
double fallFactor (double seconds, double rate, int frames) noexcept
{
    // For example, 1 s at 48000 Hz over 16 frames gives e^-0.003, about 0.997. A time of 0 gives
    // factor 0, which ends the fall in one step.
    return seconds > 0.0 ? std::exp (-9.0 * frames / (seconds * rate)) : 0.0;
}

// From level 1 the release gets here after ln(100000) / 9, about 1.28 times its nominal time.
constexpr double silentLevel = 1.0e-5;
} // namespace

void VoiceFilter::start (const FilterShape& s, int key, float velocity, double sampleRate) noexcept
{
    on = s.isOn() && sampleRate > 0.0;
    if (! on)
        return;

    shape = s;
    rate = sampleRate;
    // Kept below half the rate, where the tangent in setCutoff() would run to infinity.
    highestHz = 0.45 * rate;
    const double cents = s.keyTrackCents * (key - s.keyCenter)
                         + s.velocityTrackCents * juce::jlimit (0.0f, 1.0f, velocity);
    baseCutoffHz = s.cutoffHz * std::exp2 (juce::jlimit (-24000.0, 24000.0, cents) / 1200.0);

    halfOverQ = 0.5 / std::pow (10.0, s.resonanceDb / 20.0);
    attackStep = s.attack > 0.0f ? controlInterval / (s.attack * rate) : 1.0;
    decayFactor = fallFactor (s.decay, rate, controlInterval);
    releaseFactor = fallFactor (s.release, rate, controlInterval);
    level = 0.0;
    stage = Stage::delay;
    stageFrames = s.delay * rate;
    for (auto& channel : state)
        channel = {};
    // Zero makes the first process() call tick before it filters a sample; the -1 below matches no
    // clamped cutoff, so that tick computes the coefficients afresh.
    untilTick = 0;
    cutoffHz = -1.0;
}

void VoiceFilter::release() noexcept
{
    if (on && stage != Stage::done)
        stage = Stage::release;
}

void VoiceFilter::tick() noexcept
{
    // The level this interval runs at is the envelope's at its start, as sfizz's modulation is.
    switch (stage)
    {
        case Stage::delay:
            // A delay rounds up to whole intervals: 40 frames go to 24, 8 and -8, and the fourth
            // tick starts the attack.
            if (stageFrames > 0.0)
            {
                stageFrames -= controlInterval;
                break;
            }
            stage = Stage::attack;
            [[fallthrough]];
        case Stage::attack:
            level += attackStep;
            if (level < 1.0)
                break;
            level = 1.0;
            stage = Stage::hold;
            // Even a hold of 0 keeps level 1 for two intervals: this one and the one that moves on
            // to the decay.
            stageFrames = shape.hold * rate;
            break;
        case Stage::hold:
            stageFrames -= controlInterval;
            if (stageFrames <= 0.0)
                stage = Stage::decay;
            break;
        case Stage::decay:
            level *= decayFactor;
            if (level <= shape.sustain)
            {
                level = shape.sustain;
                stage = Stage::sustain;
            }
            break;
        case Stage::sustain: level = shape.sustain; break;
        case Stage::release:
            level *= releaseFactor;
            if (level < silentLevel)
            {
                level = 0.0;
                stage = Stage::done;
            }
            break;
        case Stage::done:
        default: break;
    }

    // A depth of 2400 cents at level 0.5 is one octave up, twice the base cutoff.
    const double hz = baseCutoffHz * std::exp2 (shape.depthCents * level / 1200.0);
    setCutoff (juce::jlimit (1.0, highestHz, hz));
}

void VoiceFilter::setCutoff (double hz) noexcept
{
    if (hz == cutoffHz)
        return;
    cutoffHz = hz;
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    if (shape.type == FilterShape::Type::onePole)
    {
        const double pole = std::exp (-w);
        b0 = 1.0 - pole;
        b1 = b2 = a2 = 0.0;
        a1 = -pole;
        return;
    }
    // sin and cos of w from one tangent of its half.
    const double t = std::tan (0.5 * w), t2 = t * t, over = 1.0 / (1.0 + t2);
    const double alpha = 2.0 * t * over * halfOverQ, cosine = (1.0 - t2) * over, a0 = 1.0 + alpha;
    // The three b sum to 1 + a1 + a2, so a steady signal passes at gain 1.
    b0 = b2 = (1.0 - cosine) * 0.5 / a0;
    b1 = (1.0 - cosine) / a0;
    a1 = -2.0 * cosine / a0;
    a2 = (1.0 - alpha) / a0;
}

void VoiceFilter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! on)
        return;
    const int count = juce::jmin (numChannels, maxChannels);
    for (int done = 0; done < numSamples;)
    {
        if (untilTick == 0)
        {
            tick();
            untilTick = controlInterval;
        }
        // From a fresh interval, 100 frames run as six pieces of 16 and one of 4, leaving 12 for
        // the next call.
        const int n = juce::jmin (untilTick, numSamples - done);
        int c = 0;
        if (count >= 2)
        {
            // A stereo pair in one loop, its two channels the two lanes of one register (SSE2 on
            // x86-64, NEON on arm64, scalar pairs elsewhere).
            using Pair = double __attribute__ ((vector_size (16)));
            float* x = channels[0] + done;
            float* y = channels[1] + done;
            Pair z1 { state[0][0], state[1][0] }, z2 { state[0][1], state[1][1] };
            const Pair c0 { b0, b0 }, c1 { b1, b1 }, c2 { b2, b2 }, d1 { a1, a1 }, d2 { a2, a2 };
            for (int i = 0; i < n; ++i)
            {
                const Pair in { (double) x[i], (double) y[i] };
                const Pair out = c0 * in + z1;
                // z1 takes the old z2, so it has to be updated first.
                z1 = c1 * in - d1 * out + z2;
                z2 = c2 * in - d2 * out;
                x[i] = (float) out[0];
                y[i] = (float) out[1];
            }
            state[0] = { z1[0], z2[0] };
            state[1] = { z1[1], z2[1] };
            c = 2;
        }
        for (; c < count; ++c)
        {
            float* x = channels[c] + done;
            double z1 = state[(size_t) c][0], z2 = state[(size_t) c][1];
            for (int i = 0; i < n; ++i)
            {
                const double in = x[i], out = b0 * in + z1;
                z1 = b1 * in - a1 * out + z2;
                z2 = b2 * in - a2 * out;
                x[i] = (float) out;
            }
            state[(size_t) c] = { z1, z2 };
        }
        done += n;
        untilTick -= n;
    }
}
