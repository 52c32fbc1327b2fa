// A monolith file as it may be found: corrupt, truncated, or with a header that lies.
#include "FuzzSupport.h"
#include "loading/DecodedMonolith.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::scratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto monolith = decodeMonolith (fuzzing::inputFile (data, size, "input.flac"), {});

    if (monolith != nullptr)
        for (int ch = 0; ch < monolith->frames.getNumChannels(); ++ch)
            for (int i = 0; i < monolith->frames.getNumSamples(); i += 61)
                if (! std::isfinite (monolith->frames.getSample (ch, i)))
                    __builtin_trap();

    return 0;
}
