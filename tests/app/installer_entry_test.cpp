#include "app/installer_entry.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/installer_settings.h"
#include "app/instance_mutex.h"
#include "platform/text_encoding.h"
#include "tests/support/lib/other_user.h"
#include "tests/test_util.h"

namespace {

// Points the per-user runtime folder (where the single-instance lock lives) at a private
// folder for the duration of a test.
class PrivateRuntimeFolder : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    saved_ = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    }
  }
  bool AnotherInstallerRuns() {
    InstanceMutex probe(kInstanceName);
    probe.Create();
    return !probe.IsHeld();
  }

  test::TempDir runtime_;
  std::string saved_;
};

// Records the order of the steps and what the process looked like at each of them.
class RecordingSteps : public StartupSteps {
 public:
  explicit RecordingSteps(InstallerSettings& settings, std::function<bool()> anotherRuns)
      : settings_(settings), anotherRuns_(std::move(anotherRuns)) {}

  void InstallCrashFilter() override { Note("crash filter"); }
  int InitHttpLibrary() override {
    Note("http init");
    return httpInitResult;
  }
  void CleanupHttpLibrary() override { Note("http cleanup"); }
  void InitAnalytics() override {
    Note("analytics init");
    downloadTypeAtAnalytics = settings_.DownloadType;
  }
  void ReleaseAnalytics() override { Note("analytics release"); }
  bool PrepareSkin() override {
    Note("skin");
    downloadTypeAtSkin = settings_.DownloadType;
    return hasWindowSystem;
  }
  bool CreateMainWindow() override {
    Note("window create");
    return windowCreated;
  }
  void CenterMainWindow() override { Note("window centre"); }
  void RunMainWindowModal() override { Note("window modal"); }
  void DestroyMainWindow() override { Note("window destroy"); }
  int RunUnattendedInstall() override {
    Note("unattended");
    return 3;
  }
  void SayAnotherInstanceRuns() override { Note("another instance"); }
  void BringRunningInstallerToFront() override { Note("bring to front"); }

  int httpInitResult = 0;
  bool hasWindowSystem = true;
  bool windowCreated = true;
  std::vector<std::string> order;
  std::vector<bool> guardHeld;  // whether the single-instance guard was held at each step
  int downloadTypeAtAnalytics = -100;
  int downloadTypeAtSkin = -100;

 private:
  void Note(const char* step) {
    order.push_back(step);
    guardHeld.push_back(anotherRuns_());
  }
  InstallerSettings& settings_;
  std::function<bool()> anotherRuns_;
};

using InstallerEntry = PrivateRuntimeFolder;

TEST_F(InstallerEntry, StartsAndShutsDownInTheFixedOrder) {
  InstallerSettings settings;
  RecordingSteps steps(settings, [this] { return AnotherInstallerRuns(); });
  int result = RunInstaller(settings, {L"quorvane-setup", L"-downloadtype=3"}, steps);
  EXPECT_EQ(result, 0);
  std::vector<std::string> expected = {
      "crash filter",  "http init",    "analytics init",    "skin",         "window create",
      "window centre", "window modal", "analytics release", "http cleanup", "window destroy"};
  EXPECT_EQ(steps.order, expected);
  // The guard is taken after the HTTP library and held through the window's destruction.
  std::vector<bool> held = {false, false, true, true, true, true, true, true, true, true};
  EXPECT_EQ(steps.guardHeld, held);
  EXPECT_FALSE(AnotherInstallerRuns()) << "the guard is released on return";
  // Analytics comes up before the command line is applied; the skin after.
  EXPECT_EQ(steps.downloadTypeAtAnalytics, 1);
  EXPECT_EQ(steps.downloadTypeAtSkin, 3);
  EXPECT_TRUE(settings.CurlReady);
}

TEST_F(InstallerEntry, SilentRunReplacesTheWindowAndGivesItsExitCode) {
  InstallerSettings settings;
  RecordingSteps steps(settings, [] { return false; });
  EXPECT_EQ(RunInstaller(settings, {L"quorvane-setup", L"-silent=true"}, steps), 3);
  std::vector<std::string> expected = {"crash filter", "http init",         "analytics init",
                                       "unattended",   "analytics release", "http cleanup"};
  EXPECT_EQ(steps.order, expected);
}

TEST_F(InstallerEntry, AWindowThatCannotBeShownEndsTheRunInOrderWithExitCodeOne) {
  const struct {
    bool hasWindowSystem;
    bool windowCreated;
    std::vector<std::string> steps;
  } cases[] = {
      {false, true, {"skin"}},
      {true, false, {"skin", "window create"}},
  };
  for (const auto& c : cases) {
    InstallerSettings settings;
    RecordingSteps steps(settings, [] { return false; });
    steps.hasWindowSystem = c.hasWindowSystem;
    steps.windowCreated = c.windowCreated;
    EXPECT_EQ(RunInstaller(settings, {L"quorvane-setup"}, steps), kExitNoWindow);
    std::vector<std::string> expected = {"crash filter", "http init", "analytics init"};
    expected.insert(expected.end(), c.steps.begin(), c.steps.end());
    expected.insert(expected.end(), {"analytics release", "http cleanup", "window destroy"});
    EXPECT_EQ(steps.order, expected);
    EXPECT_FALSE(AnotherInstallerRuns()) << "the guard is released";
  }
}

