#include <curl/curl.h>
#include <gtest/gtest.h>

#include <clocale>

// Fontconfig keeps its configuration and font caches for the life of the process (Pango's
// font map holds them), and Pango loads them on a thread of its own with synchronisation the
// thread sanitizer cannot see (the libraries are not instrumented); neither is a fault of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "called_from_lib:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // The installer initialises libcurl once at start-up; every test program does the same.
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
    return 1;
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  curl_global_cleanup();
  return result;
}
