// Where the installer finds the certificates it trusts: the variables, then the places the
// distributions keep their store (below a temporary root here), and what a real TLS
// handshake makes of the store chosen.
#include "platform/tls_trust.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/curl_handles.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::TlsTrustFailure;
using Variables = std::map<std::string, std::string>;

// A root holding the given bundle files and certificate folders (paths as on a real system).
void MakeRoot(const std::string& root, const std::vector<std::string>& files,
              const std::vector<std::string>& folders, const std::string& bundle = "") {
  // Folders are made first so that a bundle's path can itself be a folder, as one case needs.
  // Every file gets the same bundle text, which is empty by default.
  for (const std::string& folder : folders)
    fs::create_directories(root + folder);
  for (const std::string& file : files) {
    // The store paths sit several levels deep, so each file's parent folders are made first.
    fs::create_directories(fs::path(root + file).parent_path());
    test::WriteFile(root + file, bundle);
  }
}

// Variables are looked up in the map instead of the real environment, and a missing or empty entry
// is reported as unset. Passing the root makes every place be searched below the temporary folder.
platform::TlsTrustStore Choose(const Variables& variables, const std::string& root) {
  return platform::ChooseTlsTrust(
      [&variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() || found->second.empty() ? nullptr : found->second.c_str();
      },
      root, platform::TlsTrustPlaces());
}

// These are the places where systems keep their trust store. The search text test pins them in
// this order, bundle files before the two folders.
constexpr char kDebian[] = "/etc/ssl/certs/ca-certificates.crt";
constexpr char kFedora[] = "/etc/pki/tls/certs/ca-bundle.crt";
constexpr char kFedoraExtracted[] = "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem";
constexpr char kOpenSuse[] = "/var/lib/ca-certificates/ca-bundle.pem";
constexpr char kOpenSuseOlder[] = "/etc/ssl/ca-bundle.pem";
constexpr char kArch[] = "/etc/ca-certificates/extracted/tls-ca-bundle.pem";
constexpr char kAlpine[] = "/etc/ssl/cert.pem";
constexpr char kFolder[] = "/etc/ssl/certs";
constexpr char kRhelFolder[] = "/etc/pki/tls/certs";

