// The sanitizers' default options for the test programs of a sanitizer build: stop at the first
// report, and apply the suppressions kept beside this file (each with its reason).

// The runtimes look these up by name; declared first as every function of external linkage is.
extern "C" const char* __asan_default_options();
extern "C" const char* __ubsan_default_options();
extern "C" const char* __lsan_default_options();
extern "C" const char* __tsan_default_options();

extern "C" const char* __asan_default_options()
{
    return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" VYX_SUPPRESSIONS_DIR "/ubsan.supp";
}

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" VYX_SUPPRESSIONS_DIR "/lsan.supp";
}

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:suppressions=" VYX_SUPPRESSIONS_DIR "/tsan.supp";
}
