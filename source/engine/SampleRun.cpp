#include "SampleRun.h"

#include <algorithm>
#include <cstdint>

namespace
{
inline float interpolate (const float* data, double x) noexcept
{
    // A 64-bit index truncates like the per-sample path's int for every in-range position, and
    // saves the sign extension before addressing.
    const auto i = (std::int64_t) x;
    const auto f = (float) (x - (double) i);
    return data[i] + f * (data[i + 1] - data[i]);
}

// Every expression below is the per-sample path's own, in the same order, so a run adds exactly
// the values that path would.
template <bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam>
void render (SampleRun& run, int count) noexcept
{
    const float* const left = run.left;
    const float* const right = run.right;
    float* const outLeft = run.outLeft;
    float* const outRight = run.outRight;
    const double r = run.ratio;
    const float gain = run.gain, velocityLeft = run.velocityLeft, velocityRight = run.velocityRight;
    const float levelStep = run.levelStep;
    const SeamPartner seamPartner = run.seamPartner;
    const double blendFrames = run.blendFrames, span = run.blendSpan;

    double p = run.position;
    float level = run.level;
    float fadeIn = run.fadeIn;

    for (int s = 0; s < count; ++s)
    {
        auto l = interpolate (left, p);
        auto rr = stereoSource ? interpolate (right, p) : l;

        if constexpr (seam != SeamBlend::none)
        {
            const double d = seamPartner.distance (seam, p);
            const double x = seamPartner.partner (d);
            const auto w = SeamPartner::weight (seam, p, d, seamPartner.edge, blendFrames, span);

            l = interpolate (left, x) * w + l * (1.0f - w);
            rr = stereoSource ? interpolate (right, x) * w + rr * (1.0f - w) : l;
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

    run.position = p;
    run.level = level;
    run.fadeIn = fadeIn;
}

template <bool stereoSource, bool stereoOutput, bool fadingIn>
SampleRunRenderer pickSeam (SeamBlend seam) noexcept
{
    switch (seam)
    {
        case SeamBlend::ahead: return render<stereoSource, stereoOutput, fadingIn, SeamBlend::ahead>;
        case SeamBlend::behind: return render<stereoSource, stereoOutput, fadingIn, SeamBlend::behind>;
        case SeamBlend::none:
        default: return render<stereoSource, stereoOutput, fadingIn, SeamBlend::none>;
    }
}

template <bool stereoSource, bool stereoOutput>
SampleRunRenderer pickFade (bool fadingIn, SeamBlend seam) noexcept
{
    return fadingIn ? pickSeam<stereoSource, stereoOutput, true> (seam)
                    : pickSeam<stereoSource, stereoOutput, false> (seam);
}
} // namespace

SampleRunRenderer sampleRunRenderer (bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam) noexcept
{
    return stereoSource
               ? (stereoOutput ? pickFade<true, true> (fadingIn, seam) : pickFade<true, false> (fadingIn, seam))
               : (stereoOutput ? pickFade<false, true> (fadingIn, seam) : pickFade<false, false> (fadingIn, seam));
}
