// A SoundFont as it may be downloaded, imported into a set: damaged or lying files fail with a
// reason and leave the output folder empty.
#include "FuzzSupport.h"

// libgig is built without frame pointers: only the slow unwinder sees its frames, which the leak
// suppression for its SoundFont constructor (scripts/sanitizers/lsan.supp) needs.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::scratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzing::importEndsCleanly (data, size, "input.sf2");
    return 0;
}
