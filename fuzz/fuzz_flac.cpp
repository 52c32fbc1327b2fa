// A monolith file as it may be found: corrupt, truncated, or with a header that lies.
#include "FuzzSupport.h"
#include "engine/PointSynthesizer.h"

namespace
{
PointSynthesizer* synth = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::scratchHome();
    static PointSynthesizer instance;
    synth = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    synth->loadMonolith (fuzzing::inputFile (data, size, "input.flac").getFullPathName());

    if (const auto* decoded = synth->monolithBuffer.get())
        for (int ch = 0; ch < decoded->getNumChannels(); ++ch)
            for (int i = 0; i < decoded->getNumSamples(); i += 61)
                if (! std::isfinite (decoded->getSample (ch, i)))
                    __builtin_trap();

    synth->monolithBuffer.reset();
    return 0;
}
