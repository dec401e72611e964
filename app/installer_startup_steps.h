// The real start-up steps of the installer process.
#pragma once

#include "app/installer_entry.h"

struct QuorvaneMainWindow;
struct QuorvaneWindowApi;

class InstallerStartupSteps : public StartupSteps {
 public:
  void InstallCrashFilter() override;
  int InitHttpLibrary() override;
  void CleanupHttpLibrary() override;
  void InitAnalytics() override;
  void ReleaseAnalytics() override;
  InstallerStartupSteps();
  ~InstallerStartupSteps() override;

  // The window goes on the X display named by DISPLAY, drawn by the window module; without
  // the module's libraries or a display, it says what is missing (or that -silent=true
  // needs neither).
  bool PrepareSkin() override;
  bool CreateMainWindow() override;
  void CenterMainWindow() override;
  void RunMainWindowModal() override;
  void DestroyMainWindow() override;
  int RunUnattendedInstall() override;
  void SayAnotherInstanceRuns() override;
  // The window is found by what the running installer recorded when it made its own.
  void BringRunningInstallerToFront() override;

 private:
  const QuorvaneWindowApi* api_ = nullptr;
  QuorvaneMainWindow* window_ = nullptr;
  bool windowRecorded_ = false;
};
