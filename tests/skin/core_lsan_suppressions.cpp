// Fontconfig keeps its caches for the life of the process and frees them unreachably at
// exit; those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
