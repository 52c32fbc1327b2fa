# Sanitizer run-time settings shared by scripts/asan-test and scripts/fuzz-ci (sourced).
sanitizers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# verify_asan_link_order: the shared runtime (needed by the hosted VST3) is loaded, but not listed
# first in executables that libFuzzer links.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1"
# The framework loads libcurl lazily and unloads it at exit, before the leak check, whose reports
# then cannot name the library's frames; kept loaded, its exit-time leaks match lsan.supp.
export LD_PRELOAD="libcurl.so.4${LD_PRELOAD:+:$LD_PRELOAD}"
