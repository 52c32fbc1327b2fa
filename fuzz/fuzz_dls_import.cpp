// A DLS or GigaSampler file as it may be downloaded, imported into a set by both readers (the
// extension chooses one): damaged or lying files fail with a reason and leave the output folder empty.
#include "FuzzSupport.h"

// libgig is built without frame pointers: only the slow unwinder sees its frames, which the leak
// suppressions for its constructors (scripts/sanitizers/lsan.supp) need.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::scratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (const auto* name : { "input.dls", "input.gig" })
        fuzzing::importEndsCleanly (data, size, name);
    return 0;
}
