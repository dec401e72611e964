/*
 * Finds the certificate store libcurl should use to verify TLS peers and applies it to a handle.
 * ChooseTlsTrust prefers CURL_CA_BUNDLE, then SSL_CERT_FILE and SSL_CERT_DIR, then the first
 * usable place in a fixed list. The returned store records which of these it came from.
 * TlsTrustSearchText uses that for messages, and TlsTrustFailureOf uses it to classify curl
 * errors.
 */
#include "platform/tls_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Searched in order, bundle files first and certificate folders after; the first usable one wins.
constexpr TlsTrustPlace kPlaces[] = {
    {"/etc/ssl/certs/ca-certificates.crt", false},                 // Debian, Ubuntu, Arch
    {"/etc/pki/tls/certs/ca-bundle.crt", false},                   // Fedora, RHEL
    {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", false},  // Fedora, RHEL
    {"/var/lib/ca-certificates/ca-bundle.pem", false},             // openSUSE
    {"/etc/ssl/ca-bundle.pem", false},                             // openSUSE
    {"/etc/ca-certificates/extracted/tls-ca-bundle.pem", false},   // Arch
    {"/etc/ssl/cert.pem", false},                                  // Alpine
    {"/etc/ssl/certs", true},
    {"/etc/pki/tls/certs", true},
};

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset.
  return value && *value ? value : nullptr;
}

// A readable regular file, or a readable and searchable folder, as `folder` says.
bool Usable(const std::string& path, bool folder) {
  struct stat info {};
  // stat follows links, so a link to a bundle counts when its target is usable.
  if (::stat(path.c_str(), &info) != 0)
    return false;
  if (folder)
    return S_ISDIR(info.st_mode) && ::access(path.c_str(), R_OK | X_OK) == 0;
  return S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::span<const TlsTrustPlace> TlsTrustPlaces() {
  return kPlaces;
}

TlsTrustStore ChooseTlsTrust(const VariableLookup& variable, const std::string& root,
                             std::span<const TlsTrustPlace> places) {
  // Taken as given, without checking that the file exists; it outranks both SSL_CERT variables.
  if (const char* bundle = variable("CURL_CA_BUNDLE"))
    return {bundle, "", "CURL_CA_BUNDLE"};
  const char* file = variable("SSL_CERT_FILE");
  const char* folder = variable("SSL_CERT_DIR");
  if (file || folder) {
    const std::string origin = file && folder ? "SSL_CERT_FILE and SSL_CERT_DIR"
                               : file         ? "SSL_CERT_FILE"
                                              : "SSL_CERT_DIR";
    // Either variable may be used alone, with the other path left empty.
    return {file ? file : "", folder ? folder : "", origin};
  }
  for (const TlsTrustPlace& place : places) {
    // root goes in front of each listed path; SystemTlsTrust passes "", so the real system paths
    // are checked.
    const std::string path = root + place.path;
    if (Usable(path, place.folder))
      return place.folder ? TlsTrustStore{"", path, ""} : TlsTrustStore{path, "", ""};
  }
  // Nothing was found, so every field is empty.
  return {};
}

TlsTrustStore SystemTlsTrust() {
  return ChooseTlsTrust(&Variable, "", TlsTrustPlaces());
}

std::string TlsTrustSearchText(const TlsTrustStore& store) {
  // A store from variables is described by its origin and paths, e.g. "SSL_CERT_FILE and
  // SSL_CERT_DIR /a.pem, /certs"; otherwise the whole search list is given.
  if (!store.origin.empty()) {
    std::string text = store.origin;
    if (!store.file.empty())
      text += " " + store.file;
    if (!store.folder.empty())
      text += (store.file.empty() ? " " : ", ") + store.folder;
    return text;
  }
  std::string text = "CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR";
  for (const TlsTrustPlace& place : TlsTrustPlaces())
    text += std::string(", ") + place.path;
  return text;
}

int ApplyTlsTrust(CURL* handle, const TlsTrustStore& store) {
  auto valueOf = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
  // The two results are combined with bitwise OR, which is zero only when both options were set.
  return curl_easy_setopt(handle, CURLOPT_CAINFO, valueOf(store.file)) |
         curl_easy_setopt(handle, CURLOPT_CAPATH, valueOf(store.folder));
}

int ApplyTlsTrust(CURL* handle) {
  return ApplyTlsTrust(handle, SystemTlsTrust());
}

TlsTrustFailure TlsTrustFailureOf(int code, const TlsTrustStore& store) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      // A failed verification with no store at all means there was nothing to verify against, not
      // that the peer is untrusted.
      return store.Found() ? TlsTrustFailure::kUntrusted : TlsTrustFailure::kNoStore;
    case CURLE_SSL_CACERT_BADFILE:
      return TlsTrustFailure::kNoStore;  // the store named could not be read
    default:
      return TlsTrustFailure::kNone;
  }
}

std::string FailedHost(CURL* handle) {
  char* effective = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
    return "";
  // The deleter frees the URL handle on every return; the host string is freed with curl_free
  // after it is copied.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(curl_url(), &curl_url_cleanup);
  char* host = nullptr;
  if (!address || curl_url_set(address.get(), CURLUPART_URL, effective, 0) != CURLUE_OK ||
      curl_url_get(address.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
    return "";
  std::string text = host;
  curl_free(host);
  return text;
}

}  // namespace platform
