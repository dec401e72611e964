// The real start-up steps of the installer process.
#pragma once

#include <memory>

#include "app/installer_entry.h"

class CMainWnd;

class InstallerStartupSteps : public StartupSteps {
 public:
  void InstallCrashFilter() override;
  int InitHttpLibrary() override;
  void CleanupHttpLibrary() override;
  void InitAnalytics() override;
  void ReleaseAnalytics() override;
  InstallerStartupSteps();
  ~InstallerStartupSteps() override;

  // The window goes on the X display named by DISPLAY; without one, it says that a display
  // (or -silent=true) is needed.
  bool PrepareSkin() override;
  bool CreateMainWindow() override;
  void CenterMainWindow() override;
  void RunMainWindowModal() override;
  void DestroyMainWindow() override;
  int RunUnattendedInstall() override;
  void SayAnotherInstanceRuns() override;

 private:
  std::unique_ptr<CMainWnd> window_;
};