// CURL_CA_BUNDLE comes first, and it excludes the other two variables. SSL_CERT_FILE and
// SSL_CERT_DIR may both be taken. After that the first bundle file present is chosen, then a
// folder. A variable's path is taken as given: it is neither rebased under the root nor checked
// for existence.
TEST(TlsTrust, TakesTheVariablesThenTheFirstPlaceThatIsThere) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    Variables variables;
    std::string file;    // expected; below the root when it begins with "/etc" or "/var"
    std::string folder;  // likewise
    std::string origin;
  } cases[] = {
      {"Debian's bundle", {kDebian}, {}, {}, kDebian, "", ""},
      {"only the Fedora bundle", {kFedora}, {}, {}, kFedora, "", ""},
      {"only Fedora's extracted bundle", {kFedoraExtracted}, {}, {}, kFedoraExtracted, "", ""},
      {"only openSUSE's", {kOpenSuse}, {}, {}, kOpenSuse, "", ""},
      {"only openSUSE's older name", {kOpenSuseOlder}, {}, {}, kOpenSuseOlder, "", ""},
      {"only Arch's own", {kArch}, {}, {}, kArch, "", ""},
      {"only Alpine's", {kAlpine}, {}, {}, kAlpine, "", ""},
      {"only a folder", {}, {kFolder}, {}, "", kFolder, ""},
      {"only RHEL's folder", {}, {kRhelFolder}, {}, "", kRhelFolder, ""},
      {"Debian's before Fedora's", {kFedora, kDebian}, {}, {}, kDebian, "", ""},
      {"Fedora's before openSUSE's",
       {kOpenSuse, kFedoraExtracted},
       {},
       {},
       kFedoraExtracted,
       "",
       ""},
      {"any bundle before a folder", {kAlpine}, {kFolder, kRhelFolder}, {}, kAlpine, "", ""},
      {"a folder at a bundle's name is no bundle", {kOpenSuse}, {kDebian}, {}, kOpenSuse, "", ""},
      {"none", {}, {}, {}, "", "", ""},
      {"SSL_CERT_FILE beats the files",
       {kDebian},
       {},
       {{"SSL_CERT_FILE", "/my/bundle.pem"}},
       "/my/bundle.pem",
       "",
       "SSL_CERT_FILE"},
      {"SSL_CERT_DIR beats the files",
       {kDebian},
       {},
       {{"SSL_CERT_DIR", "/my/certs"}},
       "",
       "/my/certs",
       "SSL_CERT_DIR"},
      {"SSL_CERT_FILE and SSL_CERT_DIR together",
       {},
       {},
       {{"SSL_CERT_FILE", "/my/bundle.pem"}, {"SSL_CERT_DIR", "/my/certs"}},
       "/my/bundle.pem",
       "/my/certs",
       "SSL_CERT_FILE and SSL_CERT_DIR"},
      {"CURL_CA_BUNDLE beats the other two",
       {kDebian},
       {},
       {{"CURL_CA_BUNDLE", "/curl.pem"},
        {"SSL_CERT_FILE", "/my/bundle.pem"},
        {"SSL_CERT_DIR", "/my/certs"}},
       "/curl.pem",
       "",
       "CURL_CA_BUNDLE"},
      {"a variable that names nothing is still taken",
       {kDebian},
       {},
       {{"SSL_CERT_FILE", "/no/such/file.pem"}},
       "/no/such/file.pem",
       "",
       "SSL_CERT_FILE"},
      {"an empty variable counts as unset",
       {kFedora},
       {},
       {{"SSL_CERT_FILE", ""}},
       kFedora,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh root so that files from one case never satisfy the next.
    test::TempDir root;
    MakeRoot(root.Path(), c.files, c.folders);
    const platform::TlsTrustStore store = Choose(c.variables, root.Path());
    // Expected paths are written as on a real system. Those under /etc or /var are moved below the
    // root, while paths from variables stay unchanged.
    auto placed = [&](const std::string& path) {
      return path.starts_with("/etc") || path.starts_with("/var") ? root.Path() + path : path;
    };
    EXPECT_EQ(store.file, placed(c.file));
    EXPECT_EQ(store.folder, placed(c.folder));
    EXPECT_EQ(store.origin, c.origin);
    // Found holds when a file or a folder was chosen, so the folder-only cases count as found.
    EXPECT_EQ(store.Found(), !c.file.empty() || !c.folder.empty());
  }
}

// The message of a missing store names every place looked in, in order.
TEST(TlsTrust, TheSearchTextNamesWhatWasLookedIn) {
  // With no store, the text lists the three variables and then every place, in search order,
  // separated by commas.
  EXPECT_EQ(platform::TlsTrustSearchText({}),
            "CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR, " + std::string(kDebian) + ", " +
                kFedora + ", " + kFedoraExtracted + ", " + kOpenSuse + ", " + kOpenSuseOlder +
                ", " + kArch + ", " + kAlpine + ", " + kFolder + ", " + kRhelFolder);
  // With a store, the text is its origin followed by its path.
  EXPECT_EQ(platform::TlsTrustSearchText({"/my/bundle.pem", "", "SSL_CERT_FILE"}),
            "SSL_CERT_FILE /my/bundle.pem");
}

