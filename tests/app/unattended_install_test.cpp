// The unattended install of the real installer binary against a real nginx, with the demo
// package as the product.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/hidden_libraries.h"
#include "tests/support/lib/minisign_tool.h"
#include "tests/support/lib/other_user.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh home_ and a fresh install target. The helpers build the command line, the
// environment, the work folder and the per-user record the installer reads. Results are judged by
// exit code, stdout lines, stderr markers and the files left behind.
class UnattendedInstall : public testing::Test {
 protected:
  // Serves `package` at /software/579, which redirects to /pkg/<md5>/setup.exe.
  std::string Serve(const std::string& package) {
    // The package path embeds the MD5 hex of the served bytes. ABadChecksumIsNamedInTheLastLine
    // serves under a hex that does not match and gets a checksum failure, so the installer checks
    // the download against this path part.
    std::string md5 = test::Md5Hex(package);
    // Each call replaces server_, so a URL from an earlier Serve no longer answers. Loops that
    // serve different bytes per case therefore call Serve again in every case.
    server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 + "/setup.exe; }"});
    server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
    // This returns the redirecting URL, not the package's, so every install through Serve must
    // follow the 302.
    return server_->Url("/software/579");
  }

  // The fixed switches come first and the installer binary stays at argv[0], which
  // InstallsWhateverTheRuntimeFolderNames relies on when it swaps in a copy.
  std::vector<std::string> Argv(const std::string& url, const std::string& folder,
                                const std::vector<std::string>& extra) {
    // "-insnew=true": the product and uninstaller processes of tests running beside this
    // one must not make it refuse.
    std::vector<std::string> argv = {test::BinPath("quorvane-setup"), "-silent=true",
                                     "-isenableappanalytics=false",   "-insnew=true",
                                     "-downloadurl=" + url,           "-installdir=" + folder};
    // Extras such as "-downloadtype=3" or "-publickey=..." go after the defaults.
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  std::map<std::string, std::string> Environment() {
    // No desktop language unless a test sets one.
    return test::UserEnvironment(home_, "");
  }
  // Runs to completion and returns stdout, stderr and the exit code for the test to inspect.
  test::ProgramResult Install(const std::string& url, const std::string& folder,
                              std::vector<std::string> extra = {}) {
    return test::RunProgram(Argv(url, folder, extra), Environment());
  }
  // Runs in the background, so a test can send signals or wait for output while the install is
  // still going.
  std::unique_ptr<test::BackgroundProgram> StartInstall(const std::string& url,
                                                        const std::string& folder) {
    return std::make_unique<test::BackgroundProgram>(Argv(url, folder, {}), Environment());
  }

  // The private work folder the installer downloads the package into, and the package.
  std::string WorkDir() { return home_ / "~KelToriTemp.92482B06FB471E17"; }
  // The tests check that this file is gone after a refusal, a failure or a signal. status-child
  // finds its ".script" and writes its ".argv" beside it.
  std::string PackagePath() { return WorkDir() + "/__Package_Quorvane.exe"; }
  // The stand-in package (status-child) runs this script.
  void ScriptPackage(const std::string& script) {
    // The work folder must exist before the run so the script can sit in it.
    fs::create_directories(WorkDir());
    // owner_all is 0700: read, write and search for the owner only.
    fs::permissions(WorkDir(), fs::perms::owner_all);
    test::WriteFile(PackagePath() + ".script", script);
  }
  // A recorded earlier installation of the demo product in `folder`.
  void RecordDemoInstallation(const std::string& folder) {
    // The demo package is copied in as the uninstaller, so removing the old version really runs.
    // The "old" content of the main program lets tests see whether it was replaced.
    fs::create_directories(folder);
    fs::copy_file(test::BinPath("demo-package"), folder + "/uninst.exe");
    test::WriteFile(folder + "/Quorvane.exe", "old");
    fs::create_directories(home_ / "config/KelToriSoft");
    // This is the record the installer reads. Both values are quoted, so a folder with spaces
    // survives.
    test::WriteFile(home_ / "config/KelToriSoft/registry.ini",
                    "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + folder +
                        "\"\nUnInstallEp=\"" + folder + "/uninst.exe\"\n");
  }

  // The tests treat an empty result as "nothing recorded".
  std::string Registry() { return test::ReadFile(home_ / "config/KelToriSoft/registry.ini"); }

  // Runs the installer with a pseudo-terminal as its standard input and output (passing
  // bytes unchanged) and returns what it wrote there.
  test::ProgramResult InstallOnTerminal(const std::string& url, const std::string& folder) {
    std::vector<std::string> argv = Argv(url, folder, {});
    std::map<std::string, std::string> env = Environment();
    // cfmakeraw turns off output processing, so "\n" is not turned into "\r\n" and the "\r" and
    // escape sequences checked are only the installer's own.
    struct termios raw {};
    cfmakeraw(&raw);
    int terminal = -1;
    // forkpty makes the pseudo-terminal the child's controlling terminal and its standard input,
    // output and error.
    pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      // Only stderr is sent to /dev/null, so the terminal carries stdout alone.
      dup2(null, 2);  // the diagnostics are not what is looked at here
      // An empty value means "unset", so variables such as APPDATA are removed rather than set to
      // "".
      for (const auto& [name, value] : env)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      // execv does no PATH search, so args[0] must be the binary's path itself.
      execv(args[0], args.data());
      // Runs only if exec failed. _exit skips the atexit handlers and the test framework state
      // copied from the parent by fork.
      _exit(127);
    }
    test::ProgramResult result;
    // If forkpty fails, this returns an empty result with the default exit code and reads nothing.
    if (pid < 0)
      return result;
    char buffer[4096];
    // Read until the program has closed the terminal (EIO), so it never blocks writing.
    for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) != 0;) {
      // A signal that interrupts read is not an end; read again.
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0)
        break;
      result.out.append(buffer, static_cast<size_t>(count));
    }
    close(terminal);
    int status = 0;
    // The child is reaped only after its output is drained. Waiting first could block forever on a
    // child stuck writing to a full terminal.
    waitpid(pid, &status, 0);
    // Death by signal is encoded the way a shell does it: SIGTERM (15) gives 143.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

  // home_ holds the work folder, config/ and the record. target_ holds the installation folders.
  test::TempDir home_;
  test::TempDir target_;
  std::unique_ptr<test::NginxServer> server_;
};

