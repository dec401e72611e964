// Which certificate authorities the installer's HTTPS connections trust.
//
// The system store stays the default. As with the curl command-line tool, CURL_CA_BUNDLE
// names a bundle file that replaces it; when that is unset, SSL_CERT_FILE names the bundle
// and SSL_CERT_DIR a folder of hashed certificates. An empty variable counts as unset.
// Verification of the peer and of the host name is never switched off.
#pragma once

#include <curl/curl.h>

namespace platform {

// Applies the variables to `handle`; call it on every easy handle the installer makes,
// after curl_easy_reset too. Returns the OR of the option codes (CURLE_OK when nothing is
// set). The environment is read on every call: the installer itself never changes it.
int ApplyTlsTrust(CURL* handle);

}  // namespace platform
