// The real start-up steps of the installer process.
#pragma once

#include "app/installer_entry.h"

class InstallerStartupSteps : public StartupSteps {
 public:
  void InstallCrashFilter() override;
  int InitHttpLibrary() override;
  void CleanupHttpLibrary() override;
  void InitAnalytics() override;
  void ReleaseAnalytics() override;
  // The skin framework and the main window are not part of this build yet: with no window
  // to create, the modal run returns at once and shutdown follows.
  void PrepareSkin() override {}
  void CreateMainWindow() override {}
  void CenterMainWindow() override {}
  void RunMainWindowModal() override {}
  void DestroyMainWindow() override {}
  int RunUnattendedInstall() override;
  void SayAnotherInstanceRuns() override;
};
