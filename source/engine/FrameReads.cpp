/*
 * Reads sample frames at fractional positions, interpolating between neighbours and, near a loop's
 * seam, blending in a second read from the partner position. frameReader turns sample width,
 * channel count and seam kind into one fully specialised function, so the loops carry no such
 * tests. The caller keeps that pointer and passes it a FrameSource with the positions. Groups of
 * four go through vector steps and what is left over through single reads; where the build and
 * processor allow it, AVX2 versions take the groups.
 */
#include "FrameReads.h"

#include "FrameVectors.h"

#include <cstdint>
#include <juce_core/juce_core.h>
#include <type_traits>

namespace
{
// The two overloads let the templates below pick the right interpolation from the pointer's type
// alone.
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
    // Both channels are read at the same positions, so the indices and fractions found here serve
    // left and right.
    fv::Indices at;
    const auto fraction = fv::fractions (x[0], x[1], x[2], x[3], at);
    fv::Floats value, step;
    fv::pairs (left, at, value, step);
    l = fv::interpolate (value, fraction, step);
    // For a single channel r is left unset, and the callers don't store it.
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
    // The source's pointers carry no sample type, so the reader must have been picked for the
    // width the frames really have; nothing here can check it. The right pointer is read only when
    // pair is true.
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
            // Partner position and weight are worked out one by one in doubles; only the reads and
            // the mix run four at a time.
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
            // share belongs to the partner and rest to the direct read: with a weight of 0.25, a
            // partner of 0.4 and a direct value of 0.8 mix to 0.1 + 0.6 = 0.7.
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

    // Takes the last one to three positions, or all of them when count is below four. s carries on
    // from the loop above, so no position is read twice or left out.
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

        // Stored only after both channels are blended; outRight is not touched for a single
        // channel, so it may be null then.
        outLeft[s] = l;
        if constexpr (pair)
            outRight[s] = r;
    }
}

#if QUELLIN_FRAME_VECTORS_AVX2
/** One or both channels' reads at four positions, the AVX2 way. */
template <typename Sample, bool pair>
QUELLIN_AVX2_STEP void readFourAvx2 (const Sample* left, const Sample* right, const double* x, __m128& l,
                                     __m128& r) noexcept
{
    namespace fv = frameVectors::avx2;
    __m128i at;
    const auto fraction = fv::fractions (x, at);
    if constexpr (pair && std::is_same_v<Sample, std::int16_t>)
    {
        // Both channels in one register: half the widening and interpolating steps.
        __m256 value, step;
        // The left channel fills the lower half and the right the upper, so the fraction is
        // doubled to serve both, and the halves are split again afterwards.
        fv::pairsOfTwo (left, right, at, value, step);
        const auto both = _mm256_add_ps (value, _mm256_mul_ps (_mm256_set_m128 (fraction, fraction), step));
        l = _mm256_castps256_ps128 (both);
        r = _mm256_extractf128_ps (both, 1);
        return;
    }
    // The way for floats and for a single channel: one register per channel, with the same indices
    // and fractions.
    __m128 value, step;
    fv::pairs (left, at, value, step);
    l = _mm_add_ps (value, _mm_mul_ps (fraction, step));
    if constexpr (pair)
    {
        fv::pairs (right, at, value, step);
        r = _mm_add_ps (value, _mm_mul_ps (fraction, step));
    }
}