// With the publisher's key set, each reason to refuse a package has its line and exit status
// 7; the earlier installation stays as it was and nothing is left of the package.
TEST_F(UnattendedInstall, PackagesWithoutAValidSignatureAreRefused) {
  test::TempDir keys;
  // Both keys are valid. The stranger's signature parses but names a key id the installer was not
  // given.
  const test::MinisignKey publisher = test::MakeMinisignKey(keys.Path(), "publisher");
  const test::MinisignKey stranger = test::MakeMinisignKey(keys.Path(), "stranger");
  const std::string package = test::PackageFromProgram("demo-package");
  // Signing works on a file, so the package is written out first.
  test::WriteFile(keys / "setup.exe", package);
  const std::string byPublisher = test::MinisignSign(publisher, keys / "setup.exe");
  const std::string byStranger = test::MinisignSign(stranger, keys / "setup.exe");
  const std::string folder = target_ / "Vaelquist";
  struct Case {
    const char* name;
    std::string served;
    std::optional<std::string> signature;
    std::string line;
  };
  // "tampered" serves other bytes under the publisher's valid signature. "malformed" cuts the
  // signature to 40 characters. Lines ending in "(" are prefixes, since details follow.
  const std::vector<Case> cases = {
      {"missing", package, std::nullopt, "Refused: no signature found for the package ("},
      {"unknown key", package, byStranger,
       "Refused: the package is signed by an unknown key (key id " + stranger.keyId + ")"},
      {"tampered", package + "tampered", byPublisher,
       "Refused: the package's signature does not match the package ("},
      {"malformed", package, byPublisher.substr(0, 40),
       "Refused: the package's signature file is malformed ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorded again in every case because the end of each case removes the folder.
    RecordDemoInstallation(folder);
    // The served bytes decide the MD5 path, so the tampered package gets its own path and its own
    // server.
    const std::string url = Serve(c.served);
    // The signature sits beside the redirect target with a ".minisig" suffix. The "missing" case
    // adds none.
    if (c.signature)
      server_->AddFile("/pkg/" + test::Md5Hex(c.served) + "/setup.exe.minisig", *c.signature);
    const auto refused = Install(url, folder, {"-publickey=" + publisher.publicKeyLine});
    EXPECT_EQ(refused.exitCode, 7) << refused.out << refused.err;
    EXPECT_NE(refused.out.find(c.line), std::string::npos) << refused.out;
    // Each refusal ends with the same tail naming the untouched folder.
    EXPECT_TRUE(refused.out.ends_with("; nothing was installed in " + folder + "\n"))
        << refused.out;
    EXPECT_EQ(test::ReadFile(folder + "/Quorvane.exe"), "old") << "the earlier version stays";
    // No UNIST_CODE marker on stderr means the check came before the old version's removal.
    EXPECT_EQ(refused.err.find("UNIST_CODE"), std::string::npos) << "its uninstaller never ran";
    EXPECT_FALSE(fs::exists(PackagePath()));
    fs::remove_all(folder);
  }

  // Signed by the publisher: installed, over the earlier version.
  RecordDemoInstallation(folder);
  const std::string url = Serve(package);
  server_->AddFile("/pkg/" + test::Md5Hex(package) + "/setup.exe.minisig", byPublisher);
  const auto installed = Install(url, folder, {"-publickey=" + publisher.publicKeyLine});
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  // A successful check writes the signature's trusted comment to stderr.
  EXPECT_NE(installed.err.find("trusted comment: timestamp:"), std::string::npos);
  EXPECT_NE(test::ReadFile(folder + "/Quorvane.exe"), "old");
}

TEST_F(UnattendedInstall, InstallsRecordsAndUpdatesAnEarlierInstallation) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  // A space in the folder checks quoting through the command line and into the record.
  std::string folder = target_ / "Vael quist";

  auto first = Install(url, folder);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  // These are the files the demo package leaves behind.
  for (const char* file : {"Quorvane.exe", "uninst.exe", "version.txt", "set.ini"}) {
    EXPECT_TRUE(fs::exists(fs::path(folder) / file)) << file;
  }
  // The downloaded package itself is not left in the install folder.
  EXPECT_FALSE(fs::exists(fs::path(folder) / "__Package_Quorvane.exe"));
  EXPECT_TRUE(first.out.starts_with("Installing Vaelquist into " + folder + "\n")) << first.out;
  EXPECT_NE(first.out.find("Installing 100%\n"), std::string::npos) << first.out;
  EXPECT_TRUE(first.out.ends_with("Installed Vaelquist in " + folder + "\n")) << first.out;
  EXPECT_NE(Registry().find("InstallPath=\"" + folder + "\""), std::string::npos) << Registry();
  EXPECT_NE(Registry().find("UnInstallEp=\"" + folder + "/uninst.exe\""), std::string::npos);
  EXPECT_NE(test::ReadFile(folder + "/set.ini").find("APPStore=quorvane-setup"), std::string::npos);

  // The second run finds the record and removes the old version before installing.
  test::WriteFile(folder + "/left-by-user.txt", "kept");
  auto second = Install(url, folder, {"-downloadtype=3"});
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_NE(second.err.find("UNIST_CODE_SUCCESS"), std::string::npos);
  // The download type reaches stderr as "DL_TYPE=3".
  EXPECT_NE(second.err.find("DL_TYPE=3"), std::string::npos) << "the command line's type";
  // The old version goes only once the new package is downloaded and checked.
  EXPECT_LT(second.err.find("DL_CODE_SUCCESS"), second.err.find("UNIST_CODE_SUCCESS"));
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Quorvane.exe"));
  EXPECT_EQ(test::ReadFile(folder + "/left-by-user.txt"), "kept");
}