// What a real handshake with nginx makes of the store found below a root: the server's own
// authority where a distribution keeps its bundle or folder is trusted; another authority
// is not; no store at all trusts nothing and says so.
TEST(TlsTrust, TheStoreFoundDecidesTheHandshake) {
  test::NginxServer server({.tls = true});
  server.AddFile("/a.txt", "hello");
  test::NginxServer stranger({.tls = true});  // only for its certificate
  const std::string ours = test::ReadFile(server.CertificatePath());
  const std::string theirs = test::ReadFile(stranger.CertificatePath());
  // OpenSSL looks up certificates in a folder by subject-hash file names. The server's certificate
  // is therefore written as <hash>.0, the first name for that hash, so that the folder cases can
  // find it.
  auto hash = test::RunProgram(
      {"/usr/bin/openssl", "x509", "-hash", "-noout", "-in", server.CertificatePath()});
  ASSERT_EQ(hash.exitCode, 0) << hash.err;
  const std::string hashedName = hash.out.substr(0, hash.out.find('\n')) + ".0";

  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string bundle;
    std::string hashedFolder;  // gets the server's certificate under its hashed name
    CURLcode code;
    TlsTrustFailure failure;
  } cases[] = {
      {"our authority in Fedora's bundle",
       {kFedora},
       {},
       ours,
       "",
       CURLE_OK,
       TlsTrustFailure::kNone},
      {"our authority in openSUSE's bundle",
       {kOpenSuse},
       {},
       ours,
       "",
       CURLE_OK,
       TlsTrustFailure::kNone},
      {"our authority in the folder",
       {},
       {kRhelFolder},
       "",
       kRhelFolder,
       CURLE_OK,
       TlsTrustFailure::kNone},
      {"another authority in Debian's bundle",
       {kDebian},
       {},
       theirs,
       "",
       CURLE_PEER_FAILED_VERIFICATION,
       TlsTrustFailure::kUntrusted},
      {"another authority first, ours in a later place",
       {kDebian},
       {kFolder},
       theirs,
       kFolder,
       CURLE_PEER_FAILED_VERIFICATION,
       TlsTrustFailure::kUntrusted},
      {"no store", {}, {}, "", "", CURLE_PEER_FAILED_VERIFICATION, TlsTrustFailure::kNoStore},
  };
  // Only the first place found is used. In the case with another authority first, the bundle
  // decides even though the later folder holds ours, and no fallback is tried.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    MakeRoot(root.Path(), c.files, c.folders, c.bundle);
    if (!c.hashedFolder.empty())
      test::WriteFile(root.Path() + c.hashedFolder + "/" + hashedName, ours);
    // No variables are given, so only what lies below the root decides the store.
    const platform::TlsTrustStore store = Choose({}, root.Path());
    platform::CurlEasyHandle handle(curl_easy_init());
    ASSERT_TRUE(handle);
    curl_easy_setopt(handle.get(), CURLOPT_URL, server.Url("/a.txt").c_str());
    // A HEAD request is enough, because only the handshake matters here.
    curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
    // Applying the store succeeds in every case, even with no store. The difference shows only
    // when the transfer runs.
    ASSERT_EQ(platform::ApplyTlsTrust(handle.get(), store), CURLE_OK);
    const CURLcode code = curl_easy_perform(handle.get());
    EXPECT_EQ(code, c.code) << curl_easy_strerror(code);
    // An untrusted peer and a missing store give the same curl code, so the store is needed to
    // tell them apart.
    EXPECT_EQ(platform::TlsTrustFailureOf(code, store), c.failure);
    if (c.failure != TlsTrustFailure::kNone) {
      // The test servers listen on the loopback address, and that address is the host reported for
      // the failed handshake.
      EXPECT_EQ(platform::FailedHost(handle.get()), "127.0.0.1");
    }
  }
}

// A store named by a variable that cannot be read is no store, whatever the server shows.
TEST(TlsTrust, AnUnreadableStoreIsNoStore) {
  test::NginxServer server({.tls = true});
  test::TempDir dir;
  // The fields are file, folder and origin, as in the search text test. The file lies in a real
  // folder but is never created.
  const platform::TlsTrustStore store{dir / "missing.pem", "", "SSL_CERT_FILE"};
  platform::CurlEasyHandle handle(curl_easy_init());
  curl_easy_setopt(handle.get(), CURLOPT_URL, server.Url("/").c_str());
  curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
  ASSERT_EQ(platform::ApplyTlsTrust(handle.get(), store), CURLE_OK);
  const CURLcode code = curl_easy_perform(handle.get());
  // The exact curl code is left open. The test requires only that the transfer fails and is
  // classed as no store.
  EXPECT_NE(code, CURLE_OK);
  EXPECT_EQ(platform::TlsTrustFailureOf(code, store), TlsTrustFailure::kNoStore)
      << curl_easy_strerror(code);
}

}  // namespace
