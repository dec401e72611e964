// The portable installer file (scripts/portable) run for real in two Debian 11 systems made
// by tests/portable/make-roots: a desktop one (the drawing stack, fonts, certificates) and a
// minbase one without any window library. The file installs the demo
// package (built the same way) from a real nginx over HTTP and HTTPS in both, refuses what it
// cannot verify, opens its window where the libraries are and says what is missing where
// they are not.
//
// scripts/test runs these after building the file and the systems, naming them in
// QUORVANE_PORTABLE_DIR, QUORVANE_DESKTOP_ROOT and QUORVANE_MINIMAL_ROOT; without them the
// tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/servers/nginx_server.h"
#include "tests/support/lib/picture.h"
#include "tests/support/lib/served_package.h"
#include "tests/support/lib/xvfb.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(40);
constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// How a run inside a system trusts the test server's certificate.
enum class Trust {
  kStore,     // the system's own bundle, with the test's authority added
  kCertFile,  // SSL_CERT_FILE names the test's authority
  kNothing,   // the system's store as it is: the test's authority is not in it
  kNoStore,   // no certificates at all: the system's /etc/ssl is empty
};

// Runs programs inside a system's root: in a mount namespace of their own (so nothing
// mounted for them outlives them) with the machine's /dev and /proc, the bundle of trusted
// certificates replaced or the certificate folder emptied as asked, then chroot. Without
// root the namespace is a user namespace's.
constexpr char kEnterRoot[] = R"sh(
root=$1; shift
mount --rbind /dev "$root/dev" && mount --rbind /proc "$root/proc" || exit 125
if [ -n "$TRUSTED_BUNDLE" ]; then
  mount --bind "$TRUSTED_BUNDLE" "$root/etc/ssl/certs/ca-certificates.crt" || exit 125
fi
if [ -n "$NO_CERTIFICATES" ]; then
  mount -t tmpfs none "$root/etc/ssl" || exit 125
fi
exec chroot "$root" "$@"
)sh";

bool CanEnterRoots() {
  static const bool can = [] {
    std::vector<std::string> argv = {"/usr/bin/unshare", "--mount"};
    if (geteuid() != 0)
      argv.push_back("--map-root-user");
    argv.insert(argv.end(), {"/usr/sbin/chroot", "/", "/bin/true"});
    return test::RunProgram(argv).exitCode == 0;
  }();
  return can;
}

// A folder below a root's /tmp for one test, removed with everything in it at the end.
class FolderInRoot {
 public:
  explicit FolderInRoot(const std::string& root) : root_(root) {
    std::string pattern = root + "/tmp/quorvane-portable-XXXXXX";
    if (mkdtemp(pattern.data()))
      inside_ = pattern.substr(root.size());
  }
  ~FolderInRoot() {
    std::error_code ignored;
    if (!inside_.empty())
      fs::remove_all(root_ + inside_, ignored);
  }
  FolderInRoot(const FolderInRoot&) = delete;
  FolderInRoot& operator=(const FolderInRoot&) = delete;

  // The path of `name` as the programs in the root see it, and as this test does.
  std::string Inside(const std::string& name) const { return inside_ + "/" + name; }
  std::string Outside(const std::string& name) const { return root_ + Inside(name); }

 private:
  std::string root_;
  std::string inside_;
};

class PortableFile : public testing::Test {
 protected:
  void SetUp() override {
    portable_ = Variable("QUORVANE_PORTABLE_DIR");
    desktop_ = Variable("QUORVANE_DESKTOP_ROOT");
    minimal_ = Variable("QUORVANE_MINIMAL_ROOT");
    if (portable_.empty() || desktop_.empty() || minimal_.empty())
      GTEST_SKIP() << "scripts/test runs these with the portable file and the Debian 11 systems";
    if (!CanEnterRoots())
      GTEST_SKIP() << "this account can make no mount namespace to run the systems in";
    package_ = test::ReadFile(portable_ + "/demo-package");
    ASSERT_FALSE(package_.empty()) << portable_ << "/demo-package";
    package_.resize(std::max<size_t>(package_.size(), 1536 * 1024), '\0');
  }

