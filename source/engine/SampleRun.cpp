#include "SampleRun.h"

#include <algorithm>
#include <cstdint>

namespace
{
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
    const float gain = run.gain, velocityLeft = run.velocityLeft, velocityRight = run.velocityRight;
    const float levelStep = run.levelStep;
    const SeamPartner seamPartner = run.seamPartner;
    const double blendFrames = run.blendFrames, span = run.blendSpan;

    double p = run.position;
    float level = run.level;
    float fadeIn = run.fadeIn;

    for (int s = 0; s < count; ++s)
    {
        auto l = interpolateAt (left, p);
        auto rr = stereoSource ? interpolateAt (right, p) : l;

        if constexpr (seam != SeamBlend::none)
        {
            const double d = seamPartner.distance (seam, p);
            const double x = seamPartner.partner (d);
            const auto w = SeamPartner::weight (seam, p, d, seamPartner.edge, blendFrames, span);

            l = interpolateAt (left, x) * w + l * (1.0f - w);
            rr = stereoSource ? interpolateAt (right, x) * w + rr * (1.0f - w) : l;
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

SampleRunRenderer sampleRunRenderer (SampleWidth width, bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam) noexcept
{
    return width == SampleWidth::int16 ? pickLayout<std::int16_t> (stereoSource, stereoOutput, fadingIn, seam)
                                       : pickLayout<float> (stereoSource, stereoOutput, fadingIn, seam);
}
