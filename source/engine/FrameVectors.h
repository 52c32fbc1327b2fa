#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

/** Four lanes of floats and the few steps a sample player makes on them: read positions become
    indices and fractions, recorded frames become each read's pair (its value and its step to the
    next frame), and the lanes add, multiply, load and store. Chosen when compiling: SSE2 on x86-64,
    NEON on arm64, plain C++ elsewhere or when QUELLIN_SCALAR_ONLY is defined. Every lane computes
    exactly what the scalar expressions in FrameReads.h compute, so four lanes and a single
    read give the same float. */
#if ! defined(QUELLIN_SCALAR_ONLY) && (defined(__SSE2__) || defined(_M_X64))
#define QUELLIN_FRAME_VECTORS_SSE2 1
#include <emmintrin.h>
#elif ! defined(QUELLIN_SCALAR_ONLY) && defined(__ARM_NEON) && defined(__aarch64__)
#define QUELLIN_FRAME_VECTORS_NEON 1
#include <arm_neon.h>
#else
#define QUELLIN_FRAME_VECTORS_SCALAR 1
#endif

namespace frameVectors
{
/** Which of the three the build took, for the benchmarks' and tests' reports. */
constexpr const char* kind() noexcept
{
#if QUELLIN_FRAME_VECTORS_SSE2
    return "SSE2";
#elif QUELLIN_FRAME_VECTORS_NEON
    return "NEON";
#else
    return "scalar";
#endif
}

/** Four reads' truncated positions, as addresses take them (no sign extension on the way). */
struct Indices
{
    std::int64_t at[4];
};

#if QUELLIN_FRAME_VECTORS_SSE2
using Floats = __m128;

inline Floats broadcast (float v) noexcept
{
    return _mm_set1_ps (v);
}
inline Floats lanes (float a, float b, float c, float d) noexcept
{
    return _mm_setr_ps (a, b, c, d);
}
inline Floats load (const float* p) noexcept
{
    return _mm_loadu_ps (p);
}
inline void store (float* p, Floats v) noexcept
{
    _mm_storeu_ps (p, v);
}
inline Floats add (Floats a, Floats b) noexcept
{
    return _mm_add_ps (a, b);
}
inline Floats sub (Floats a, Floats b) noexcept
{
    return _mm_sub_ps (a, b);
}
inline Floats mul (Floats a, Floats b) noexcept
{
    return _mm_mul_ps (a, b);
}

/** The fractions of four positions (x - (double) i, rounded to float) and their indices. */
inline Floats fractions (double p0, double p1, double p2, double p3, Indices& indices) noexcept
{
    // The indices truncate one by one straight into the registers that address the frames (moving
    // them out of a vector costs more); the fractions take the truncation again, two at a time.
    indices = { { (std::int64_t) p0, (std::int64_t) p1, (std::int64_t) p2, (std::int64_t) p3 } };
    const auto x01 = _mm_setr_pd (p0, p1), x23 = _mm_setr_pd (p2, p3);
    const auto i01 = _mm_cvttpd_epi32 (x01), i23 = _mm_cvttpd_epi32 (x23);
    const auto f01 = _mm_cvtpd_ps (_mm_sub_pd (x01, _mm_cvtepi32_pd (i01)));
    const auto f23 = _mm_cvtpd_ps (_mm_sub_pd (x23, _mm_cvtepi32_pd (i23)));
    return _mm_movelh_ps (f01, f23);
}

/** Each read's frame and its step to the next: 16-bit frames in their own units, widened as one
    vector of four pairs; the step is an exact integer difference, as (float) (b - a) is. */
inline void pairs (const std::int16_t* data, const Indices& i, Floats& value, Floats& step) noexcept
{
    const auto pairAt = [data] (std::int64_t at) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, data + at, sizeof bits);
        return _mm_cvtsi32_si128 (bits);
    };
    const auto frames = _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (pairAt (i.at[0]), pairAt (i.at[1])),
                                            _mm_unpacklo_epi32 (pairAt (i.at[2]), pairAt (i.at[3])));
    value = _mm_cvtepi32_ps (_mm_madd_epi16 (frames, _mm_set1_epi32 (1)));         // a * 1 + b * 0
    step = _mm_cvtepi32_ps (_mm_madd_epi16 (frames, _mm_set1_epi32 (0x0001ffff))); // a * -1 + b * 1
}