/** readFrames with AVX2 steps: every expression as there, so the same floats. */
template <typename Sample, bool pair, SeamBlend seam>
__attribute__ ((target ("avx2"))) void readFramesAvx2 (const FrameSource& source, const double* x, int count,
                                                       float* outLeft, float* outRight) noexcept
{
    const auto* const left = static_cast<const Sample*> (source.left);
    const auto* const right = static_cast<const Sample*> (source.right);
    const SeamPartner seamPartner = source.seamPartner;
    const double blendFrames = source.blendFrames, span = source.blendSpan;

    // With a count of 10, two groups of four run here and readFrames gets the last two, with
    // positions and outputs moved on by 8. For a single channel it gets a null right output, since
    // there may be none to move on.
    int s = 0;
    for (; s + 4 <= count; s += 4)
    {
        __m128 l, r;
        readFourAvx2<Sample, pair> (left, right, x + s, l, r);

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
            // Same mix as in readFrames; the order of multiplying and adding has to stay equal in
            // both, or the two sets would round differently.
            __m128 pl, pr;
            readFourAvx2<Sample, pair> (left, right, partner, pl, pr);
            const auto share = _mm_loadu_ps (w);
            const auto rest = _mm_sub_ps (_mm_set1_ps (1.0f), share);
            l = _mm_add_ps (_mm_mul_ps (pl, share), _mm_mul_ps (l, rest));
            if constexpr (pair)
                r = _mm_add_ps (_mm_mul_ps (pr, share), _mm_mul_ps (r, rest));
        }

        _mm_storeu_ps (outLeft + s, l);
        if constexpr (pair)
            _mm_storeu_ps (outRight + s, r);
    }

    // The last few as the plain reads do.
    if (s < count)
        readFrames<Sample, pair, seam> (source, x + s, count - s, outLeft + s, pair ? outRight + s : nullptr);
}
#endif

// Last step of the choice. The AVX2 function may be handed out only after available() agrees,
// because its instructions would stop a processor that lacks them.
template <typename Sample, bool pair, SeamBlend seam>
FrameReader pickSet (bool allowAvx2) noexcept
{
#if QUELLIN_FRAME_VECTORS_AVX2
    if (allowAvx2 && frameVectors::avx2::available())
        return readFramesAvx2<Sample, pair, seam>;
#endif
    // In a build without the AVX2 steps nothing else reads the parameter.
    juce::ignoreUnused (allowAvx2);
    return readFrames<Sample, pair, seam>;
}

template <typename Sample, bool pair>
FrameReader pickSeam (SeamBlend seam, bool allowAvx2) noexcept
{
    // Turns the run-time value into a template argument, one instance per case. An unexpected
    // value falls to the plain read without a blend.
    switch (seam)
    {
        case SeamBlend::ahead: return pickSet<Sample, pair, SeamBlend::ahead> (allowAvx2);
        case SeamBlend::behind: return pickSet<Sample, pair, SeamBlend::behind> (allowAvx2);
        case SeamBlend::none:
        default: return pickSet<Sample, pair, SeamBlend::none> (allowAvx2);
    }
}

template <typename Sample>
FrameReader pickPair (bool pair, SeamBlend seam, bool allowAvx2) noexcept
{
    return pair ? pickSeam<Sample, true> (seam, allowAvx2) : pickSeam<Sample, false> (seam, allowAvx2);
}

#if QUELLIN_FRAME_VECTORS_AVX2
// Asked once while the program loads, so available() just reads a flag. A call from another static
// initialiser that runs earlier would see false and get the plain reads, which give the same
// floats.
const bool hasAvx2 = []
{
    __builtin_cpu_init(); // before main: the feature table may not be filled yet
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif
} // namespace

#if QUELLIN_FRAME_VECTORS_AVX2
bool frameVectors::avx2::available() noexcept
{
    return hasAvx2;
}
#endif

// The choice runs through width, pair, seam and instruction set in turn. It costs a few branches,
// so it is meant to be made once for a run of reads rather than for each position. Passing false
// for allowAvx2 forces the plain set even where AVX2 is available.
FrameReader frameReader (SampleWidth width, bool pair, SeamBlend seam, bool allowAvx2) noexcept
{
    return width == SampleWidth::int16 ? pickPair<std::int16_t> (pair, seam, allowAvx2)
                                       : pickPair<float> (pair, seam, allowAvx2);
}

// Names the set that frameReader picks when AVX2 is allowed; a reader asked for without it may be
// of the other kind.
const char* frameReaderKind() noexcept
{
#if QUELLIN_FRAME_VECTORS_AVX2
    if (frameVectors::avx2::available())
        return "AVX2";
#endif
    return frameVectors::kind();
}
