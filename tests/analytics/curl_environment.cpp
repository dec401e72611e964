// The installer initialises libcurl once at start-up; the analytics tests do the same.
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

class CurlEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK); }
  void TearDown() override { curl_global_cleanup(); }
};

const auto* const g_curl = testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace
