#include <curl/curl.h>
#include <gtest/gtest.h>

#include <clocale>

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
