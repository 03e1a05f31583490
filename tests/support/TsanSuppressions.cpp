// ThreadSanitizer's suppressions for the test programs (-DKL_TSAN=ON): it
// asks for them by this name; other builds never call it.
//
// Qt's libraries are not built with ThreadSanitizer, and it cannot see their
// locks (Qt's mutexes wait on futexes of their own). So the allocations,
// frees and copies that Qt's own code makes of its own data across threads
// look unsynchronised: the events that another thread posts and the main
// thread's event loop frees, and the stripes of an image that Qt's painting
// hands to the threads of its pool. Qt ships no names for most of these inner
// functions, so each rule takes only the calls that code inside the library
// makes into ThreadSanitizer's interceptors (called_from_lib:). No rule names
// a Qt library as a module (race:): that matches every report one of whose
// stacks merely passes through Qt, and the main thread runs nearly all of the
// program's code under Qt's event loop. What the program's own code reads and
// writes, in a slot or timer called from Qt too, is still watched; the
// event that wakes the main thread for its queue is made as Qt's own
// (programs/AppMain.cpp).
//
// GLib, on which the event loops of Qt's threads run, is not built with
// ThreadSanitizer either: memory that GLib allocates in one of the threads
// that the job list's file browser starts is freed by GLib in another,
// ordered by GLib's own locks. Its calls into the interceptors are passed
// over in the same way, and only those.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libglib-2.0.so\n";
}
