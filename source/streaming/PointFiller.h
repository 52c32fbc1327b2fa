#pragma once

#include "loading/DecodedMonolith.h"
#include "model/SamplerSoundPoint.h"
#include "StreamedMonolith.h"

#include <map>

/** Gives sampler points their frames during one load: a view of their slice of the decoded
    monolith or of the streamed one (points naming the same slice share one view, so they cost
    nothing extra), or the frames of a file of their own. Loader thread. */
class PointFiller
{
public:
    /** The monolith may be null (missing, unreadable or stopped), or exist with no decoded frames. */
    PointFiller (DecodedMonolith::Ptr decodedMonolith, bool monolithFileExists);

    /** Streamed: `levels` holds the measured level of slices whose points do not say theirs, by
        first frame and frame count. */
    PointFiller (StreamedMonolith::Ptr streamedMonolith, std::map<std::pair<int, int>, float> levels);

    /** Publishes the point's frames; a point with nothing to play stays unloaded. */
    void fill (SamplerSoundPoint& point);

    /** A level a set may say for a recording: what a recording in -1..1 can have, silence aside. */
    static bool isPlausibleLevel (float rms) noexcept { return rms > 0.0f && rms <= 1.0f; }

    /** The file a point that does not use the monolith reads, or empty when nothing exists there. */
    static juce::String resolveOwnFile (const SamplerSoundPoint& point);

private:
    void fillFromMonolith (SamplerSoundPoint& point);
    static void fillFromOwnFile (SamplerSoundPoint& point);

    struct Slice
    {
        SampleData::Ptr data;
        float rms = 0.0f;
    };

    DecodedMonolith::Ptr monolith;
    StreamedMonolith::Ptr streamed;
    std::map<std::pair<int, int>, float> measuredLevels;
    bool monolithExists;
    std::map<std::pair<int, int>, Slice> slices; // by first frame and frame count
};
