// Runs the downloaded product package (a silent installer) as a hidden child process and
// turns the status lines it prints into stage reports:
//
//   2001 watcher started          2002 progress (the number)     2003 succeeded
//   2004 failed (0.0 "State=Fail", 1000.0 "Error=", 2.0 not started, 1.0 no package path,
//        3.0 ended by a signal or with a non-zero status without a final state)
//   3000 installed folder         3001 product executable        3002 product uninstaller
//   3003 uninstall entry          3004 address to open           3005 start-up style (0 to 2)
//   3007 top-show detention       3008 finish-close detention    3009 message from the package
//
// The owner sets the choices (the public fields) and calls Run() for each install; every
// report comes from the watcher thread ("ABDEF").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "install/status_child.h"
#include "utils/stage_reporting.h"
#include "utils/thread.h"

class CInstaller {
 public:
  // Results of Parse.
  static constexpr int kNoFinalState = 0;
  static constexpr int kSucceeded = 1;
  static constexpr int kFailed = 1000;

  // `packagePath` is the package's full path already enclosed in double quotes.
  CInstaller(StageCallback callback, std::wstring packagePath, std::wstring installDir,
             bool desktopShortcut, bool quickLaunch, bool adminAccount);
  CInstaller(const CInstaller&) = delete;
  CInstaller& operator=(const CInstaller&) = delete;
  // Reports nothing more and waits for the watcher, which waits for a package that still
  // runs: a package is never cut off in the middle of its work.
  ~CInstaller();

  // Waits for the previous watcher (and its package) to end, builds the command line and
  // starts a new watcher; returns at once.
  void Run();

  // Waits for the current watcher, if any, to end (its package has ended by then).
  void Wait();

  // The package's command line from the current choices.
  std::wstring BuildCommandLine() const;

  // Handles the status lines in `text` (reports included) and returns kNoFinalState, or
  // the last final state reported: kSucceeded or kFailed.
  int Parse(const std::wstring& text);

  const std::wstring& PackagePath() const { return packagePath_; }
  // The command line built by the last Run().
  const std::wstring& CommandLine() const { return commandLine_; }
  // Code page of the package's output: 0 (the system's) until an "Encode=" line changes it.
  // Kept across runs; read it while no watcher runs.
  unsigned CodePage() const { return codePage_; }
  // Major, minor and patch from "InstallVersion=", zero until reported; kept across runs.
  const std::array<int32_t, 3>& InstallVersion() const { return installVersion_; }

  // The choices for the next Run().
  std::wstring InstallDir;
  bool CreateDesktopShortcut;  // "-dsc"
  bool CreateQuickLaunch;      // "-ssc"
  bool AdminAccount;           // "-adminact"
  bool ProcessAdmin = true;    // "-authorizationact"
  std::wstring InstallLanguage;
  std::wstring ExtraSwitches;  // appended as they stand, before the folder

 private:
  int Watch();
  // The handling of one line; kNoFinalState unless the line reports a final state.
  int ParseLine(std::wstring_view line);
  int ParseState(std::wstring_view value);
  void ParseEncode(std::wstring_view value);
  void ParseInstallVersion(std::wstring_view value);
  void Report(int code, double value, const std::wstring& text = L"");

  ReportGate gate_;
  const std::wstring packagePath_;
  std::wstring commandLine_;
  unsigned codePage_ = 0;
  std::array<int32_t, 3> installVersion_ = {0, 0, 0};
  StatusChild child_;
  std::unique_ptr<Utils::Thread> watcher_;
};
