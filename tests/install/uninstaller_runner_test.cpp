/*
 * Tests UnInstaller, which is built with a stage callback, the path of the uninstaller copy and
 * the old folder, then started and waited on. The command line is checked both as text and as the
 * arguments a status-child link receives. Parse is fed status text directly, with no process. Runs
 * of scripted children and of the demo package check the full order of reports. Every checked run
 * reports UNIST_CODE_PROGRESS 0.0 first, except when the copy is missing.
 */
#include "install/uninstaller_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/install/scripted_child.h"
#include "tests/support/lib/stage_reports.h"
#include "tests/test_util.h"
#include "utils/process_helpers.h"

namespace {

// The report text expected whenever State=Fail is parsed, in the Parse cases and the run cases
// alike.
const std::wstring kFailText = L"安装包卸载失败";

std::string TrueFalse(bool flag) {
  return flag ? "true" : "false";
}

// Derives the expected -adminact flag on the machine that runs the test, so the expectations hold
// for admin and non-admin users alike.
bool ConsoleUserIsAdmin() {
  std::wstring user;
  return Utils::GetConsoleUserName(user) && Utils::IsAdminAccount(user);
}

// ---------------------------------------------------------------------------------------
// The command line

TEST(UnInstaller, CommandLineQuotesTheProgramAndEndsWithTheQuotedOldFolder) {
  // No callback is needed just to build the command line. Both paths hold a blank, so both must
  // come out quoted.
  UnInstaller runner(nullptr, L"/tmp/Temp Work/Quorvane_un_asa.exe", L"/opt/Old Quorvane");
  const std::wstring flags = platform::FromNativePath(
      " /S -adminact=" + TrueFalse(ConsoleUserIsAdmin()) +
      " -authorizationact=" + TrueFalse(Utils::IsProcessAdmin()) + " -console=show");
  // The program comes first in quotes, then the flags, then _?= with the quoted old folder as the
  // last argument.
  EXPECT_EQ(runner.BuildCommandLine(),
            L"\"/tmp/Temp Work/Quorvane_un_asa.exe\"" + flags + L" _?=\"/opt/Old Quorvane\"");
}

TEST(UnInstaller, UninstallerReceivesTheArguments) {
  test::TempDir dir;
  ScriptedChild uninstaller(dir / "Temp Work/Quorvane_un_asa.exe", {});
  StageReports reports;
  UnInstaller runner(reports.Callback(), uninstaller.WidePath(), L"/opt/Old Quorvane");
  runner.Start();
  runner.Wait();
  // The child sees the quotes removed: the folder with its blank arrives as the single argument
  // "_?=/opt/Old Quorvane".
  EXPECT_EQ(uninstaller.Argv(),
            (std::vector<std::string>{uninstaller.Path(), "/S",
                                      "-adminact=" + TrueFalse(ConsoleUserIsAdmin()),
                                      "-authorizationact=" + TrueFalse(Utils::IsProcessAdmin()),
                                      "-console=show", "_?=/opt/Old Quorvane"}));
  // After a run, CommandLine gives the same text that BuildCommandLine builds.
  EXPECT_EQ(runner.CommandLine(), runner.BuildCommandLine());
  EXPECT_EQ(reports.All(), (std::vector<StageReport>{{UNIST_CODE_PROGRESS, 0.0, L""},
                                                     {UNIST_CODE_SUCCESS, 1.0, L""}}));
}

// The demo product's own uninstaller removes the old version from folders whose names
// the command line could split or trim.
TEST(UnInstaller, DemoUninstallerRemovesAnOldVersionWhateverBlanksItsFolderHolds) {
  test::TempDir dir;
  const std::string copy = dir / "Temp Work/Quorvane_un_asa.exe";
  std::filesystem::create_directories(dir / "Temp Work");
  std::filesystem::copy_file(test::BinPath("demo-package"), copy);
  const char* const kProductFiles[] = {"Quorvane.exe", "uninst.exe", "version.txt"};
  struct Run {
    std::string folder;
    StageReports reports;
    std::unique_ptr<UnInstaller> runner;
  };
  std::vector<std::unique_ptr<Run>> runs;
  // Two blanks in a row, a leading blank, a trailing blank and a tab must each survive quoting
  // intact.
  for (const char* name : {"two  blanks", " leading blank", "trailing blank ", "a\ttab"}) {
    auto run = std::make_unique<Run>();
    run->folder = dir / name;
    std::filesystem::create_directories(run->folder);
    for (const char* file : kProductFiles)
      test::WriteFile(run->folder + "/" + file, "old");
    // Side by side: the demo uninstaller takes its time for a person to watch.
    run->runner =
        std::make_unique<UnInstaller>(run->reports.Callback(), platform::FromNativePath(copy),
                                      platform::FromNativePath(run->folder));
    // All four runners are started before any Wait, so the uninstallers run at once. runner is
    // declared after reports, so it is destroyed first.
    run->runner->Start();
    runs.push_back(std::move(run));
  }
  for (const auto& run : runs) {
    run->runner->Wait();
    for (const char* file : kProductFiles)
      EXPECT_FALSE(std::filesystem::exists(run->folder + "/" + file)) << run->folder << file;
    // The demo uninstaller's own report sequence, which is the same for each folder.
    EXPECT_EQ(run->reports.All(), (std::vector<StageReport>{{UNIST_CODE_PROGRESS, 0.0, L""},
                                                            {UNIST_CODE_PROGRESS, 0.3, L""},
                                                            {UNIST_CODE_PROGRESS, 1.0, L""},
                                                            {UNIST_CODE_SUCCESS, 0.0, L""}}))
        << run->folder;
  }
}

TEST(UnInstaller, CommandLineThatCannotBeBuiltSoundly) {
  test::TempDir dir;
  ScriptedChild quoted(dir / "a\"b/Quorvane_un_asa.exe", {});
  ScriptedChild plain(dir / "Quorvane_un_asa.exe", {});
  // The 1100-character old folder exceeds the 1023-character limit the case names.
  struct Case {
    std::wstring copy, oldDir;
  } cases[] = {
      {quoted.WidePath(), L"/opt/Quorvane"},         // a quote ends a quoted program path
      {plain.WidePath(), std::wstring(1100, L'd')},  // longer than 1023 characters
  };
  for (const Case& c : cases) {
    StageReports reports;
    UnInstaller runner(reports.Callback(), c.copy, c.oldDir);
    // Each case must yield an empty command line. Start then reports progress 0.0 and
    // UNIST_CODE_FAIL 2.0.
    EXPECT_EQ(runner.BuildCommandLine(), L"");
    runner.Start();
    runner.Wait();
    EXPECT_EQ(reports.All(), (std::vector<StageReport>{{UNIST_CODE_PROGRESS, 0.0, L""},
                                                       {UNIST_CODE_FAIL, 2.0, L""}}));
  }
  // plain is a runnable status-child, so its missing .argv shows the long-folder case never
  // started it.
  EXPECT_FALSE(std::filesystem::exists(plain.Path() + ".argv"));
}

// ---------------------------------------------------------------------------------------
// Parse

struct ParseCase {
  const char* name;
  std::wstring text;
  std::vector<StageReport> reports;
  int result;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << c.name;
}

class UnInstallerParse : public testing::TestWithParam<ParseCase> {};

// Parse returns the result number and sends reports through the callback as it goes, without
// starting any process.
TEST_P(UnInstallerParse, ReportsAndResult) {
  StageReports reports;
  UnInstaller runner(reports.Callback(), L"/u", L"/old");
  EXPECT_EQ(runner.Parse(GetParam().text), GetParam().result);
  EXPECT_EQ(reports.All(), GetParam().reports);
}

// Traced: "Progress=x" still reports progress, with 0.0. "Error=locked file\r\n" drops the \r.
// "State= Fail" with a leading blank still counts as Fail. Unknown states and the package's own
// keys give no report. The result is 1 after a final success, 1000 after an error or Fail, and 0
// otherwise. With Error followed by State=Success the later line decides, so the result is 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, UnInstallerParse,
    testing::Values(
        ParseCase{"TwoProgressLinesInOrder",
                  L"Progress=0.25\nProgress=x\r\nProgress=0.5\n",
                  {{UNIST_CODE_PROGRESS, 0.25, L""},
                   {UNIST_CODE_PROGRESS, 0.0, L""},
                   {UNIST_CODE_PROGRESS, 0.5, L""}},
                  0},
        ParseCase{"ErrorWithoutCarriageReturn",
                  L"Error=locked file\r\n",
                  {{UNIST_CODE_ERROR, 0.0, L"locked file"}},
                  1000},
        ParseCase{"StateSuccess", L"State=Success\r\n", {{UNIST_CODE_SUCCESS, 0.0, L""}}, 1},
        ParseCase{"StateFail", L"State= Fail", {{UNIST_CODE_ERROR, 0.0, kFailText}}, 1000},
        ParseCase{"StateUnknown", L"State=Busy", {}, 0},
        ParseCase{"PackageKeysAreNotKnown", L"InstPath=/x\nMessage=m\nEncode=UTF8", {}, 0},
        ParseCase{"LastFinalStateCounts",
                  L"Error=e\nState=Success",
                  {{UNIST_CODE_ERROR, 0.0, L"e"}, {UNIST_CODE_SUCCESS, 0.0, L""}},
                  1},
        ParseCase{"TooLongTextIsEmpty",
                  L"Error=" + std::wstring(772, L'e'),
                  {{UNIST_CODE_ERROR, 0.0, L""}},
                  1000}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(UnInstaller, EncodeKnowsOnlyUtf8) {
  UnInstaller runner(nullptr, L"/u", L"/old");
  // Each Encode line sets the code page anew. UTF8, with or without a \r, gives 65001, and
  // anything else brings it back to 0, so an earlier UTF8 does not carry over.
  const std::pair<std::wstring, unsigned> steps[] = {
      {L"Encode=UTF8\r", 65001}, {L"Encode=ACP", 0}, {L"Encode=UTF8", 65001}, {L"Encode=936", 0}};
  for (const auto& [line, codePage] : steps) {
    runner.Parse(line);
    EXPECT_EQ(runner.CodePage(), codePage) << platform::WideToUtf8(line);
  }
}

// ---------------------------------------------------------------------------------------
// A real uninstaller

struct RunCase {
  const char* name;
  std::vector<std::string> script;
  // The reports that follow the start report, which every run here sends first.
  std::vector<StageReport> afterStart;  // the reports after 5002 (0.0)
};

void PrintTo(const RunCase& c, std::ostream* out) {
  *out << c.name;
}

class UnInstallerRun : public testing::TestWithParam<RunCase> {};

// The start report followed by the case's own reports is compared in full, so an extra or a
// missing report fails the case.
TEST_P(UnInstallerRun, ReportsInOrder) {
  test::TempDir dir;
  ScriptedChild uninstaller(dir / "Temp Work/Quorvane_un_asa.exe", GetParam().script);
  StageReports reports;
  UnInstaller runner(reports.Callback(), uninstaller.WidePath(), L"/opt/Quorvane");
  runner.Start();
  runner.Wait();
  std::vector<StageReport> expected = {{UNIST_CODE_PROGRESS, 0.0, L""}};
  expected.insert(expected.end(), GetParam().afterStart.begin(), GetParam().afterStart.end());
  EXPECT_EQ(reports.All(), expected);
}

// Without a final state the exit decides: exit 3 or signal 9 gives UNIST_CODE_ERROR 3.0, with the
// code or signal in its text. A written State=Success outweighs exit 3. A NUL inside a line does
// not lose the State=Fail after it. With leave, success 1.0 comes without waiting for the process
// left behind, whose State=Fail never shows. A line cut across reads, or left unfinished before
// exit, is still parsed.
INSTANTIATE_TEST_SUITE_P(
    Uninstallers, UnInstallerRun,
    testing::Values(
        RunCase{"SilentCleanExitCountsAsSuccess", {"exit 0"}, {{UNIST_CODE_SUCCESS, 1.0, L""}}},
        // Without a final state, how the uninstaller ended is its verdict.
        RunCase{"ExitStatusWithoutFinalStateFails",
                {"exit 3"},
                {{UNIST_CODE_ERROR, 3.0, L"卸载程序异常退出，退出码 3"}}},
        RunCase{"SignalWithoutFinalStateFails",
                {"write Progress=0.5\\n", "signal 9"},
                {{UNIST_CODE_PROGRESS, 0.5, L""},
                 {UNIST_CODE_ERROR, 3.0, L"卸载程序异常退出，信号 9"}}},
        RunCase{"FinalStateOutweighsTheExitStatus",
                {"write State=Success\\n", "exit 3"},
                {{UNIST_CODE_SUCCESS, 0.0, L""}}},
        RunCase{"FailAfterANulInTheSameRead",
                {"write Progress=0.5\\x00\\nState=Fail\\n"},
                {{UNIST_CODE_PROGRESS, 0.5, L""}, {UNIST_CODE_ERROR, 0.0, kFailText}}},
        RunCase{"ProcessLeftBehindHoldsNothingBack",
                {"write Progress=0.5\\n", "leave 10000 State=Fail\\n"},
                {{UNIST_CODE_PROGRESS, 0.5, L""}, {UNIST_CODE_SUCCESS, 1.0, L""}}},
        RunCase{"ProgressThenSuccessWithCarriageReturns",
                {"write Progress=0.25\\r\\nProgress=0.5\\r\\n", "write State=Success\\r\\n"},
                {{UNIST_CODE_PROGRESS, 0.25, L""},
                 {UNIST_CODE_PROGRESS, 0.5, L""},
                 {UNIST_CODE_SUCCESS, 0.0, L""}}},
        RunCase{"FailThenMoreProgress",
                {"write State=Fail\\n", "write Progress=0.5\\n", "write Progress=0.75\\n"},
                {{UNIST_CODE_ERROR, 0.0, kFailText},
                 {UNIST_CODE_PROGRESS, 0.5, L""},
                 {UNIST_CODE_PROGRESS, 0.75, L""}}},
        RunCase{"FailCutBetweenReads",
                {"write Progress=0.1\\nSta", "write te=Fail\\n"},
                {{UNIST_CODE_PROGRESS, 0.1, L""}, {UNIST_CODE_ERROR, 0.0, kFailText}}},
        RunCase{"ErrorCutBetweenReads",
                {"write Error=disk", "write  busy\\r\\n"},
                {{UNIST_CODE_ERROR, 0.0, L"disk busy"}}},
        // Printed just before exiting, unfinished: still read, still a failure.
        RunCase{"ErrorRightBeforeExit",
                {"flood 1 Error=locked", "exit 0"},
                {{UNIST_CODE_ERROR, 0.0, L"locked"}}},
        RunCase{"Utf8AfterEncode",
                {"write Encode=UTF8\\n", "write Error=\\xe9\\x94\\x81\\xe5\\xae\\x9a\\n"},
                {{UNIST_CODE_ERROR, 0.0, L"锁定"}}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// A missing copy fails at once with UNIST_CODE_FAIL 1.0 and its text, and the start report is
// never sent.
TEST(UnInstaller, MissingCopy) {
  test::TempDir dir;
  StageReports reports;
  UnInstaller runner(reports.Callback(), platform::FromNativePath(dir / "Quorvane_un_asa.exe"),
                     L"/opt/Quorvane");
  runner.Start();
  runner.Wait();
  EXPECT_EQ(reports.All(),
            (std::vector<StageReport>{{UNIST_CODE_FAIL, 1.0, L"可执行卸载文件不存在"}}));
}

// Destroyed while the uninstaller works on: it is never cut off, and nothing is reported
// once the teardown has begun.
TEST(UnInstaller, TeardownWaitsForTheUninstaller) {
  // One case waits for a final state and the other only for progress, so teardown is tried both
  // after and before a result arrives.
  const std::pair<std::string, StageReport> cases[] = {
      {"write State=Success\\n", {UNIST_CODE_SUCCESS, 0.0, L""}},
      {"write Progress=0.5\\n", {UNIST_CODE_PROGRESS, 0.5, L""}},
  };
  for (const auto& [firstLine, awaited] : cases) {
    test::TempDir dir;
    const std::string marker = dir / "finished";
    // After its first line the script sleeps, then touches marker, so the marker exists only if
    // the child ran to its end.
    ScriptedChild uninstaller(dir / "Quorvane_un_asa.exe",
                              {firstLine, "sleep 200", "touch " + marker, "exit 0"});
    StageReports reports;
    {
      // The runner is destroyed as soon as the awaited report arrives, while the child is still
      // sleeping.
      UnInstaller runner(reports.Callback(), uninstaller.WidePath(), L"/opt/Quorvane");
      runner.Start();
      reports.WaitFor(awaited);
    }
    // The marker proves that teardown waited for the child. The awaited report staying last shows
    // that the later exit 0 added no report.
    EXPECT_TRUE(std::filesystem::exists(marker)) << firstLine;
    EXPECT_EQ(reports.All().back(), awaited);
  }
}

}  // namespace