// A server or a container has none of the window libraries: the unattended mode installs
// there all the same, and asking for the window gives one line that names every missing
// library and the way without them.
TEST_F(UnattendedInstall, InstallsWhereNoWindowLibraryExists) {
  const std::vector<std::string>& hidden = test::WindowLibraries();
  // The helper gives an empty command when this machine cannot make a mount namespace, so probing
  // with /bin/true decides the skip.
  if (test::WithoutLibraries(hidden, {"/bin/true"}).empty())
    GTEST_SKIP() << "this machine makes no mount namespace (unshare -rm), so nothing is hidden";
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "Vaelquist";

  auto installed =
      test::RunProgram(test::WithoutLibraries(hidden, Argv(url, folder, {})), Environment());
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Quorvane.exe"));
  EXPECT_TRUE(installed.out.ends_with("Installed Vaelquist in " + folder + "\n")) << installed.out;

  std::map<std::string, std::string> env = Environment();
  // An empty DISPLAY, taken as unset, leaves no display for the window run.
  env["DISPLAY"] = "";
  // Without "-silent=true", the installer tries to open its window.
  auto window = test::RunProgram(test::WithoutLibraries(hidden, {test::BinPath("quorvane-setup"),
                                                                 "-isenableappanalytics=false"}),
                                 env);
  EXPECT_EQ(window.exitCode, 1) << window.err;
  std::string line;
  // Looks for the stderr line that points to "-silent=true" as the way on. Every hidden library
  // must be named on that same line.
  for (std::istringstream lines(window.err); std::getline(lines, line);) {
    if (line.starts_with("quorvane-setup: ") && line.find("-silent=true") != std::string::npos)
      break;
  }
  for (const std::string& library : hidden)
    EXPECT_NE(line.find(library), std::string::npos) << library << " in: " << window.err;
}

