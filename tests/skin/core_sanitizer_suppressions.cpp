// Fontconfig keeps its caches for the life of the process and frees them unreachably at
// exit, and Pango loads them on a thread of its own with synchronisation the thread
// sanitizer cannot see (the libraries are not instrumented); neither is a fault of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "called_from_lib:libfontconfig.so\n";
}
