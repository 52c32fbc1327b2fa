/*
 * Adds a run of interpolated, gain-weighed frames into a voice's outputs. sampleRunRenderer turns
 * the run's five choices, one template level at a time, into a pointer to one of 48 instantiations
 * of render (two widths, mono or stereo source, mono or stereo output, fading in or not, three
 * seams), so the inner loops test none of them. render takes frames in fours through FourFrames,
 * finishes the remainder one by one, and writes position, level and fade-in back into the
 * SampleRun for the next run to go on from.
 */
#include "SampleRun.h"

#include "FrameVectors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
/** A run reads 16-bit frames in their own units and leaves their scale to the gain: scaling by a
    power of two commutes with every rounding on the way (sums, blends and products alike), so
    the output is the same float, one multiply a read cheaper. */
template <typename Sample>
constexpr float unitScale = 1.0f;
template <>
constexpr float unitScale<std::int16_t> = int16Scale;

// The two overloads let the templates read either width by the same name: floats come back as they
// are, 16-bit frames still unscaled, which is why render must multiply unitScale into the gain.
inline float readInUnits (const float* data, double x) noexcept
{
    return interpolateAt (data, x);
}
inline float readInUnits (const std::int16_t* data, double x) noexcept
{
    return interpolateUnitsAt (data, x);
}

/** Both channels' interpolated reads at x, in the frames' units. */
template <typename Sample, bool stereoSource>
inline void readFrame (const Sample* left, const Sample* right, double x, float& l, float& r) noexcept
{
    l = readInUnits (left, x);
    // A mono source is read once and its value used for both sides; right is not dereferenced then
    // and may be null.
    r = stereoSource ? readInUnits (right, x) : l;
}

/** Four frames of a run, read, blended, weighed and mixed as four lanes: the position, envelope,
    fade-in and seam weight still step one frame at a time (each value is the per-sample path's
    own), everything from the reads to the mix goes four at once. */
template <typename Sample, bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam>
struct FourFrames
{
    // Both pointers stay at the start of the recording, since positions index it directly; the
    // output pointers given to render are the ones that move on.
    const Sample* left;
    const Sample* right;
    double r;
    float gain, levelStep;
    frameVectors::Floats velocityLeft, velocityRight;
    SeamPartner seamPartner;
    double blendFrames, span;

    /** Both channels' reads at four positions, in the frames' units. */
    static void read (const Sample* left, const Sample* right, const double (&x)[4], frameVectors::Floats& l,
                      frameVectors::Floats& rr) noexcept
    {
        namespace fv = frameVectors;
        fv::Indices at;
        // The whole-frame indices and fractions are worked out once and serve both channels, which
        // are read at the same positions.
        const auto fraction = fv::fractions (x[0], x[1], x[2], x[3], at);
        fv::Floats value, step;
        fv::pairs (left, at, value, step);
        l = fv::interpolate (value, fraction, step);
        if constexpr (stereoSource)
        {
            fv::pairs (right, at, value, step);
            rr = fv::interpolate (value, fraction, step);
        }
        else
        {
            rr = l;
        }
    }

    void render (float* outLeft, float* outRight, double& p, float& level, float& fadeIn) const noexcept
    {
        namespace fv = frameVectors;
        double x[4];
        // Positions come from repeated addition, not from p + i * r: the rounding then matches the
        // single-frame loop, and a frame sounds the same whichever loop renders it.
        for (double& each : x)
        {
            each = p;
            p += r;
        }

        float k[4];
        // The fade-in and the level step before they are used, so the first frame already has one
        // step applied. The fade-in closes 1% of its remaining distance a frame (0, 0.01, 0.0199
        // and so on) and is set to exactly 1 once it has reached 0.999, after roughly 690 frames.
        for (float& each : k)
        {
            if constexpr (fadingIn)
                fadeIn = fadeIn < 0.999f ? 1.0f - (1.0f - fadeIn) * 0.99f : 1.0f;
            level += levelStep;
            each = gain * (fadingIn ? level * fadeIn : level);
        }
        const auto weight = fv::lanes (k[0], k[1], k[2], k[3]);

        fv::Floats l, rr;
        read (left, right, x, l, rr);

        if constexpr (seam != SeamBlend::none)
        {
            // With a plain loop from 100 to 1000 and a blend of 50 frames, a read at 990 is 10
            // from the edge: its partner is at 90 and takes (990 - 950) / 50 = 0.8 of the sum. In
            // a ping-pong loop the partner would be at 1010.
            double partner[4];
            float w[4];
            for (int i = 0; i < 4; ++i)
            {
                const double d = seamPartner.distance (seam, x[i]);
                partner[i] = seamPartner.partner (d);
                w[i] = SeamPartner::weight (seam, x[i], d, seamPartner.edge, blendFrames, span);
            }
            fv::Floats pl, pr;
            read (left, right, partner, pl, pr);
            const auto share = fv::lanes (w[0], w[1], w[2], w[3]);
            const auto rest = fv::sub (fv::broadcast (1.0f), share);
            l = fv::add (fv::mul (pl, share), fv::mul (l, rest));
            // A mono source copies the left side after its blend, so both sides carry the same
            // mixture.
            rr = stereoSource ? fv::add (fv::mul (pr, share), fv::mul (rr, rest)) : l;
        }

        // Weight and velocity are multiplied first, then the frame, as the single-frame loop does;
        // float products grouped otherwise could round differently.
        const auto outL = fv::mul (l, fv::mul (weight, velocityLeft));
        const auto outR = fv::mul (rr, fv::mul (weight, velocityRight));
        if constexpr (stereoOutput)
        {
            fv::store (outLeft, fv::add (fv::load (outLeft), outL));
            fv::store (outRight, fv::add (fv::load (outRight), outR));
        }
        else
        {
            // A single output gets the mean of both sides, so a mono source at equal velocity
            // gains keeps its level.
            fv::store (outLeft, fv::add (fv::load (outLeft), fv::mul (fv::add (outL, outR), fv::broadcast (0.5f))));
        }
    }
};