// After su or sudo -i the environment may still name the first user's runtime folder, or
// one that is gone, and TMPDIR is often unset: the install goes on in a private folder of
// the user's own, for root and for an ordinary user alike.
TEST_F(UnattendedInstall, InstallsWhateverTheRuntimeFolderNames) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  const bool root = geteuid() == 0;
  // Runs as this id need no account, since setpriv only needs the number.
  const uid_t user = test::UnusedUserId();
  test::TempDir base;  // where the ordinary user's home and runtime folders live
  // base is 0755, so the unprivileged id can reach the copied binary and its home below it.
  chmod(base.Path().c_str(), 0755);
  std::string setup = base / "quorvane-setup";
  // A copy under base lets the other id execute the installer without access to the build tree.
  fs::copy_file(test::BinPath("quorvane-setup"), setup);
  chmod(setup.c_str(), 0755);
  const std::string rootsRuntime = base / "root-runtime";
  fs::create_directory(rootsRuntime);
  // Each runtime folder is 0700 and owned by a different account when running as root, like a real
  // XDG_RUNTIME_DIR.
  chmod(rootsRuntime.c_str(), 0700);
  const std::string usersRuntime = base / "user-runtime";
  fs::create_directory(usersRuntime);
  chmod(usersRuntime.c_str(), 0700);
  if (root) {
    ASSERT_EQ(chown(usersRuntime.c_str(), user, user), 0);
  }

  struct Account {
    const char* name;
    bool asUser;
    std::string foreignRuntime;  // another account's runtime folder
  };
  // The test's account always runs. As root, it is also given the ordinary user's runtime folder
  // as a foreign one.
  std::vector<Account> accounts = {{"the test's account", false, root ? usersRuntime : ""}};
  // Only root can switch ids with setpriv, so the ordinary user's case runs only then.
  if (root)
    accounts.push_back({"an ordinary user", true, rootsRuntime});
  for (const Account& account : accounts) {
    // The runtime values tried are unset (empty), a path that does not exist, and, where there is
    // one, another account's folder.
    std::vector<std::string> runtimes = {"", base / "gone"};
    if (!account.foreignRuntime.empty())
      runtimes.push_back(account.foreignRuntime);
    for (const std::string& runtime : runtimes) {
      SCOPED_TRACE(std::string(account.name) + ", XDG_RUNTIME_DIR=" + runtime);
      const test::TempDir place;
      chmod(place.Path().c_str(), 0755);
      const std::string home = place / "home";
      fs::create_directory(home);
      if (account.asUser) {
        ASSERT_EQ(chown(home.c_str(), user, user), 0);
      }
      const std::string folder = home + "/Vaelquist";
      std::vector<std::string> argv = Argv(url, folder, {});
      // The copy replaces the build path so the ordinary user can run it.
      argv[0] = setup;
      if (account.asUser) {
        const std::string id = std::to_string(user);
        // setpriv sets both real and effective ids and drops supplementary groups before starting
        // the installer.
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
      }
      // TMPDIR and the XDG folders are empty, so the installer must find a private folder from
      // HOME and its own account alone.
      auto result = test::RunProgram(argv, {{"HOME", home},
                                            {"XDG_RUNTIME_DIR", runtime},
                                            {"TMPDIR", ""},
                                            {"XDG_CACHE_HOME", ""},
                                            {"XDG_CONFIG_HOME", ""},
                                            {"XDG_DATA_HOME", ""},
                                            {"APPDATA", ""}});
      EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
      EXPECT_TRUE(result.out.ends_with("Installed Vaelquist in " + folder + "\n")) << result.out;
      EXPECT_TRUE(fs::exists(folder + "/Quorvane.exe"));
    }
  }
  // The missing runtime folder must not have been created.
  EXPECT_FALSE(fs::exists(base / "gone"));
  // The foreign runtime folders stay empty: no account wrote into another's.
  EXPECT_TRUE(fs::is_empty(rootsRuntime));
  EXPECT_TRUE(fs::is_empty(usersRuntime));
  std::error_code ignored;
  // Cleans a folder the ordinary user's runs may leave under /tmp. The error_code overload keeps a
  // missing folder from throwing.
  fs::remove_all("/tmp/quorvane-" + std::to_string(user), ignored);
}

TEST_F(UnattendedInstall, ExitCodesTellWhatFailed) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  fs::create_directories(folder);

  // The package reports a failure (status-child runs the script beside the package file).
  ScriptPackage("write Progress=0.5\\n\nwrite State=Fail\\n\n");
  auto failedInstall = Install(url, folder);
  // Exit code 3 is a failed install, 2 a failed download and 5 a refused folder.
  EXPECT_EQ(failedInstall.exitCode, 3) << failedInstall.out;
  EXPECT_NE(failedInstall.out.find("Install failed: 安装包安装失败"), std::string::npos)
      << failedInstall.out;
  // A failed install does not write the record.
  EXPECT_TRUE(Registry().empty()) << "a failed install is not recorded";

  auto failedDownload = Install(server_->Url("/missing.exe"), folder, {"-downloadtype=3"});
  EXPECT_EQ(failedDownload.exitCode, 2) << failedDownload.out;

  // A folder under /proc cannot be created, so the run is refused before anything else.
  auto refused = Install(url, "/proc/no-such-place/app");
  EXPECT_EQ(refused.exitCode, 5) << refused.out;
  EXPECT_NE(refused.out.find("Refused: invalid installation folder"), std::string::npos);
}

