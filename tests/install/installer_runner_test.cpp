/*
 * Checks how CInstaller runs a package and turns its Key=Value output lines into IST_CODE_*
 * reports, each with a number and a text, sent to a StageReports callback. BuildCommandLine is
 * checked as a string over parameterised wizard choices, and again through the argv that a real
 * ScriptedChild receives. Parse is fed text directly, which shows the keys, their values and the
 * result it returns. Run and Wait drive ScriptedChild programs whose steps write output, sleep,
 * exit or raise signals, showing the full report order, the verdict when no final state is
 * written, state kept across runs, and teardown waiting for the package.
 */
#include "install/installer_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/install/scripted_child.h"
#include "tests/support/lib/stage_reports.h"
#include "tests/test_util.h"

namespace {

// The text that comes with IST_CODE_FAIL when the package writes State=Fail, with value 0; an
// Error line instead carries its own text and the value 1000.
const std::wstring kFailText = L"安装包安装失败";

// CInstaller takes the package as a quoted token, and BuildCommandLine begins with that token
// unchanged.
std::wstring Quoted(const std::wstring& path) {
  return L"\"" + path + L"\"";
}

// ---------------------------------------------------------------------------------------
// The command line

struct CommandLineCase {
  const char* name;
  // desktop and quickLaunch become -dsc and -ssc, adminAccount becomes -adminact and processAdmin
  // becomes -authorizationact, as the cases below show.
  bool desktop, quickLaunch, adminAccount, processAdmin;
  std::wstring language, instCmd, installDir;
  std::wstring expectedTail;  // after the quoted package path
};

// Lets gtest print a failing parameter by its name instead of its bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

class CInstallerCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CInstallerCommandLine, IsBuiltFromTheChoices) {
  const CommandLineCase& c = GetParam();
  CInstaller runner(nullptr, L"\"/tmp/p/__Package_Quorvane.exe\"", c.installDir, c.desktop,
                    c.quickLaunch, c.adminAccount);
  runner.ProcessAdmin = c.processAdmin;
  runner.InstallLanguage = c.language;
  runner.ExtraSwitches = c.instCmd;
  EXPECT_EQ(runner.BuildCommandLine(), L"\"/tmp/p/__Package_Quorvane.exe\"" + c.expectedTail);
}