// A second start leaves at once; one with a window first brings the running installer's
// window forward, an unattended one says that another runs.
TEST_F(InstallerEntry, SecondInstanceLeavesAtOnce) {
  InstanceMutex first(kInstanceName);
  first.Create();
  ASSERT_TRUE(first.IsHeld());
  const struct {
    const wchar_t* mode;
    std::vector<std::string> order;
  } cases[] = {
      {L"-silent=false", {"crash filter", "http init", "bring to front"}},
      {L"-silent=true", {"crash filter", "http init", "another instance"}},
  };
  for (const auto& c : cases) {
    InstallerSettings settings;
    RecordingSteps steps(settings, [] { return false; });
    EXPECT_EQ(RunInstaller(settings, {L"quorvane-setup", L"-downloadtype=3", c.mode}, steps), -1);
    EXPECT_EQ(steps.order, c.order);  // no analytics, no window, no HTTP cleanup
    EXPECT_EQ(settings.DownloadType, 1) << "the command line is not applied";
  }
}

TEST_F(InstallerEntry, HttpLibraryFailureClearsCurlReadyAndStillShowsTheWindow) {
  InstallerSettings settings;
  RecordingSteps steps(settings, [] { return false; });
  steps.httpInitResult = 2;
  EXPECT_EQ(RunInstaller(settings, {L"quorvane-setup"}, steps), 0);
  EXPECT_FALSE(settings.CurlReady);
  EXPECT_NE(std::find(steps.order.begin(), steps.order.end(), "window modal"), steps.order.end());
}

TEST_F(InstallerEntry, AnalyticsSwitchedOffOnTheCommandLineIsNotReleased) {
  InstallerSettings settings;
  RecordingSteps steps(settings, [] { return false; });
  RunInstaller(settings, {L"quorvane-setup", L"-isenableappanalytics=false"}, steps);
  EXPECT_NE(std::find(steps.order.begin(), steps.order.end(), "analytics init"), steps.order.end());
  EXPECT_EQ(std::find(steps.order.begin(), steps.order.end(), "analytics release"),
            steps.order.end());
}

// The real installer binary, copied beside a configuration file of its own.
class InstallerProcess : public PrivateRuntimeFolder {
 protected:
  void SetUp() override {
    PrivateRuntimeFolder::SetUp();
    std::filesystem::copy_file(test::BinPath("quorvane-setup"), exe_);
  }
  test::ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), exe_);
    // Analytics keeps its files in the private folder too, not in the user's home. Without a
    // display the run goes through start-up and shutdown with no window to show.
    return test::RunProgram(args, {{"XDG_RUNTIME_DIR", runtime_.Path()},
                                   {"XDG_DATA_HOME", runtime_ / "data"},
                                   {"DISPLAY", ""}});
  }
  test::TempDir folder_;
  std::string exe_ = folder_ / "quorvane-setup";
};