inline void pairs (const float* data, const Indices& i, Floats& value, Floats& step) noexcept
{
    const auto pairAt = [data] (std::int64_t at, __m128d into, bool high) noexcept
    {
        double bits;
        std::memcpy (&bits, data + at, sizeof bits);
        return high ? _mm_loadh_pd (into, &bits) : _mm_load_sd (&bits);
    };
    const auto x01 = _mm_castpd_ps (pairAt (i.at[1], pairAt (i.at[0], _mm_setzero_pd(), false), true));
    const auto x23 = _mm_castpd_ps (pairAt (i.at[3], pairAt (i.at[2], _mm_setzero_pd(), false), true));
    value = _mm_shuffle_ps (x01, x23, _MM_SHUFFLE (2, 0, 2, 0));
    step = _mm_sub_ps (_mm_shuffle_ps (x01, x23, _MM_SHUFFLE (3, 1, 3, 1)), value);
}

#elif QUELLIN_FRAME_VECTORS_NEON
using Floats = float32x4_t;

inline Floats broadcast (float v) noexcept
{
    return vdupq_n_f32 (v);
}
inline Floats lanes (float a, float b, float c, float d) noexcept
{
    const float v[4] = { a, b, c, d };
    return vld1q_f32 (v);
}
inline Floats load (const float* p) noexcept
{
    return vld1q_f32 (p);
}
inline void store (float* p, Floats v) noexcept
{
    vst1q_f32 (p, v);
}
inline Floats add (Floats a, Floats b) noexcept
{
    return vaddq_f32 (a, b);
}
inline Floats sub (Floats a, Floats b) noexcept
{
    return vsubq_f32 (a, b);
}
inline Floats mul (Floats a, Floats b) noexcept
{
    return vmulq_f32 (a, b);
} // never fused: lanes round as scalars do

inline Floats fractions (double p0, double p1, double p2, double p3, Indices& indices) noexcept
{
    const double x[4] = { p0, p1, p2, p3 };
    const auto x01 = vld1q_f64 (x), x23 = vld1q_f64 (x + 2);
    const auto i01 = vcvtq_s64_f64 (x01), i23 = vcvtq_s64_f64 (x23);
    indices = { { vgetq_lane_s64 (i01, 0), vgetq_lane_s64 (i01, 1), vgetq_lane_s64 (i23, 0),
                  vgetq_lane_s64 (i23, 1) } };
    return vcombine_f32 (vcvt_f32_f64 (vsubq_f64 (x01, vcvtq_f64_s64 (i01))),
                         vcvt_f32_f64 (vsubq_f64 (x23, vcvtq_f64_s64 (i23))));
}

inline void pairs (const std::int16_t* data, const Indices& i, Floats& value, Floats& step) noexcept
{
    const auto pairsAt = [data] (std::int64_t first, std::int64_t second) noexcept
    {
        std::int32_t bits[2];
        std::memcpy (bits, data + first, sizeof bits[0]);
        std::memcpy (bits + 1, data + second, sizeof bits[1]);
        return vreinterpret_s16_s32 (vld1_s32 (bits));
    };
    const auto split = vuzp_s16 (pairsAt (i.at[0], i.at[1]), pairsAt (i.at[2], i.at[3]));
    const auto a = vmovl_s16 (split.val[0]);
    value = vcvtq_f32_s32 (a);
    step = vcvtq_f32_s32 (vsubq_s32 (vmovl_s16 (split.val[1]), a));
}

inline void pairs (const float* data, const Indices& i, Floats& value, Floats& step) noexcept
{
    const auto split = vuzpq_f32 (vcombine_f32 (vld1_f32 (data + i.at[0]), vld1_f32 (data + i.at[1])),
                                  vcombine_f32 (vld1_f32 (data + i.at[2]), vld1_f32 (data + i.at[3])));
    value = split.val[0];
    step = vsubq_f32 (split.val[1], split.val[0]);
}

#else
struct Floats
{
    float v[4];
};

inline Floats broadcast (float v) noexcept
{
    return { { v, v, v, v } };
}
inline Floats lanes (float a, float b, float c, float d) noexcept
{
    return { { a, b, c, d } };
}
inline Floats load (const float* p) noexcept
{
    return { { p[0], p[1], p[2], p[3] } };
}
inline void store (float* p, Floats v) noexcept
{
    std::memcpy (p, v.v, sizeof v.v);
}

