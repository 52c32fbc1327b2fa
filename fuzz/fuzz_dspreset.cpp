// Decent Sampler preset text as it may be downloaded: read into samples, never a crash, a hang or
// a sample the instrument could not hold.
#include "kit/import/DecentPreset.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kit::import::decent::Preset preset;
    juce::String error;
    if (! kit::import::decent::parsePreset (reinterpret_cast<const char*> (data), size, preset, error))
    {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (const auto& s : preset.samples)
    {
        const auto& r = s.region;
        const bool sound = s.path.isNotEmpty() && r.loKey >= 0 && r.loKey <= r.hiKey && r.hiKey <= 127 && r.rootKey >= 0
                           && r.rootKey <= 127 && r.loVel >= 1 && r.loVel <= r.hiVel && r.hiVel <= 127
                           && r.seqLength >= 1 && r.seqPosition >= 1 && r.seqPosition <= r.seqLength && r.start >= 0
                           && r.loopStart >= 0 && r.loopCrossfade >= 0 && std::isfinite (r.gainDb)
                           && std::isfinite (r.tuneCents) && std::isfinite (s.pan) && std::abs (s.pan) <= 1.0
                           && std::isfinite (r.releaseSeconds) && (r.velocityDb.empty() || r.velocityDb.size() == 128);
        if (! sound)
            __builtin_trap();
    }
    return 0;
}