// Switches come in a fixed order: /S, -console=show, -version=1.0.0, -adminact, -authorizationact,
// -dsc and -ssc. Then -inslang follows only when a language is set, the extra switches follow
// verbatim, and -instdir with /D follow only when a folder is set.
INSTANTIATE_TEST_SUITE_P(
    Choices, CInstallerCommandLine,
    testing::Values(
        CommandLineCase{"NoFolderNoLanguage", true, true, true, true, L"", L"", L"",
                        L" /S -console=show -version=1.0.0 -adminact=true"
                        L" -authorizationact=true -dsc=true -ssc=true"},
        CommandLineCase{"EveryPart", true, false, false, false, L"zh_CN", L"-foo=1 -bar",
                        L"/opt/Quorvane",
                        L" /S -console=show -version=1.0.0 -adminact=false"
                        L" -authorizationact=false -dsc=true -ssc=false -inslang=\"zh_CN\""
                        L" -foo=1 -bar -instdir=\"/opt/Quorvane\" /D=/opt/Quorvane"},
        CommandLineCase{"FolderWithSpaces", false, true, true, true, L"", L"", L"/home/u/My Apps",
                        L" /S -console=show -version=1.0.0 -adminact=true"
                        L" -authorizationact=true -dsc=false -ssc=true"
                        L" -instdir=\"/home/u/My Apps\" /D=\"/home/u/My Apps\""},
        CommandLineCase{"FolderWithQuote", true, true, true, true, L"", L"", L"/tmp/a\" -dsc=false",
                        L" /S -console=show -version=1.0.0 -adminact=true"
                        L" -authorizationact=true -dsc=true -ssc=true"
                        L" -instdir=\"/tmp/a\\\" -dsc=false\" /D=\"/tmp/a\\\" -dsc=false\""},
        CommandLineCase{"FolderEndingInBackslash", true, true, true, true, L"", L"", L"C:\\Apps\\",
                        L" /S -console=show -version=1.0.0 -adminact=true"
                        L" -authorizationact=true -dsc=true -ssc=true"
                        L" -instdir=\"C:\\Apps\\\\\" /D=C:\\Apps\\"},
        CommandLineCase{"LanguageWithQuote", true, true, true, true, L"en\" -evil", L"", L"",
                        L" /S -console=show -version=1.0.0 -adminact=true"
                        L" -authorizationact=true -dsc=true -ssc=true"
                        L" -inslang=\"en\\\" -evil\""}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(CInstaller, PackageReceivesExactlyTheChosenArguments) {
  test::TempDir dir;
  // An empty script: the package writes nothing, which gives the silent-success report checked
  // below.
  ScriptedChild package(dir / "Package Folder/__Package_Quorvane.exe", {});
  const std::string installDir = dir / "Install \"Q\" -dsc=false";
  StageReports reports;
  CInstaller runner(reports.Callback(), Quoted(package.WidePath()),
                    platform::FromNativePath(installDir), false, true, true);
  runner.ProcessAdmin = false;
  runner.InstallLanguage = L"zh CN";
  runner.ExtraSwitches = L"-silentmode=1 -extra=\"a b\"";
  runner.Run();
  runner.Wait();

  // The child's argv shows the command line splitting as intended: the quotes are gone, the
  // escaped quote is back inside the folder, -extra="a b" arrives as the single argument -extra=a
  // b, and the blank in the language is kept.
  EXPECT_EQ(package.Argv(),
            (std::vector<std::string>{package.Path(), "/S", "-console=show", "-version=1.0.0",
                                      "-adminact=true", "-authorizationact=false", "-dsc=false",
                                      "-ssc=true", "-inslang=zh CN", "-silentmode=1", "-extra=a b",
                                      "-instdir=" + installDir, "/D=" + installDir}));
  // CommandLine gives the line actually used to start the package, which matches the built one.
  EXPECT_EQ(runner.CommandLine(), runner.BuildCommandLine());
  // With no output and a clean exit, the verdict is IST_CODE_SUCCESS with value 1.0, against 0.0
  // when the package itself writes State=Success.
  EXPECT_EQ(reports.All(), (std::vector<StageReport>{{IST_CODE_START, 0.0, L""},
                                                     {IST_CODE_PROGRESS, 0.0, L""},
                                                     {IST_CODE_SUCCESS, 1.0, L""}}));
}

// ---------------------------------------------------------------------------------------
// Parse, line by line

struct ParseCase {
  const char* name;
  std::wstring text;
  std::vector<StageReport> reports;
  // Parse returns 1 after State=Success, 1000 after State=Fail or Error, and 0 otherwise; the last
  // of these lines wins, as ErrorThenSuccess and SuccessThenError show.
  int result;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << c.name;
}

class CInstallerParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CInstallerParse, ReportsAndResult) {
  StageReports reports;
  // A fresh runner for each case, so no code page or version carries over from an earlier case.
  CInstaller runner(reports.Callback(), L"\"p\"", L"", true, true, true);
  EXPECT_EQ(runner.Parse(GetParam().text), GetParam().result);
  EXPECT_EQ(reports.All(), GetParam().reports);
}

// Keys match only at the start of a line and with exact case, so "progress" and " State" are
// ignored, as are unknown keys. A CR at the line end is dropped from the value, but spaces are
// trimmed only from State and StartupStyle, so InstPath keeps "/opt/My Q ". Progress reads as a
// double, with a non-number giving 0. The detentions read as unsigned 32-bit, so -1 gives
// 4294967295. StartupStyle maps NonStartup, AutoStartup and UserStartup to 0, 1 and 2, and
// anything else to 0. A value of 771 characters passes whole; one of 772 becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Keys, CInstallerParse,
    testing::Values(
        ParseCase{"Progress", L"Progress=42.5", {{IST_CODE_PROGRESS, 42.5, L""}}, 0},
        ParseCase{"ProgressNotANumber", L"Progress=abc", {{IST_CODE_PROGRESS, 0.0, L""}}, 0},
        ParseCase{"CarriageReturnIsNoPartOfAValue",
                  L"InstPath=/opt/My Q \r\nError=disk full\r\nMessage=done\r",
                  {{IST_CODE_INSTALL_PATH, 0.0, L"/opt/My Q "},
                   {IST_CODE_FAIL, 1000.0, L"disk full"},
                   {IST_CODE_MESSAGE, 0.0, L"done"}},
                  1000},
        ParseCase{"EmptyValue", L"InstPath=", {{IST_CODE_INSTALL_PATH, 0.0, L""}}, 0},
        ParseCase{"StateSuccessTrimmed", L"State= Success \r", {{IST_CODE_SUCCESS, 0.0, L""}}, 1},
        ParseCase{"StateFail", L"State=Fail", {{IST_CODE_FAIL, 0.0, kFailText}}, 1000},
        ParseCase{"StateUnknown", L"State=Done", {}, 0},
        ParseCase{
            "ExecutableFromBothKeys",
            L"ExePath=/q/Quorvane.exe\nStartExe=/q/start",
            {{IST_CODE_EXE_PATH, 0.0, L"/q/Quorvane.exe"}, {IST_CODE_EXE_PATH, 0.0, L"/q/start"}},
            0},
        ParseCase{
            "UninstallerFromBothKeys",
            L"UninstExePath=/q/un.exe\nUninstExe=/q/un2",
            {{IST_CODE_UNINSTALL_EXE, 0.0, L"/q/un.exe"}, {IST_CODE_UNINSTALL_EXE, 0.0, L"/q/un2"}},
            0},
        ParseCase{"UninstallEntry",
                  L"UninstEp=Quorvane",
                  {{IST_CODE_UNINSTALL_ENTRY, 0.0, L"Quorvane"}},
                  0},
        ParseCase{"Error", L"Error=disk full", {{IST_CODE_FAIL, 1000.0, L"disk full"}}, 1000},
        ParseCase{"DetentionsAreUnsigned",
                  L"TopShowDetention=-1\nFinsihCloseDetention=15\nTopShowDetention=x",
                  {{IST_CODE_TOP_SHOW_DETENTION, 4294967295.0, L""},
                   {IST_CODE_FINISH_CLOSE_DETENTION, 15.0, L""},
                   {IST_CODE_TOP_SHOW_DETENTION, 0.0, L""}},
                  0},
        ParseCase{"StartUrl",
                  L"StartUrl=https://q.example/?a=b",
                  {{IST_CODE_START_URL, 0.0, L"https://q.example/?a=b"}},
                  0},
        ParseCase{"StartupStyles",
                  L"StartupStyle=NonStartup\nStartupStyle=AutoStartup\n"
                  L"StartupStyle= UserStartup\r\nStartupStyle=Sometimes",
                  {{IST_CODE_STARTUP_STYLE, 0.0, L""},
                   {IST_CODE_STARTUP_STYLE, 1.0, L""},
                   {IST_CODE_STARTUP_STYLE, 2.0, L""},
                   {IST_CODE_STARTUP_STYLE, 0.0, L""}},
                  0},
        ParseCase{"Message", L"Message=你好", {{IST_CODE_MESSAGE, 0.0, L"你好"}}, 0},
        ParseCase{"SilentKeys", L"InstallVersion=1.2.3\nEncode=ACP", {}, 0},
        ParseCase{"UnknownAndMiscasedKeys", L"Unknown=1\nprogress=0.5\n State=Fail", {}, 0},
        ParseCase{"ErrorThenSuccess",
                  L"Error=a\nState=Success\n",
                  {{IST_CODE_FAIL, 1000.0, L"a"}, {IST_CODE_SUCCESS, 0.0, L""}},
                  1},
        ParseCase{"SuccessThenError",
                  L"State=Success\nError=late",
                  {{IST_CODE_SUCCESS, 0.0, L""}, {IST_CODE_FAIL, 1000.0, L"late"}},
                  1000},
        ParseCase{"LongestValue",
                  L"Message=" + std::wstring(771, L'm'),
                  {{IST_CODE_MESSAGE, 0.0, std::wstring(771, L'm')}},
                  0},
        ParseCase{"TooLongValueIsEmpty",
                  L"Message=" + std::wstring(772, L'm'),
                  {{IST_CODE_MESSAGE, 0.0, L""}},
                  0}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Each Encode line replaces the code page: UTF8 gives 65001, ACP gives 0, and a number such as 936
// is taken as is. Unknown text or 99999 gives 0, so a bad value resets the code page rather than
// keeping the previous one; a trailing CR is ignored.
TEST(CInstaller, EncodeSetsTheCodePage) {
  CInstaller runner(nullptr, L"\"p\"", L"", true, true, true);
  const std::pair<std::wstring, unsigned> steps[] = {
      {L"Encode=UTF8", 65001}, {L"Encode= ACP \r", 0},    {L"Encode=936", 936},
      {L"Encode=zzz", 0},      {L"Encode=UTF8\r", 65001}, {L"Encode=99999", 0},
  };
  for (const auto& [line, codePage] : steps) {
    runner.Parse(line);
    EXPECT_EQ(runner.CodePage(), codePage) << platform::WideToUtf8(line);
  }
}

// Starts at 0.0.0. A dotted version fills the three parts in order and a missing part becomes 0,
// so 2.5 gives 2,5,0 and replaces the earlier 1,7,9 whole.
TEST(CInstaller, InstallVersionIsKept) {
  CInstaller runner(nullptr, L"\"p\"", L"", true, true, true);
  EXPECT_EQ(runner.InstallVersion(), (std::array<int32_t, 3>{0, 0, 0}));
  runner.Parse(L"InstallVersion=1.7.9\r\n");
  EXPECT_EQ(runner.InstallVersion(), (std::array<int32_t, 3>{1, 7, 9}));
  runner.Parse(L"InstallVersion=2.5");
  EXPECT_EQ(runner.InstallVersion(), (std::array<int32_t, 3>{2, 5, 0}));
}

// ---------------------------------------------------------------------------------------
// A real package

struct RunCase {
  const char* name;
  // Each string is one ScriptedChild step: write, sleep, exit, signal, leave or flood.
  std::vector<std::string> script;
  std::vector<StageReport> afterStart;  // the reports after 2001 and 2002 (0.0)
};

void PrintTo(const RunCase& c, std::ostream* out) {
  *out << c.name;
}

class CInstallerRun : public testing::TestWithParam<RunCase> {};

// Run starts the package and Wait blocks until its watcher has finished, so all reports are in
// before the comparison.
TEST_P(CInstallerRun, ReportsInOrder) {
  test::TempDir dir;
  ScriptedChild package(dir / "Package Folder/__Package_Quorvane.exe", GetParam().script);
  StageReports reports;
  CInstaller runner(reports.Callback(), Quoted(package.WidePath()), L"/opt/Quorvane", true, true,
                    true);
  runner.Run();
  runner.Wait();
  // A package that starts gets IST_CODE_START, then IST_CODE_PROGRESS 0.0, before anything it
  // writes.
  std::vector<StageReport> expected = {{IST_CODE_START, 0.0, L""}, {IST_CODE_PROGRESS, 0.0, L""}};
  expected.insert(expected.end(), GetParam().afterStart.begin(), GetParam().afterStart.end());
  // In EncodeSwitchesLaterReads, each read is decoded with the code page in force when it arrived,
  // so its Encode=UTF8 line changes only later reads: the second read's two identical byte runs
  // decode alike.
  EXPECT_EQ(reports.All(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, CInstallerRun,
    testing::Values(
        RunCase{"FinalStateThenExit",
                {"write State=Success\\n", "sleep 50"},
                {{IST_CODE_SUCCESS, 0.0, L""}}},
        RunCase{"SilentCleanExitCountsAsSuccess", {"exit 0"}, {{IST_CODE_SUCCESS, 1.0, L""}}},
        // Without a final state, how the package ended is its verdict.
        RunCase{"ExitStatusWithoutFinalStateFails",
                {"write Progress=0.5\\n", "exit 7"},
                {{IST_CODE_PROGRESS, 0.5, L""}, {IST_CODE_FAIL, 3.0, L"安装包异常退出，退出码 7"}}},
        RunCase{"SignalWithoutFinalStateFails",
                {"write Progress=0.5\\n", "signal 15"},
                {{IST_CODE_PROGRESS, 0.5, L""}, {IST_CODE_FAIL, 3.0, L"安装包异常退出，信号 15"}}},
        RunCase{"FinalStateOutweighsTheExitStatus",
                {"write State=Success\\n", "exit 7"},
                {{IST_CODE_SUCCESS, 0.0, L""}}},
        RunCase{"FinalStateOutweighsTheSignal",
                {"write Error=disk full\\n", "signal 9"},
                {{IST_CODE_FAIL, 1000.0, L"disk full"}}},
        RunCase{"NulBytesAreOnlyBytes",
                {"write Progress=0.5\\n\\x00\\x00\\nError=after a nul\\n"},
                {{IST_CODE_PROGRESS, 0.5, L""}, {IST_CODE_FAIL, 1000.0, L"after a nul"}}},
        // The package has ended and its output is read: a process it left behind holding the
        // output open does not hold the verdict back.
        RunCase{"ProcessLeftBehindHoldsNothingBack",
                {"write Progress=0.5\\n", "leave 10000 Error=late\\n"},
                {{IST_CODE_PROGRESS, 0.5, L""}, {IST_CODE_SUCCESS, 1.0, L""}}},
        RunCase{"CarriageReturnLineEnds",
                {"write InstPath=/opt/Quorvane\\r\\nState=Success\\r\\n"},
                {{IST_CODE_INSTALL_PATH, 0.0, L"/opt/Quorvane"}, {IST_CODE_SUCCESS, 0.0, L""}}},
        RunCase{"ErrorThenSuccessInOneRead",
                {"write Error=disk full\\nState=Success\\n"},
                {{IST_CODE_FAIL, 1000.0, L"disk full"}, {IST_CODE_SUCCESS, 0.0, L""}}},
        RunCase{"FailCutBetweenReads",
                {"write Progress=0.25\\nSta", "write te=Fail\\n"},
                {{IST_CODE_PROGRESS, 0.25, L""}, {IST_CODE_FAIL, 0.0, kFailText}}},
        RunCase{"ErrorCutBetweenReads",
                {"write Err", "write or=no space\\n"},
                {{IST_CODE_FAIL, 1000.0, L"no space"}}},
        RunCase{"LastLineWithoutNewline",
                {"write Progress=0.5\\nState=Fail", "exit 0"},
                {{IST_CODE_PROGRESS, 0.5, L""}, {IST_CODE_FAIL, 0.0, kFailText}}},
        RunCase{"OutputAfterFinalStateIsDrained",
                {"write State=Success\\n", "flood 20000 Progress=0.5\\n"},
                {{IST_CODE_SUCCESS, 0.0, L""}}},
        // 安装 in GBK before "Encode=UTF8" takes effect, then in UTF-8.
        RunCase{
            "EncodeSwitchesLaterReads",
            {"write Encode=936\\n",
             "write Message=\\xb0\\xb2\\xd7\\xb0\\nEncode=UTF8\\nMessage=\\xb0\\xb2\\xd7\\xb0\\n",
             "write Message=\\xe5\\xae\\x89\\xe8\\xa3\\x85\\n"},
            {{IST_CODE_MESSAGE, 0.0, L"安装"},
             {IST_CODE_MESSAGE, 0.0, L"安装"},
             {IST_CODE_MESSAGE, 0.0, L"安装"},
             {IST_CODE_SUCCESS, 1.0, L""}}},
        RunCase{"EveryKeyInOrder",
                {"write Progress=10\\nInstPath=/opt/Q\\nInstallVersion=1.7.9\\n"
                 "ExePath=/opt/Q/Quorvane\\nUninstExe=/opt/Q/un\\nUninstEp=Quorvane\\n",
                 "write TopShowDetention=3\\nFinsihCloseDetention=4\\nStartUrl=https://q/\\n"
                 "StartupStyle=UserStartup\\nMessage=done\\nProgress=100\\n",
                 "write State=Success\\n"},
                {{IST_CODE_PROGRESS, 10.0, L""},
                 {IST_CODE_INSTALL_PATH, 0.0, L"/opt/Q"},
                 {IST_CODE_EXE_PATH, 0.0, L"/opt/Q/Quorvane"},
                 {IST_CODE_UNINSTALL_EXE, 0.0, L"/opt/Q/un"},
                 {IST_CODE_UNINSTALL_ENTRY, 0.0, L"Quorvane"},
                 {IST_CODE_TOP_SHOW_DETENTION, 3.0, L""},
                 {IST_CODE_FINISH_CLOSE_DETENTION, 4.0, L""},
                 {IST_CODE_START_URL, 0.0, L"https://q/"},
                 {IST_CODE_STARTUP_STYLE, 2.0, L""},
                 {IST_CODE_MESSAGE, 0.0, L"done"},
                 {IST_CODE_PROGRESS, 100.0, L""},
                 {IST_CODE_SUCCESS, 0.0, L""}}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// A package path that names no file fails with value 2.0 after the usual start reports; an empty
// path fails at once with value 1.0 and no progress report.
TEST(CInstaller, PackageThatCannotRun) {
  test::TempDir dir;
  StageReports reports;
  {
    CInstaller runner(reports.Callback(), Quoted(platform::FromNativePath(dir / "missing.exe")),
                      L"", true, true, true);
    runner.Run();
    runner.Wait();
  }
  EXPECT_EQ(reports.All(), (std::vector<StageReport>{{IST_CODE_START, 0.0, L""},
                                                     {IST_CODE_PROGRESS, 0.0, L""},
                                                     {IST_CODE_FAIL, 2.0, L""}}));
  reports.Clear();
  {
    CInstaller runner(reports.Callback(), L"", L"", true, true, true);
    runner.Run();
    runner.Wait();
  }
  EXPECT_EQ(reports.All(),
            (std::vector<StageReport>{{IST_CODE_START, 0.0, L""}, {IST_CODE_FAIL, 1.0, L""}}));
}

TEST(CInstaller, RunAgainWaitsForTheLastRunAndKeepsWhatItLearnt) {
  test::TempDir dir;
  ScriptedChild package(dir / "__Package_Quorvane.exe",
                        {"sleep 100", "write Encode=936\\nInstallVersion=2.3.4\\n"});
  StageReports reports;
  CInstaller runner(reports.Callback(), Quoted(package.WidePath()), L"", true, true, true);
  runner.Run();
  runner.Run();  // waits for the first watcher: the two runs never overlap
  runner.Wait();
  const std::vector<StageReport> oneRun = {
      {IST_CODE_START, 0.0, L""}, {IST_CODE_PROGRESS, 0.0, L""}, {IST_CODE_SUCCESS, 1.0, L""}};
  std::vector<StageReport> twoRuns = oneRun;
  twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
  EXPECT_EQ(reports.All(), twoRuns);

  // The code page announced by an earlier run still applies: 安装 in GBK.
  package.SetScript({"write Message=\\xb0\\xb2\\xd7\\xb0\\n"});
  reports.Clear();
  runner.Run();
  runner.Wait();
  EXPECT_EQ(reports.All(), (std::vector<StageReport>{{IST_CODE_START, 0.0, L""},
                                                     {IST_CODE_PROGRESS, 0.0, L""},
                                                     {IST_CODE_MESSAGE, 0.0, L"安装"},
                                                     {IST_CODE_SUCCESS, 1.0, L""}}));
  // Both values stay as the earlier runs left them, because the third run writes neither Encode
  // nor InstallVersion.
  EXPECT_EQ(runner.CodePage(), 936u);
  EXPECT_EQ(runner.InstallVersion(), (std::array<int32_t, 3>{2, 3, 4}));
}

// Destroyed while the package works on, after its verdict or before it: the package is
// never cut off, and nothing is reported once the teardown has begun.
TEST(CInstaller, TeardownWaitsForThePackage) {
  const std::pair<std::string, StageReport> cases[] = {
      {"write State=Success\\n", {IST_CODE_SUCCESS, 0.0, L""}},
      {"write Progress=0.5\\n", {IST_CODE_PROGRESS, 0.5, L""}},
  };
  for (const auto& [firstLine, awaited] : cases) {
    test::TempDir dir;
    const std::string marker = dir / "finished";
    // The marker is touched only after the 200 ms sleep, so its presence after the block shows the
    // destructor waited for the package to end.
    ScriptedChild package(dir / "__Package_Quorvane.exe",
                          {firstLine, "sleep 200", "touch " + marker, "exit 0"});
    StageReports reports;
    {
      CInstaller runner(reports.Callback(), Quoted(package.WidePath()), L"", true, true, true);
      runner.Run();
      reports.WaitFor(awaited);
    }
    EXPECT_TRUE(std::filesystem::exists(marker)) << firstLine;
    // The last report is the awaited one: the clean exit that follows gives no IST_CODE_SUCCESS
    // 1.0 once teardown has begun.
    EXPECT_EQ(reports.All().back(), awaited);
  }

  // Destroyed right after Run, whether or not the package has started yet.
  test::TempDir dir;
  ScriptedChild package(dir / "__Package_Quorvane.exe", {"sleep 50"});
  StageReports reports;
  {
    CInstaller runner(reports.Callback(), Quoted(package.WidePath()), L"", true, true, true);
    runner.Run();
  }
  // Only start and progress reports may appear; no verdict is reported, whatever point the package
  // had reached.
  for (const StageReport& report : reports.All())
    EXPECT_TRUE(report.code == IST_CODE_START || report.code == IST_CODE_PROGRESS) << report.code;
}

}  // namespace
