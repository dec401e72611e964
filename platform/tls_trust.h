// Which certificate authorities the installer's HTTPS connections trust.
//
// As with the curl command-line tool, CURL_CA_BUNDLE names a bundle file that decides alone;
// when it is unset, SSL_CERT_FILE names the bundle and SSL_CERT_DIR a folder of hashed
// certificates (either or both). An empty variable counts as unset, and a variable that is
// set is taken as it is, without a fallback. Without them the first of the places where the
// distributions keep their store (TlsTrustPlaces) that exists and is readable is taken, so
// the file never depends on the paths of the machine it was built on: the CA file and the CA
// folder are always set explicitly, the one not chosen to none. Verification of the peer and
// of the host name is never switched off; with no store at all nothing is trusted.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <span>
#include <string>

namespace platform {

// One place a distribution keeps its trusted certificates.
struct TlsTrustPlace {
  const char* path;  // absolute
  bool folder;       // a folder of hashed certificates; otherwise a PEM bundle file
};

// The store a connection is to trust: a bundle, a folder, or both; neither when none was
// found. `origin` names the variables it came from, "" for the system's places.
struct TlsTrustStore {
  std::string file;
  std::string folder;
  std::string origin;
  bool Found() const { return !file.empty() || !folder.empty(); }
};

// Why a transfer's TLS handshake failed, as far as trust goes.
enum class TlsTrustFailure {
  kNone,       // not a matter of trust (or no failure)
  kUntrusted,  // the server's certificate is not trusted (or not for that host)
  kNoStore,    // there are no trusted certificates to check it with
};

// The distributions' places in the order they are tried: the Debian/Ubuntu (and Arch)
// bundle, Fedora/RHEL's, openSUSE's, Arch's own, Alpine's, then the certificate folders.
std::span<const TlsTrustPlace> TlsTrustPlaces();

// The variable's value, or null when it is unset or empty.
using VariableLookup = std::function<const char*(const char* name)>;

// The store the variables name, else the first of `places` (each below `root`, "" for the
// real root) that is a readable regular file or a readable folder, as the kind says.
TlsTrustStore ChooseTlsTrust(const VariableLookup& variable, const std::string& root,
                             std::span<const TlsTrustPlace> places);
// The store of this process: its environment and the real places.
TlsTrustStore SystemTlsTrust();

// What a user is told was searched: the variable that named the store, or the three
// variables and the places, comma-separated.
std::string TlsTrustSearchText(const TlsTrustStore& store);

// Sets `store` on `handle`: both the CA file and the CA folder (null for the one not
// chosen). Returns the OR of the option codes.
int ApplyTlsTrust(CURL* handle, const TlsTrustStore& store);
// Applies the process's store (SystemTlsTrust); call it on every easy handle the installer
// makes, after curl_easy_reset too. The environment and the places are read on every call.
int ApplyTlsTrust(CURL* handle);

// What a transfer that ended with libcurl's `code` says about trust, given the store it was
// made with.
TlsTrustFailure TlsTrustFailureOf(int code, const TlsTrustStore& store);

// The host of the address `handle` last worked on (after redirects); "" when unknown.
std::string FailedHost(CURL* handle);

}  // namespace platform