TEST_F(InstallerProcess, AppliesFileThenCommandLineAndSaysAWindowNeedsADisplay) {
  test::WriteFile(folder_ / "KeltoriInstallerConfig.ini",
                  "[Install]\nDownloadUrl=http://pkg.test/${ROUTE}/q.exe\nDownloadType=3\n"
                  "DownloadScale=0.5\n");
  auto result = Run({"-downloadtype=2", "-language=4", "-instcmd=-x y"});
  EXPECT_EQ(result.exitCode, kExitNoWindow) << result.err;
  EXPECT_NE(result.err.find("quorvane-setup: the installer window needs an X display"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("(RunInstaller)<"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("settings: DownloadUrl=http://pkg.test/download_silent/q.exe "
                            "DownloadType=2 DownloadScale=0.5 IsCheckNet=1 "
                            "IsEnableAppAnalytics=1 Language=4 InstallNew=0 CurlReady=1 "
                            "InstCmd=-x y"),
            std::string::npos)
      << result.err;
}

TEST_F(InstallerProcess, SecondInstallerExitsWhileTheFirstRuns) {
  // The first installer writes a settings line far larger than a pipe holds, so it stays
  // blocked in its own start-up, holding the guard, until the test reads its output.
  // 100 KiB: more than a pipe holds (64 KiB), less than one argument may carry (128 KiB).
  int errPipe[2];
  ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
  std::string hugeSwitch = "-instcmd=" + std::string(100 * 1024, 'x');
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (runtime_ / "data").c_str(), 1);
    unsetenv("DISPLAY");
    execl(exe_.c_str(), exe_.c_str(), hugeSwitch.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errPipe[1]);
  pollfd readable{errPipe[0], POLLIN, 0};
  ASSERT_EQ(poll(&readable, 1, 60000), 1) << "the first installer never logged";

  auto second = Run({});
  EXPECT_EQ(second.exitCode, 255);

  std::string output;
  char buffer[65536];
  for (ssize_t got; (got = read(errPipe[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, got);
  close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitNoWindow);
  EXPECT_NE(output.find(std::string(100 * 1024, 'x')), std::string::npos);
}

TEST_F(InstallerProcess, RefusesToRunBesideAnotherInstaller) {
  InstanceMutex running(kInstanceName);
  running.Create();
  ASSERT_TRUE(running.IsHeld());
  auto refused = Run({});
  EXPECT_EQ(refused.exitCode, 255);  // -1
  EXPECT_EQ(refused.err.find("settings:"), std::string::npos) << "it stopped before start-up";
  EXPECT_EQ(refused.out, "");
  // A script running the unattended install gets one line that says why.
  auto unattended = Run({"-silent=true"});
  EXPECT_EQ(unattended.exitCode, 255);
  EXPECT_EQ(unattended.out,
            "Refused: another Vaelquist installer is running; try again when it has finished\n");

  running.Release();
  EXPECT_EQ(Run({}).exitCode, kExitNoWindow) << "it went on to the window";
}

// The real installer run by a user whose surroundings other accounts had a hand in: a user
// id of its own (no account entry), so that nothing is shared with other tests.
class InstallerAmongOtherUsers : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "running as another user needs the superuser";
    chmod(folder_.Path().c_str(), 0755);
    std::filesystem::copy_file(test::BinPath("quorvane-setup"), exe_);
    chmod(exe_.c_str(), 0755);
    std::filesystem::create_directory(home_);
    ASSERT_EQ(chown(home_.c_str(), user_, user_), 0);
    chmod(home_.c_str(), 0700);
  }

  // The variables the runs share; XDG_RUNTIME_DIR is each test's own.
  std::map<std::string, std::string> Environment(const std::string& runtime) const {
    return {{"HOME", home_},        {"XDG_RUNTIME_DIR", runtime},
            {"XDG_CACHE_HOME", ""}, {"XDG_CONFIG_HOME", ""},
            {"XDG_DATA_HOME", ""},  {"APPDATA", ""},
            {"TMPDIR", ""},         {"DISPLAY", ""}};
  }
  // Without a display: start-up and shutdown with no window to show.
  test::ProgramResult Run(const std::string& runtime) {
    std::string id = std::to_string(user_);
    return test::RunProgram(
        {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", exe_},
        Environment(runtime));
  }

  uid_t user_ = test::UnusedUserId();
  test::TempDir folder_;
  std::string exe_ = folder_ / "quorvane-setup";
  std::string home_ = folder_ / "home";
};

// After su the environment still names the first user's runtime folder, and another
// account holds /tmp/quorvane-<uid>: the installer runs, and still only once at a time.
TEST_F(InstallerAmongOtherUsers, RunsWhenTheUsualLockFoldersBelongToOthers) {
  test::StrangersTmpFolder taken(user_);
  std::string runtime = folder_.Path();  // root's folder, not the user's
  auto first = Run(runtime);
  EXPECT_EQ(first.exitCode, kExitNoWindow) << first.err;

  // An installer of the same user holds the lock: the next one leaves at once.
  int held[2];
  int release[2];
  ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(held[0]);
    close(release[1]);
    bool dropped = setgroups(0, nullptr) == 0 && setresgid(user_, user_, user_) == 0 &&
                   setresuid(user_, user_, user_) == 0;
    for (const auto& [name, value] : Environment(runtime)) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    InstanceMutex mutex(kInstanceName);
    if (dropped)
      mutex.Create();
    char answer = mutex.IsHeld() ? 'y' : 'n';
    (void)!write(held[1], &answer, 1);
    (void)!read(release[0], &answer, 1);  // returns once the test closes its end
    _exit(0);
  }
  close(held[1]);
  close(release[0]);
  char answer = 0;
  EXPECT_EQ(read(held[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(Run(runtime).exitCode, 255);
  close(release[1]);
  close(held[0]);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(Run(runtime).exitCode, kExitNoWindow);
}

// A lock file root left in the user's runtime folder (say, an installer run with sudo) does
// not keep the user's installers out.
TEST_F(InstallerAmongOtherUsers, RunsDespiteALockFileRootLeftBehind) {
  std::string runtime = home_ + "/runtime";
  std::filesystem::create_directory(runtime);
  std::string lock =
      runtime + "/" +
      platform::NativePath(std::wstring(InstanceMutex::kPrefix) + kInstanceName + L".lock");
  test::WriteFile(lock, "");
  chmod(lock.c_str(), 0600);
  ASSERT_EQ(chown(runtime.c_str(), user_, user_), 0);
  chmod(runtime.c_str(), 0700);
  auto result = Run(runtime);
  EXPECT_EQ(result.exitCode, kExitNoWindow) << result.err;
}

}  // namespace