// The package is told the language the window would speak: the one asked for, else the
// earlier installation's, else the desktop's.
TEST_F(UnattendedInstall, ThePackageGetsTheChosenLanguage) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  // The rows show the order of precedence: "-language" beats the earlier installation's
  // config.ini, which beats LANG.
  const struct {
    std::vector<std::string> extra;
    const char* lang;
    const char* recorded;  // the earlier installation's config.ini, or none
    const char* packageSwitch;
  } cases[] = {
      {{}, "de_DE.UTF-8", nullptr, "-inslang=de-DE"},
      {{}, "zh_CN.UTF-8", nullptr, "-inslang=zh-CN"},
      {{"-language=9"}, "de_DE.UTF-8", nullptr, "-inslang=ja-JP"},
      {{}, "de_DE.UTF-8", "fr-FR", "-inslang=fr-FR"},
      {{"-language=9"}, "de_DE.UTF-8", "fr-FR", "-inslang=ja-JP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + (c.recorded ? c.recorded : "-"));
    fs::remove_all(folder);
    // Each case starts with no record. Only the cases with a recorded language write one back.
    fs::remove(home_ / "config/KelToriSoft/registry.ini");  // no earlier installation
    if (c.recorded) {
      RecordDemoInstallation(folder);
      test::WriteFile(folder + "/config.ini",
                      std::string("[Install]\nLanguage=") + c.recorded + "\n");
    }
    // Written again in every case so each run finds its script beside the package.
    ScriptPackage("write State=Success\\n\n");
    std::map<std::string, std::string> env = Environment();
    env["LANG"] = c.lang;
    auto result = test::RunProgram(Argv(url, folder, c.extra), env);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // status-child writes its arguments one per line, hence the "\n" after the expected switch.
    const std::string argv = test::ReadFile(PackagePath() + ".argv");
    EXPECT_NE(argv.find(std::string(c.packageSwitch) + "\n"), std::string::npos) << argv;
  }
}

TEST_F(UnattendedInstall, FailedRemovalOfTheOldVersionStopsTheInstall) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "app";
  // A recorded installation whose uninstaller (run from the private work folder) fails.
  fs::create_directories(folder);
  // The uninstaller is status-child. It is run from the work folder under another name, so its
  // script must carry that name plus ".script".
  fs::copy_file(test::BinPath("status-child"), folder + "/uninst.exe");
  fs::create_directories(home_ / "~KelToriTemp.92482B06FB471E17");
  fs::permissions(home_ / "~KelToriTemp.92482B06FB471E17", fs::perms::owner_all);
  test::WriteFile(home_ / "~KelToriTemp.92482B06FB471E17/Quorvane_un_asa.exe.script",
                  "write Error=still in use\\n\n");
  fs::create_directories(home_ / "config/KelToriSoft");
  test::WriteFile(home_ / "config/KelToriSoft/registry.ini",
                  "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + folder +
                      "\"\nUnInstallEp=\"" + folder + "/uninst.exe\"\n");

  auto result = Install(url, folder);
  // Exit code 4 means the old version could not be removed. Its error text is shown, and the new
  // package is never run.
  EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
  EXPECT_NE(result.out.find("still in use"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(fs::path(folder) / "Quorvane.exe")) << "nothing was installed";
}

TEST_F(UnattendedInstall, RefusesAFolderOtherUsersCanChange) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to hand a folder to another account";
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string shared = target_ / "shared";
  fs::create_directories(shared);
  // fs::perms::all is 0777 without the sticky bit, so any account may rename entries inside.
  fs::permissions(shared, fs::perms::all);  // 0777, not sticky: anyone may rename inside
  std::string foreign = target_ / "foreign";
  fs::create_directories(foreign);
  // The folder is handed to another account's id, so the test's account no longer owns it.
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);

  // Three refusals: a folder inside a world-writable one, a folder inside a foreign-owned one, and
  // the foreign-owned folder itself.
  for (const std::string& folder : {shared + "/Vaelquist", foreign + "/Vaelquist", foreign}) {
    SCOPED_TRACE(folder);
    auto result = Install(url, folder);
    EXPECT_EQ(result.exitCode, 5) << result.out;
    EXPECT_NE(result.out.find("Refused: invalid installation folder \"" + folder +
                              "\": other users can change it"),
              std::string::npos)
        << result.out;
    EXPECT_FALSE(fs::exists(folder + "/set.ini")) << "nothing was written there";
  }
  // An empty access log shows the folder is checked before any request is made.
  EXPECT_TRUE(server_->AccessLog().empty()) << "nothing was downloaded";
}

TEST_F(UnattendedInstall, AFailedDownloadLeavesTheInstalledVersionAlone) {
  // The server stays up only so that "/missing.exe" gets an answer.
  Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "app";
  RecordDemoInstallation(folder);
  std::string record = Registry();

  auto result = Install(server_->Url("/missing.exe"), folder, {"-downloadtype=3"});
  EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
  EXPECT_EQ(test::ReadFile(folder + "/Quorvane.exe"), "old") << "the old version stays";
  EXPECT_TRUE(fs::exists(folder + "/uninst.exe"));
  // The record stays byte for byte as it was.
  EXPECT_EQ(Registry(), record);
}