template <typename Op>
inline Floats laneByLane (Floats a, Floats b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
}
inline Floats add (Floats a, Floats b) noexcept
{
    return laneByLane (a, b, [] (float x, float y) { return x + y; });
}
inline Floats sub (Floats a, Floats b) noexcept
{
    return laneByLane (a, b, [] (float x, float y) { return x - y; });
}
inline Floats mul (Floats a, Floats b) noexcept
{
    return laneByLane (a, b, [] (float x, float y) { return x * y; });
}

inline Floats fractions (double p0, double p1, double p2, double p3, Indices& indices) noexcept
{
    const double x[4] = { p0, p1, p2, p3 };
    Floats f;
    for (int k = 0; k < 4; ++k)
    {
        indices.at[k] = (std::int64_t) x[k];
        f.v[k] = (float) (x[k] - (double) indices.at[k]);
    }
    return f;
}

template <typename Sample>
inline void pairs (const Sample* data, const Indices& i, Floats& value, Floats& step) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        const auto a = data[i.at[k]], b = data[i.at[k] + 1];
        value.v[k] = (float) a;
        step.v[k] = std::is_integral_v<Sample> ? (float) ((int) b - (int) a) : (float) b - (float) a;
    }
}
#endif

/** Four linear reads: value + fraction * step, as interpolateAt makes each. */
inline Floats interpolate (Floats value, Floats fraction, Floats step) noexcept
{
    return add (value, mul (fraction, step));
}
} // namespace frameVectors

#if QUELLIN_FRAME_VECTORS_SSE2 && defined(__GNUC__) && defined(__x86_64__)
/** The same steps in AVX2, chosen at run time where the processor has it: one conversion makes
    four positions' indices and fractions, one gather fetches a channel's four frame pairs. Built
    for AVX2 alone (no FMA), so every product and sum rounds as the SSE2 and scalar steps do. */
#define QUELLIN_FRAME_VECTORS_AVX2 1
#include <immintrin.h>

#define QUELLIN_AVX2_STEP __attribute__ ((target ("avx2"))) inline

// GCC takes the gathers' undefined start value for an uninitialised read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace frameVectors::avx2
{
/** Asked once, when the program starts. */
bool available() noexcept;

/** The fractions of the four positions at x (x - (double) i, rounded to float) and their indices. */
QUELLIN_AVX2_STEP Floats fractions (const double* x, __m128i& indices) noexcept
{
    const auto p = _mm256_loadu_pd (x);
    indices = _mm256_cvttpd_epi32 (p);
    return _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (indices)));
}

QUELLIN_AVX2_STEP void pairs (const std::int16_t* data, __m128i indices, Floats& value, Floats& step) noexcept
{
    const auto frames = _mm_i32gather_epi32 (reinterpret_cast<const int*> (data), indices, 2);
    value = _mm_cvtepi32_ps (_mm_madd_epi16 (frames, _mm_set1_epi32 (1)));         // a * 1 + b * 0
    step = _mm_cvtepi32_ps (_mm_madd_epi16 (frames, _mm_set1_epi32 (0x0001ffff))); // a * -1 + b * 1
}

/** Two channels' pairs at once, the left's in the low four lanes, the right's in the high. */
QUELLIN_AVX2_STEP void pairsOfTwo (const std::int16_t* left, const std::int16_t* right, __m128i indices, __m256& value,
                                   __m256& step) noexcept
{
    const auto frames = _mm256_inserti128_si256 (
        _mm256_castsi128_si256 (_mm_i32gather_epi32 (reinterpret_cast<const int*> (left), indices, 2)),
        _mm_i32gather_epi32 (reinterpret_cast<const int*> (right), indices, 2), 1);
    value = _mm256_cvtepi32_ps (_mm256_madd_epi16 (frames, _mm256_set1_epi32 (1)));
    step = _mm256_cvtepi32_ps (_mm256_madd_epi16 (frames, _mm256_set1_epi32 (0x0001ffff)));
}

QUELLIN_AVX2_STEP void pairs (const float* data, __m128i indices, Floats& value, Floats& step) noexcept
{
    const auto frames = _mm256_castpd_ps (_mm256_i32gather_pd (reinterpret_cast<const double*> (data), indices, 4));
    const auto split = _mm256_permutevar8x32_ps (frames, _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7));
    value = _mm256_castps256_ps128 (split);
    step = _mm_sub_ps (_mm256_extractf128_ps (split, 1), value);
}
} // namespace frameVectors::avx2
#pragma GCC diagnostic pop
#endif