  // Serves the package at /software/579, redirecting to /pkg/<md5>/setup.exe.
  std::unique_ptr<test::NginxServer> Serve(bool tls) {
    const std::string md5 = test::Md5Hex(package_);
    auto server = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 + "/setup.exe; }",
        .tls = tls});
    server->AddFile("/pkg/" + md5 + "/setup.exe", package_);
    return server;
  }

  // The installer file copied into `folder`, as the root sees it.
  std::string PlaceInstaller(const FolderInRoot& folder) {
    fs::copy_file(portable_ + "/quorvane-setup", folder.Outside("quorvane-setup"));
    return folder.Inside("quorvane-setup");
  }

  // The variables of a user whose home is in `folder`; `changes` replace them ("" unsets).
  static std::map<std::string, std::string> Environment(
      const FolderInRoot& folder, const std::map<std::string, std::string>& changes = {}) {
    std::map<std::string, std::string> env = {{"HOME", folder.Inside("home")},
                                              {"XDG_CONFIG_HOME", folder.Inside("home/config")},
                                              {"XDG_DATA_HOME", folder.Inside("home/data")},
                                              {"XDG_RUNTIME_DIR", folder.Inside("home")},
                                              {"TMPDIR", folder.Inside("home")},
                                              {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
                                              {"LD_LIBRARY_PATH", ""},
                                              {"CURL_CA_BUNDLE", ""},
                                              {"SSL_CERT_FILE", ""},
                                              {"SSL_CERT_DIR", ""},
                                              {"DISPLAY", ""},
                                              {"APPDATA", ""},
                                              // A Chinese desktop.
                                              {"LANGUAGE", ""},
                                              {"LC_ALL", ""},
                                              {"LC_MESSAGES", ""},
                                              {"LANG", "zh_CN.UTF-8"}};
    for (const auto& [name, value] : changes)
      env[name] = value;
    return env;
  }

  // `argv` run inside `root`, trusting as `trust` says the server whose authority is
  // `authority` (a file outside); `env` gets what that needs.
  static std::vector<std::string> InRoot(const std::string& root, const FolderInRoot& folder,
                                         std::vector<std::string> argv,
                                         Trust trust = Trust::kNothing,
                                         const std::string& authority = "",
                                         std::map<std::string, std::string>* env = nullptr) {
    std::string bundle, noCertificates;
    if (trust == Trust::kStore) {
      bundle = folder.Outside("bundle.pem");
      test::WriteFile(bundle, test::ReadFile(root + "/etc/ssl/certs/ca-certificates.crt") +
                                  test::ReadFile(authority));
    } else if (trust == Trust::kCertFile) {
      fs::copy_file(authority, folder.Outside("authority.pem"));
      (*env)["SSL_CERT_FILE"] = folder.Inside("authority.pem");
    } else if (trust == Trust::kNoStore) {
      noCertificates = "1";
    }
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "--mount"};
    if (geteuid() != 0)
      wrapped.push_back("--map-root-user");
    wrapped.insert(wrapped.end(),
                   {"--", "/usr/bin/env", "TRUSTED_BUNDLE=" + bundle,
                    "NO_CERTIFICATES=" + noCertificates, "/bin/sh", "-c", kEnterRoot, "sh", root});
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

  static std::vector<std::string> InstallerArgv(const std::string& installer,
                                                const std::string& url, const FolderInRoot& folder,
                                                std::vector<std::string> extra) {
    std::vector<std::string> argv = {installer, "-isenableappanalytics=false", "-insnew=true",
                                     "-downloadurl=" + url, "-installdir=" + folder.Inside("app")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  void ExpectInstalled(const FolderInRoot& folder) {
    for (const char* file : {"Quorvane.exe", "uninst.exe", "version.txt"})
      EXPECT_TRUE(fs::exists(folder.Outside("app/") + file)) << file;
    const std::string registry =
        test::ReadFile(folder.Outside("home/config/KelToriSoft/registry.ini"));
    EXPECT_NE(registry.find("InstallPath=\"" + folder.Inside("app") + "\""), std::string::npos)
        << registry;
  }

  std::string portable_, desktop_, minimal_;
  std::string package_;
};

TEST_F(PortableFile, InstallsUnattendedInBothSystemsOverHttpAndHttps) {
  struct Case {
    const char* name;
    bool tls;
    Trust trust;
  } cases[] = {
      {"http", false, Trust::kNothing},
      {"https, the system's own certificate store", true, Trust::kStore},
      {"https, SSL_CERT_FILE", true, Trust::kCertFile},
  };
  for (const std::string* root : {&desktop_, &minimal_}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(*root + ": " + c.name);
      FolderInRoot folder(*root);
      const auto server = Serve(c.tls);
      std::map<std::string, std::string> env = Environment(folder);
      const std::vector<std::string> argv =
          InRoot(*root, folder,
                 InstallerArgv(PlaceInstaller(folder), server->Url("/software/579"), folder,
                               {"-silent=true"}),
                 c.trust, server->CertificatePath(), &env);
      const auto result = test::RunProgram(argv, env);
      EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
      ExpectInstalled(folder);
    }
  }
}

TEST_F(PortableFile, RefusesWhatItCannotVerify) {
  struct Case {
    const char* name;
    Trust trust;
    std::string line;
  } cases[] = {
      {"the system does not trust the server", Trust::kNothing,
       "Download failed: the certificate of 127.0.0.1 is not trusted"},
      {"the system has no certificates at all", Trust::kNoStore,
       "Download failed: this system has no trusted certificates"},
  };
  const auto server = Serve(true);
  for (const std::string* root : {&desktop_, &minimal_}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(*root + ": " + c.name);
      FolderInRoot folder(*root);
      const auto result = test::RunProgram(
          InRoot(*root, folder,
                 InstallerArgv(PlaceInstaller(folder), server->Url("/software/579"), folder,
                               {"-silent=true"}),
                 c.trust),
          Environment(folder));
      EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
      EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
      EXPECT_FALSE(fs::exists(folder.Outside("app/Quorvane.exe")));
    }
  }
  for (const auto& entry : server->AccessLog())
    EXPECT_NE(entry.status, 200) << "no request got through: " << entry.uri;
}

