#include <curl/curl.h>
#include <gtest/gtest.h>

#include <clocale>

// Fontconfig keeps its configuration and font caches for the life of the process (Pango's
// font map holds them); the leak checker is not to count them as the program's leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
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