TEST_F(UnattendedInstall, APackageFailingAfterTheRemovalSaysSoAndForgetsTheRecord) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  RecordDemoInstallation(folder);
  // The demo uninstaller succeeds first, then the package reports an error, so the product is
  // gone.
  ScriptPackage("write Error=disk full\\n\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
  EXPECT_FALSE(fs::exists(folder + "/Quorvane.exe")) << "the old version was removed";
  EXPECT_TRUE(result.out.ends_with("Install failed: disk full (" + folder +
                                   "); the earlier version was removed, so Vaelquist is no "
                                   "longer installed\n"))
      << result.out;
  // Both keys are dropped, so a later run does not look for a removed installation.
  EXPECT_EQ(Registry().find("InstallPath="), std::string::npos) << Registry();
  EXPECT_EQ(Registry().find("UnInstallEp="), std::string::npos) << Registry();
}

TEST_F(UnattendedInstall, ABadChecksumIsNamedInTheLastLine) {
  std::string package = test::PackageFromProgram("demo-package");
  server_ = std::make_unique<test::NginxServer>();
  // The path's hex is not the MD5 of these bytes, so the download fails its integrity check.
  server_->AddFile("/pkg/0123456789abcdef0123456789abcdef/setup.exe", package);
  std::string folder = target_ / "app";

  auto result = Install(server_->Url("/pkg/0123456789abcdef0123456789abcdef/setup.exe"), folder);
  EXPECT_EQ(result.exitCode, 2) << result.out;
  EXPECT_TRUE(
      result.out.ends_with("Download failed: the package failed its integrity check (its "
                           "checksum does not match); nothing was installed in " +
                           folder + "\n"))
      << result.out;
  // The rejected package is deleted from the work folder.
  EXPECT_FALSE(fs::exists(PackagePath()));
}

// A download refused for want of trust says which: the server's certificate is not trusted
// (the system's own store is there, but knows nothing of the test server's authority), or
// there are no trusted certificates at all (the one store named cannot be read, or the
// system's places are hidden by empty file systems). Each names the host; none ever
// connects without verification.
TEST_F(UnattendedInstall, ARefusedCertificateIsNamedInTheLastLine) {
  const std::string package = test::PackageFromProgram("demo-package");
  const std::string md5 = test::Md5Hex(package);
  server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{.tls = true});
  server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
  const std::string url = server_->Url("/pkg/" + md5 + "/setup.exe");
  const std::string folder = target_ / "app";
  const std::string missing = home_ / "missing.pem";
  const std::string nothingInstalled = "; nothing was installed in " + folder + "\n";
  // Runs the rest of the command line with the distributions' certificate places empty.
  const std::vector<std::string> withoutStore = {
      "/usr/bin/unshare",
      "--mount",
      "--",
      "/bin/sh",
      "-c",
      "for d in /etc/ssl /etc/pki /var/lib/ca-certificates /etc/ca-certificates; do "
      "if [ -d $d ]; then mount -t tmpfs none $d || exit 99; fi; done; exec \"$@\"",
      "sh"};
  // Runs unshare alone to find out whether this machine can make a mount namespace before any case
  // depends on it.
  const bool canHide = test::RunProgram({withoutStore[0], "--mount", "true"}).exitCode == 0;
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    bool hideStore;
    std::string line;
  } cases[] = {
      {"untrusted", {}, false, "Download failed: the certificate of 127.0.0.1 is not trusted"},
      {"the store named cannot be read",
       {{"SSL_CERT_FILE", missing}},
       false,
       "Download failed: no trusted certificates could be read from SSL_CERT_FILE " + missing +
           ", so the certificate of 127.0.0.1 cannot be checked"},
      {"no store anywhere",
       {},
       true,
       "Download failed: this system has no trusted certificates (looked in CURL_CA_BUNDLE, "
       "SSL_CERT_FILE, SSL_CERT_DIR, /etc/ssl/certs/ca-certificates.crt, "
       "/etc/pki/tls/certs/ca-bundle.crt, /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, "
       "/var/lib/ca-certificates/ca-bundle.pem, /etc/ssl/ca-bundle.pem, "
       "/etc/ca-certificates/extracted/tls-ca-bundle.pem, /etc/ssl/cert.pem, /etc/ssl/certs, "
       "/etc/pki/tls/certs; set SSL_CERT_FILE to a certificate bundle), so the certificate of "
       "127.0.0.1 cannot be checked"},
  };
  for (const Case& c : cases) {
    if (c.hideStore && !canHide)
      continue;  // told at the end
    // Both download types must refuse with the same last line.
    for (const char* type : {"-downloadtype=1", "-downloadtype=3"}) {
      SCOPED_TRACE(std::string(c.name) + " " + type);
      std::map<std::string, std::string> env = Environment();
      // These variables are cleared so that only each case's own settings and the system store
      // decide trust.
      env.insert({{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}});
      for (const auto& [name, value] : c.variables)
        env[name] = value;
      std::vector<std::string> argv = Argv(url, folder, {type});
      if (c.hideStore)
        argv.insert(argv.begin(), withoutStore.begin(), withoutStore.end());
      auto result = test::RunProgram(argv, env);
      EXPECT_EQ(result.exitCode, 2) << result.out;
      EXPECT_TRUE(result.out.ends_with(c.line + nothingInstalled)) << result.out;
      EXPECT_FALSE(fs::exists(folder + "/Quorvane.exe"));
    }
  }
  // Any status other than 200 is allowed, but no request may have got through unchecked.
  for (const auto& entry : server_->AccessLog())
    EXPECT_NE(entry.status, 200) << "no request got through: " << entry.uri;
  // The skip comes last, so the cases that could run still count.
  if (!canHide)
    GTEST_SKIP() << "no mount namespace here to hide the certificate store in";
}

