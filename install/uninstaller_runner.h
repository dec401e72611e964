// Runs a copy of the previous version's uninstaller as a hidden child process and turns the
// status lines it prints into stage reports:
//
//   5002 started (0.0), then each progress report (the number)
//   5003 succeeded (0.0 from "State=Success", 1.0 when it ended without telling)
//   5004 not run (1.0 the copy is missing, 2.0 the process was not created)
//   5005 failed (0.0 with the "Error=" text, or "安装包卸载失败" for "State=Fail"; 3.0 when it
//        ended by a signal or with a non-zero status without a final state)
//
// Every report comes from the watcher thread ("UnInstaller").
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "install/status_child.h"
#include "utils/stage_reporting.h"
#include "utils/thread.h"

class UnInstaller {
 public:
  // Results of Parse.
  static constexpr int kNoFinalState = 0;
  static constexpr int kSucceeded = 1;
  static constexpr int kFailed = 1000;
  // The longest command line the uninstaller is started with, in wide characters.
  static constexpr size_t kMaxCommandLine = 1023;

  UnInstaller(StageCallback callback, std::wstring uninstallerCopy, std::wstring oldInstallDir);
  UnInstaller(const UnInstaller&) = delete;
  UnInstaller& operator=(const UnInstaller&) = delete;
  // Reports nothing more and waits for the watcher, which waits for an uninstaller that
  // still runs: it is never cut off in the middle of removing the old version.
  ~UnInstaller();

  // Builds the command line and starts the watcher; returns at once. A second Start()
  // first waits for the earlier watcher.
  void Start();

  // Waits for the current watcher, if any, to end (its uninstaller has ended by then).
  void Wait();

  // The uninstaller's command line, the old folder quoted as one "_?=" argument; "" when no
  // sound one exists (longer than kMaxCommandLine, or a program path with a double quote
  // in it), which is reported as a process that could not be created.
  std::wstring BuildCommandLine() const;

  // Handles the status lines in `text` (reports included) and returns kNoFinalState, or
  // the last final state reported: kSucceeded or kFailed.
  int Parse(const std::wstring& text);

  // The command line built by the last Start().
  const std::wstring& CommandLine() const { return commandLine_; }
  // Code page of the uninstaller's output: 0 (the system's) or 65001 after "Encode=UTF8".
  unsigned CodePage() const { return codePage_; }

 private:
  int Watch();
  int ParseLine(std::wstring_view line);
  void Report(int code, double value, const std::wstring& text = L"");

  ReportGate gate_;
  const std::wstring uninstallerCopy_;
  const std::wstring oldInstallDir_;
  std::wstring commandLine_;
  unsigned codePage_ = 0;
  StatusChild child_;
  std::unique_ptr<Utils::Thread> watcher_;
};