TEST_F(PortableFile, WithoutWindowLibrariesTheWindowSaysWhatIsMissing) {
  test::Xvfb display;
  ASSERT_TRUE(display.Running()) << display.Error();
  FolderInRoot folder(minimal_);
  const auto result = test::RunProgram(
      InRoot(minimal_, folder,
             InstallerArgv(PlaceInstaller(folder), "http://127.0.0.1:9/software/579", folder, {})),
      Environment(folder, {{"DISPLAY", display.DisplayName()}}));
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const std::string said = result.out + result.err;
  EXPECT_NE(said.find("libX11.so.6"), std::string::npos) << said;
  EXPECT_NE(said.find("-silent=true"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(folder.Outside("app")));
}

// The window's first page, photographed when two shots in a row agree. When none do, Seen()
// tells what was seen instead.
class FirstPage {
 public:
  explicit FirstPage(const std::string& display) : display_(display) {}

  std::optional<test::Picture> Shoot(const std::string& path) {
    std::optional<test::Picture> last;
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      const std::string id = WindowId();
      if (id.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      fs::remove(path);
      const auto taken =
          test::RunProgram({"/usr/bin/import", "-display", display_, "-window", id, path});
      test::Picture shot(path);
      if (!shot.Valid()) {
        seen_ = "window " + id + ", but import took no picture of it: " + taken.err;
      } else if (shot.Width() != kWindowWidth) {
        seen_ = "window " + id + " is " + std::to_string(shot.Width()) + " pixels wide";
      } else if (last) {
        const int differing = shot.DifferingPixels(*last);
        if (differing == 0)
          return shot;
        seen_ = "window " + id + " kept changing (" + std::to_string(differing) +
                " pixels between the last two shots)";
      }
      last.emplace(std::move(shot));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
  }

  const std::string& Seen() const { return seen_; }

 private:
  std::string WindowId() {
    const std::string out =
        test::RunProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Vaelquist$"},
                         {{"DISPLAY", display_}})
            .out;
    return out.substr(0, out.find('\n'));
  }

  std::string display_;
  std::string seen_ = "no visible window named Vaelquist";
};

TEST_F(PortableFile, TheWindowDrawsItsFirstPageAsTheEverydayBuildDoes) {
  for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"}) {
    if (access(tool, X_OK) != 0)
      GTEST_SKIP() << "no " << tool;
  }
  const auto server = Serve(false);
  const std::string url = server->Url("/software/579");
  const fs::path shots = fs::path(QUORVANE_BIN_DIR).parent_path() / "portable-screenshots";
  fs::create_directories(shots);
  std::printf("screenshots: %s\n", shots.c_str());

  auto photograph = [&](const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env, const std::string& name,
                        const std::string& display) {
    test::BackgroundProgram installer(argv, env);
    FirstPage page(display);
    std::optional<test::Picture> shot = page.Shoot(shots / (name + ".png"));
    if (!shot) {
      installer.Signal(SIGTERM);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      installer.Signal(SIGKILL);
      const test::ProgramResult result = installer.Finish();
      ADD_FAILURE() << name << ": " << page.Seen() << "; the installer ended with "
                    << result.exitCode << ", printing:\n"
                    << result.out << result.err;
    }
    return shot;
  };

  test::Xvfb everydayDisplay({.arguments = {"-wr"}});
  ASSERT_TRUE(everydayDisplay.Running()) << everydayDisplay.Error();
  test::TempDir home;
  std::map<std::string, std::string> environment = test::UserEnvironment(home, "zh_CN.UTF-8");
  environment["DISPLAY"] = everydayDisplay.DisplayName();
  std::optional<test::Picture> everyday =
      photograph({test::BinPath("quorvane-setup"), "-isenableappanalytics=false", "-insnew=true",
                  "-downloadurl=" + url, "-installdir=" + home / "app"},
                 environment, "everyday", everydayDisplay.DisplayName());
  ASSERT_TRUE(everyday) << "the everyday build's window showed no still first page";

  test::Xvfb portableDisplay({.arguments = {"-wr"}});
  ASSERT_TRUE(portableDisplay.Running()) << portableDisplay.Error();
  FolderInRoot folder(desktop_);
  std::optional<test::Picture> portable =
      photograph(InRoot(desktop_, folder, InstallerArgv(PlaceInstaller(folder), url, folder, {})),
                 Environment(folder, {{"DISPLAY", portableDisplay.DisplayName()}}), "portable",
                 portableDisplay.DisplayName());
  ASSERT_TRUE(portable) << "the portable file's window showed no still first page";

  EXPECT_EQ(portable->Width(), everyday->Width());
  EXPECT_EQ(portable->Height(), everyday->Height());
  EXPECT_LT(portable->DarkShare(), 0.2);
  // The same art, layout and text. The two text stacks draw alike today (no pixel apart);
  // the margin is for a glyph's edge, while the five Chinese characters of the page drawn as
  // boxes (no CJK font found) differ in about 600 pixels.
  const int differing = portable->DifferingPixels(*everyday);
  EXPECT_LT(differing, 100) << differing << " pixels differ; see " << shots;
}

}  // namespace
