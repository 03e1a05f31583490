// ThreadSanitizer's suppressions for the test programs (-DKL_TSAN=ON): it
// asks for them by this name; other builds never call it. Qt's event queue
// locks inside libQt6Core, which is not built with ThreadSanitizer, so an
// event that the generation worker posts and the main thread reads looks
// unsynchronised to it.
extern "C" const char* __tsan_default_suppressions() { return "race:libQt6Core.so\n"; }
