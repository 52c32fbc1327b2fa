#pragma once

/** Where a run of a looping voice blends in the recording across the seam: nowhere, ahead of
    the loop's end (moving forward) or past the loop's start (moving backward). */
enum class SeamBlend
{
    none,
    ahead,
    behind
};

/** One stretch of a sampler voice over which only the read position, the envelope's straight
    segment, the note's fade-in and a seam blend change: everything else is fixed for the run,
    so the loop has no branch that cannot change inside it. The caller guarantees every read
    (and every seam partner's read) has both its frames in the data. */
struct SampleRun
{
    const float* left = nullptr;
    const float* right = nullptr; // unused for a mono source
    float* outLeft = nullptr;
    float* outRight = nullptr;    // unused for mono output

    double position = 0.0, ratio = 0.0; // source frames, and frames per output sample
    float gain = 0.0f;                  // the voice's gain, not smoothing during the run
    float velocityLeft = 1.0f, velocityRight = 1.0f;
    float level = 0.0f, levelStep = 0.0f; // envelope: the last value, and its change per sample
    float fadeIn = 1.0f;

    // Seam blend, as the per-sample path weighs it: the distance d from the seam's edge picks the
    // partner read at partnerBase + partnerSign * d, weighted up over blendFrames.
    double seamEdge = 0.0, partnerBase = 0.0, partnerSign = 1.0, blendFrames = 0.0, blendSpan = 1.0;
};

/** Renders `count` samples of the run, adding into its outputs from their first sample, and
    leaves position, level and fade-in where the per-sample path would have left them. */
void renderSampleRun (SampleRun& run, int count, bool stereoSource, bool stereoOutput, bool fadingIn, SeamBlend seam) noexcept;
