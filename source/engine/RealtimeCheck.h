#pragma once

// In the real-time check build (scripts/rtsan-test) the sanitizer reports every call inside
// processBlock that may allocate or block. This exempts the rest of a scope, only for calls that
// cannot wait although the sanitizer lists them: a try-lock, and releasing a lock the audio thread
// holds (at most it wakes a waiting thread).
#if QUELLIN_REALTIME_CHECK
 #include <sanitizer/rtsan_interface.h>
 #define QUELLIN_CANNOT_WAIT const __rtsan::ScopedDisabler cannotWait
#else
 #define QUELLIN_CANNOT_WAIT static_cast<void> (0)
#endif