// Every expression below is the per-sample path's own, in the same order, so a run adds exactly
// the values that path would.
template <typename Sample, bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam>
void render (SampleRun& run, int count) noexcept
{
    const auto* const left = static_cast<const Sample*> (run.left);
    const auto* const right = static_cast<const Sample*> (run.right);
    float* const outLeft = run.outLeft;
    float* const outRight = run.outRight;
    const double r = run.ratio;
    // The width's scale enters here, once for the run, and covers the seam partners too, as they
    // are read in the same units.
    const float gain = run.gain * unitScale<Sample>, velocityLeft = run.velocityLeft, velocityRight = run.velocityRight;
    const float levelStep = run.levelStep;
    const SeamPartner seamPartner = run.seamPartner;
    const double blendFrames = run.blendFrames, span = run.blendSpan;

    double p = run.position;
    float level = run.level;
    float fadeIn = run.fadeIn;

    int s = 0;
    const FourFrames<Sample, stereoSource, stereoOutput, fadingIn, seam> four { left,
                                                                                right,
                                                                                r,
                                                                                gain,
                                                                                levelStep,
                                                                                frameVectors::broadcast (velocityLeft),
                                                                                frameVectors::broadcast (velocityRight),
                                                                                seamPartner,
                                                                                blendFrames,
                                                                                span };
    // A count of 10 takes two groups of four here and leaves two frames to the loop below. A mono
    // output passes null rather than offsetting a pointer that may itself be null.
    for (; s + 4 <= count; s += 4)
        four.render (outLeft + s, stereoOutput ? outRight + s : nullptr, p, level, fadeIn);

    for (; s < count; ++s)
    {
        float l, rr;
        readFrame<Sample, stereoSource> (left, right, p, l, rr);

        if constexpr (seam != SeamBlend::none)
        {
            const double d = seamPartner.distance (seam, p);
            const double x = seamPartner.partner (d);
            const auto w = SeamPartner::weight (seam, p, d, seamPartner.edge, blendFrames, span);

            float pl, pr;
            readFrame<Sample, stereoSource> (left, right, x, pl, pr);
            l = pl * w + l * (1.0f - w);
            rr = stereoSource ? pr * w + rr * (1.0f - w) : l;
        }

        if constexpr (fadingIn)
            fadeIn = fadeIn < 0.999f ? 1.0f - (1.0f - fadeIn) * 0.99f : 1.0f;

        level += levelStep;
        const float k = gain * (fadingIn ? level * fadeIn : level);
        l *= k * velocityLeft;
        rr *= k * velocityRight;

        if constexpr (stereoOutput)
        {
            outLeft[s] += l;
            outRight[s] += rr;
        }
        else
        {
            outLeft[s] += (l + rr) * 0.5f;
        }

        p += r;
    }

    // Only these three move during a run. The position left behind is that of the next frame, not
    // yet rendered, while level and fade-in are the last values used.
    run.position = p;
    run.level = level;
    run.fadeIn = fadeIn;
}

// Each pick function fixes one or two runtime choices as template arguments and passes the rest
// on. A new seam kind needs its own case here, as the default would render it without a blend.
template <typename Sample, bool stereoSource, bool stereoOutput, bool fadingIn>
SampleRunRenderer pickSeam (SeamBlend seam) noexcept
{
    switch (seam)
    {
        case SeamBlend::ahead: return render<Sample, stereoSource, stereoOutput, fadingIn, SeamBlend::ahead>;
        case SeamBlend::behind: return render<Sample, stereoSource, stereoOutput, fadingIn, SeamBlend::behind>;
        case SeamBlend::none:
        default: return render<Sample, stereoSource, stereoOutput, fadingIn, SeamBlend::none>;
    }
}

template <typename Sample, bool stereoSource, bool stereoOutput>
SampleRunRenderer pickFade (bool fadingIn, SeamBlend seam) noexcept
{
    return fadingIn ? pickSeam<Sample, stereoSource, stereoOutput, true> (seam)
                    : pickSeam<Sample, stereoSource, stereoOutput, false> (seam);
}

template <typename Sample>
SampleRunRenderer pickLayout (bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam) noexcept
{
    return stereoSource ? (stereoOutput ? pickFade<Sample, true, true> (fadingIn, seam)
                                        : pickFade<Sample, true, false> (fadingIn, seam))
                        : (stereoOutput ? pickFade<Sample, false, true> (fadingIn, seam)
                                        : pickFade<Sample, false, false> (fadingIn, seam));
}
} // namespace

// The caller has to choose the width its frames really have: render casts the run's untyped
// pointers to that type with no check.
SampleRunRenderer sampleRunRenderer (SampleWidth width, bool stereoSource, bool stereoOutput, bool fadingIn,
                                     SeamBlend seam) noexcept
{
    return width == SampleWidth::int16 ? pickLayout<std::int16_t> (stereoSource, stereoOutput, fadingIn, seam)
                                       : pickLayout<float> (stereoSource, stereoOutput, fadingIn, seam);
}
