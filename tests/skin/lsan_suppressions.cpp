// Fontconfig's process-wide configuration, which pango loads on a thread of its own the
// first time a font is measured, is never freed: it is not a leak of the skin's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