TEST_F(UnattendedInstall, ControlCharactersFromThePackageNeverReachTheTerminal) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  // A title change, a screen clear and a C1 control (UTF-8 of U+009B) in a message.
  ScriptPackage(
      "write Message=\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9bhi\\n\nwrite State=Success\\n\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("Message: \uFFFD]0;owned\uFFFD\uFFFD[2J\uFFFDhi\n"), std::string::npos)
      << result.out;
  // Each ESC, BEL and C1 byte becomes U+FFFD, and no raw ESC or BEL reaches stdout.
  EXPECT_EQ(result.out.find_first_of("\x1b\x07"), std::string::npos);
}

TEST_F(UnattendedInstall, AnInstallationThatCannotBeRecordedIsNoPlainSuccess) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "app";
  // The folder of the per-user registry store is taken by a file.
  fs::create_directories(home_ / "config");
  // A file where the record's folder should be makes the record impossible to write.
  test::WriteFile(home_ / "config/KelToriSoft", "in the way");

  auto result = Install(url, folder);
  // Exit code 6 means the files are installed but the record is missing.
  EXPECT_EQ(result.exitCode, 6) << result.out << result.err;
  EXPECT_TRUE(fs::exists(folder + "/Quorvane.exe"));
  EXPECT_TRUE(result.out.ends_with("Installed Vaelquist in " + folder +
                                   ", but the record of the installation could not be written; a "
                                   "later update may not find it\n"))
      << result.out;
}

TEST_F(UnattendedInstall, ASignalEndsADownloadAtOnce) {
  test::FaultServer server(test::PackageFromProgram("demo-package"));
  // The server sends 65536 bytes and then stalls for five minutes, so a quick end can only come
  // from the signal.
  server.Script("GET", {test::FaultServer::Behaviour::Stall(65536, std::chrono::minutes(5))});
  std::string folder = target_ / "app";
  auto running = StartInstall(server.Url("/pkg/setup.exe"), folder);
  // The signal waits until the GET has arrived, so it lands during the download.
  while (server.Requests("GET").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  running->Signal(SIGTERM);
  auto result = running->Finish();
  // The exit status follows the shell convention: 128 + 15 = 143.
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.out << result.err;
  EXPECT_NE(result.out.find("Stopping (SIGTERM)\n"), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("Stopped by SIGTERM; nothing was installed in " + folder + "\n"))
      << result.out;
  EXPECT_FALSE(fs::exists(PackagePath()));
}

TEST_F(UnattendedInstall, ASignalLetsARunningPackageFinish) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  // The package pauses after reporting 50%, so SIGINT arrives while it is running.
  ScriptPackage("write Progress=0.5\\n\nsleep 1000\nwrite State=Success\\n\n");
  auto running = StartInstall(url, folder);
  ASSERT_TRUE(running->WaitForOutput("Installing 50%\n"));

  running->Signal(SIGINT);
  auto result = running->Finish();
  EXPECT_EQ(result.exitCode, 128 + SIGINT) << result.out << result.err;
  // The package is allowed to finish and the install is recorded, but the exit status still
  // reports the signal.
  EXPECT_TRUE(result.out.ends_with("Stopped by SIGINT: Installed Vaelquist in " + folder + "\n"))
      << result.out;
  EXPECT_NE(Registry().find("InstallPath=\"" + folder + "\""), std::string::npos) << Registry();
  EXPECT_FALSE(fs::exists(PackagePath()));
}

TEST_F(UnattendedInstall, APackageStillWorkingAfterItsLastLineIsWaitedFor) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  // Longer than the wait after which the installer says what it waits for.
  ScriptPackage("write State=Success\\n\nsleep 10500\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  const std::string waiting = "Waiting for the package installer to finish...\n";
  const size_t said = result.out.find(waiting);
  ASSERT_NE(said, std::string::npos) << result.out;
  // A second search from just past the first hit must find nothing.
  EXPECT_EQ(result.out.find(waiting, said + 1), std::string::npos) << "said once";
  EXPECT_TRUE(result.out.ends_with(waiting + "Installed Vaelquist in " + folder + "\n"))
      << result.out;
}

