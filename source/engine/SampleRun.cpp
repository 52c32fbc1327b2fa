#include "SampleRun.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace
{
/** A run reads 16-bit frames in their own units and leaves their scale to the gain: scaling by a
    power of two commutes with every rounding on the way (sums, blends and products alike), so
    the output is the same float, one multiply a read cheaper. */
template <typename Sample>
constexpr float unitScale = 1.0f;
template <>
constexpr float unitScale<std::int16_t> = int16Scale;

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
    r = stereoSource ? readInUnits (right, x) : l;
}

/** A 16-bit stereo frame converts its four values (two per channel) in one vector step; the
    arithmetic is interpolateAt's, lane by lane, so the result is the same float. */
template <>
inline void readFrame<std::int16_t, true> (const std::int16_t* left, const std::int16_t* right, double x, float& l,
                                           float& r) noexcept
{
    const auto i = (std::int64_t) x;
    const auto f = (float) (x - (double) i);

    std::int32_t leftPair, rightPair;
    std::memcpy (&leftPair, left + i, sizeof leftPair);
    std::memcpy (&rightPair, right + i, sizeof rightPair);
    const auto pairs = _mm_unpacklo_epi32 (_mm_cvtsi32_si128 (leftPair), _mm_cvtsi32_si128 (rightPair));
    const auto values = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (pairs, pairs), 16)); // aL bL aR bR

    const auto a = _mm_shuffle_ps (values, values, _MM_SHUFFLE (2, 0, 2, 0));
    const auto b = _mm_shuffle_ps (values, values, _MM_SHUFFLE (3, 1, 3, 1));
    const auto read = _mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (f), _mm_sub_ps (b, a)));
    l = _mm_cvtss_f32 (read);
    r = _mm_cvtss_f32 (_mm_shuffle_ps (read, read, _MM_SHUFFLE (1, 1, 1, 1)));
}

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
    const float gain = run.gain * unitScale<Sample>, velocityLeft = run.velocityLeft, velocityRight = run.velocityRight;
    const float levelStep = run.levelStep;
    const SeamPartner seamPartner = run.seamPartner;
    const double blendFrames = run.blendFrames, span = run.blendSpan;

    double p = run.position;
    float level = run.level;
    float fadeIn = run.fadeIn;

    for (int s = 0; s < count; ++s)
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

SampleRunRenderer sampleRunRenderer (SampleWidth width, bool stereoSource, bool stereoOutput, bool fadingIn,
                                     SeamBlend seam) noexcept
{
    return width == SampleWidth::int16 ? pickLayout<std::int16_t> (stereoSource, stereoOutput, fadingIn, seam)
                                       : pickLayout<float> (stereoSource, stereoOutput, fadingIn, seam);
}
