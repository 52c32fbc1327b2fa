#include "FrameReads.h"

#include "FrameVectors.h"

#include <cstdint>

namespace
{
inline float readInUnits (const float* data, double x) noexcept
{
    return interpolateAt (data, x);
}
inline float readInUnits (const std::int16_t* data, double x) noexcept
{
    return interpolateUnitsAt (data, x);
}

/** One or both channels' reads at four positions, in the frames' units: the indices and
    fractions once, the frames of each channel as pairs. */
template <typename Sample, bool pair>
inline void readFour (const Sample* left, const Sample* right, const double* x, frameVectors::Floats& l,
                      frameVectors::Floats& r) noexcept
{
    namespace fv = frameVectors;
    fv::Indices at;
    const auto fraction = fv::fractions (x[0], x[1], x[2], x[3], at);
    fv::Floats value, step;
    fv::pairs (left, at, value, step);
    l = fv::interpolate (value, fraction, step);
    if constexpr (pair)
    {
        fv::pairs (right, at, value, step);
        r = fv::interpolate (value, fraction, step);
    }
}

// Every expression is the player's own per-read one (SamplerSoundPlayer::readUnits), in the same
// order, so four lanes give the floats four single reads would.
template <typename Sample, bool pair, SeamBlend seam>
void readFrames (const FrameSource& source, const double* x, int count, float* outLeft, float* outRight) noexcept
{
    namespace fv = frameVectors;
    const auto* const left = static_cast<const Sample*> (source.left);
    const auto* const right = static_cast<const Sample*> (source.right);
    const SeamPartner seamPartner = source.seamPartner;
    const double blendFrames = source.blendFrames, span = source.blendSpan;

    int s = 0;
    for (; s + 4 <= count; s += 4)
    {
        fv::Floats l, r;
        readFour<Sample, pair> (left, right, x + s, l, r);

        if constexpr (seam != SeamBlend::none)
        {
            double partner[4];
            float w[4];
            for (int i = 0; i < 4; ++i)
            {
                const double d = seamPartner.distance (seam, x[s + i]);
                partner[i] = seamPartner.partner (d);
                w[i] = SeamPartner::weight (seam, x[s + i], d, seamPartner.edge, blendFrames, span);
            }
            fv::Floats pl, pr;
            readFour<Sample, pair> (left, right, partner, pl, pr);
            const auto share = fv::lanes (w[0], w[1], w[2], w[3]);
            const auto rest = fv::sub (fv::broadcast (1.0f), share);
            l = fv::add (fv::mul (pl, share), fv::mul (l, rest));
            if constexpr (pair)
                r = fv::add (fv::mul (pr, share), fv::mul (r, rest));
        }

        fv::store (outLeft + s, l);
        if constexpr (pair)
            fv::store (outRight + s, r);
    }

    for (; s < count; ++s)
    {
        const double p = x[s];
        float l = readInUnits (left, p);
        float r = pair ? readInUnits (right, p) : 0.0f;

        if constexpr (seam != SeamBlend::none)
        {
            const double d = seamPartner.distance (seam, p);
            const double at = seamPartner.partner (d);
            const auto w = SeamPartner::weight (seam, p, d, seamPartner.edge, blendFrames, span);
            l = readInUnits (left, at) * w + l * (1.0f - w);
            if constexpr (pair)
                r = readInUnits (right, at) * w + r * (1.0f - w);
        }

        outLeft[s] = l;
        if constexpr (pair)
            outRight[s] = r;
    }
}

template <typename Sample, bool pair>
FrameReader pickSeam (SeamBlend seam) noexcept
{
    switch (seam)
    {
        case SeamBlend::ahead: return readFrames<Sample, pair, SeamBlend::ahead>;
        case SeamBlend::behind: return readFrames<Sample, pair, SeamBlend::behind>;
        case SeamBlend::none:
        default: return readFrames<Sample, pair, SeamBlend::none>;
    }
}

template <typename Sample>
FrameReader pickPair (bool pair, SeamBlend seam) noexcept
{
    return pair ? pickSeam<Sample, true> (seam) : pickSeam<Sample, false> (seam);
}
} // namespace

FrameReader frameReader (SampleWidth width, bool pair, SeamBlend seam) noexcept
{
    return width == SampleWidth::int16 ? pickPair<std::int16_t> (pair, seam) : pickPair<float> (pair, seam);
}