// Piped, each rise of a stage's percentage is a line; download lines name the size when the
// downloader tells it.
TEST_F(UnattendedInstall, PipedProgressIsALinePerRise) {
  std::string package = test::PackageFromProgram("demo-package");
  std::string url = Serve(package);
  std::string folder = target_ / "app";
  char size[32];
  // The package size in MiB with one decimal, formatted like the progress lines' totals.
  std::snprintf(size, sizeof size, "%.1f", static_cast<double>(package.size()) / (1 << 20));
  // Groups: 1 stage, 2 percent, 3 the optional size part, 4 done, 5 total, 6 the optional speed.
  const std::regex progress(R"((Downloading|Removing the earlier version|Installing) (\d+)%)"
                            R"(( \((\d+\.\d) of (\d+\.\d) MiB(, \d+\.\d MiB/s)?\))?)");

  // The second run removes the version the first one installed.
  for (const char* type : {"-downloadtype=1", "-downloadtype=3"}) {
    SCOPED_TRACE(type);
    auto result = Install(url, folder, {type});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::istringstream lines(result.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "Installing Vaelquist into " + folder);
    std::vector<std::string> stages;  // in the order they were shown
    std::map<std::string, std::vector<int>> figures;
    std::vector<std::string> rest;
    std::string lastDownloadLine;
    for (std::smatch match; std::getline(lines, line);) {
      if (!std::regex_match(line, match, progress)) {
        rest.push_back(line);
        continue;
      }
      // Consecutive lines of one stage count once, so the list shows the order of stages.
      if (stages.empty() || stages.back() != match[1])
        stages.push_back(match[1]);
      figures[match[1]].push_back(std::stoi(match[2]));
      if (match[3].matched) {
        EXPECT_EQ(match[1], "Downloading") << line;
        EXPECT_EQ(match[5], size) << line;
      }
      if (match[1] == "Downloading")
        lastDownloadLine = line;
    }
    // Once the package is in, its bytes and size are known.
    EXPECT_EQ(lastDownloadLine.substr(0, lastDownloadLine.find(" MiB")),
              "Downloading 100% (" + std::string(size) + " of " + size)
        << result.out << result.err;
    for (const auto& [stage, shown] : figures) {
      // With less_equal, is_sorted fails on any figure that is not above the one before, so a
      // repeated figure fails.
      EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), std::less_equal<int>()))
          << stage << " only rises, a line each: " << result.out;
    }
    // Only the "-downloadtype=3" run shows a removal stage, because the "-downloadtype=1" run goes
    // first and installs the version it removes.
    const bool removes = std::string(type) == "-downloadtype=3";
    const std::vector<std::string> expected =
        removes
            ? std::vector<std::string>{"Downloading", "Removing the earlier version", "Installing"}
            : std::vector<std::string>{"Downloading", "Installing"};
    EXPECT_EQ(stages, expected) << result.out;
    ASSERT_FALSE(figures["Downloading"].empty()) << result.out;
    EXPECT_EQ(figures["Downloading"].back(), 100) << result.out;
    // The package runner's start, then the demo package's own figures.
    EXPECT_EQ(figures["Installing"], (std::vector<int>{0, 20, 50, 80, 100})) << result.out;
    EXPECT_EQ(rest, std::vector<std::string>{"Installed Vaelquist in " + folder}) << result.out;
  }
}

// On a terminal one line is rewritten in place and ended before any other line.
TEST_F(UnattendedInstall, OnATerminalProgressRewritesOneLine) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  ScriptPackage(
      "write Progress=0.2\\n\nwrite Message=hello\\n\nwrite Progress=0.6\\n\n"
      "write State=Success\\n\n");

  auto result = InstallOnTerminal(url, folder);
  ASSERT_EQ(result.exitCode, 0) << result.out;
  const std::string& out = result.out;
  const std::string intro = "Installing Vaelquist into " + folder + "\n";
  // The first progress write begins with "\r" right after the intro line.
  ASSERT_TRUE(out.starts_with(intro + "\rDownloading ")) << out;
  const size_t installing = out.find("\rInstalling ");
  const size_t message = out.find("Message: hello\n");
  ASSERT_LT(installing, message) << out;
  // Every figure replaces the one before on the same line, the first install figure the last
  // download figure; the line shows its newest figure before the message ends it.
  const std::string downloads = out.substr(intro.size(), installing - intro.size());
  const std::string installs = out.substr(installing, message - installing);
  // Every download write is "\r", the figure and any size, then "ESC [K" to clear the rest of the
  // line. Nothing else may be left.
  EXPECT_EQ(
      std::regex_replace(downloads, std::regex("\rDownloading \\d+%[^\r\n\x1b]*\x1b\\[K"), ""), "")
      << downloads;
  // Removing every install figure must leave a single "\n": the line is ended only before the
  // message.
  EXPECT_EQ(std::regex_replace(installs, std::regex("\rInstalling \\d+%\x1b\\[K"), ""), "\n")
      << installs;
  // The figure shown when the message arrives is the newest one, 20%.
  EXPECT_TRUE(installs.ends_with("\rInstalling 20%\x1b[K\n")) << installs;
  // After the message, 60% starts a new line, and that line is ended before the final line.
  EXPECT_TRUE(out.ends_with("Message: hello\n\rInstalling 60%\x1b[K\nInstalled Vaelquist in " +
                            folder + "\n"))
      << out;
}

}  // namespace
