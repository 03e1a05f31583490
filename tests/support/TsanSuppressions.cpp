// ThreadSanitizer's suppressions for the test programs (-DKL_TSAN=ON): it
// asks for them by this name; other builds never call it. Qt's libraries are
// not built with ThreadSanitizer, so what they order through their own locks
// in libQt6Core looks unsynchronised to it:
// - Qt's event queue: an event that the generation worker posts and the
//   main thread reads.
// - Qt's painting, which hands stripes of an image to threads of its own
//   pool: the pixels they copy and the tasks that libQt6Gui allocates and its
//   pool threads free. Qt's libraries carry no names of these inner
//   functions, so the rule takes the copies and allocations that libQt6Gui
//   itself calls; what the program's own code does is still watched.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n";
}
