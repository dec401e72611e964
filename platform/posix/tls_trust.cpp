#include "platform/tls_trust.h"

#include <cstdlib>

namespace platform {
namespace {

// The variable's value, or null when it is unset or empty.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

int ApplyTlsTrust(CURL* handle) {
  if (const char* bundle = Variable("CURL_CA_BUNDLE"))
    return curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
  int codes = CURLE_OK;
  if (const char* folder = Variable("SSL_CERT_DIR"))
    codes |= curl_easy_setopt(handle, CURLOPT_CAPATH, folder);
  if (const char* bundle = Variable("SSL_CERT_FILE"))
    codes |= curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
  return codes;
}

}  // namespace platform
