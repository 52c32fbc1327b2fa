// A sample set as it may be downloaded, checked: the mapping is the input up to its first "fLaC",
// the monolith the rest (none when there is no "fLaC").
#include "FuzzSupport.h"
#include "kit/import/SetCheck.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::scratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* end = data + size;
    const auto* split = data;
    while (split + 4 <= end && std::memcmp (split, "fLaC", 4) != 0)
        ++split;
    if (split + 4 > end)
        split = end;

    const auto mapping = fuzzing::inputFile (data, (size_t) (split - data), "set.kmap");
    const auto monolith = mapping.withFileExtension ("flac");
    if (split < end)
        fuzzing::inputFile (split, (size_t) (end - split), "set.flac");
    else
        monolith.deleteFile();

    // Every problem is a line of text; the set is never changed by being checked.
    const auto before = mapping.getSize();
    for (const auto& problem : kit::import::checkSet (mapping))
        if (problem.isEmpty())
            __builtin_trap();
    if (mapping.getSize() != before)
        __builtin_trap();
    return 0;
}
