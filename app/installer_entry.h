// The process entry: start-up in a fixed order, the main window, and teardown in a fixed
// order.
#pragma once

#include <string>
#include <vector>

class InstallerSettings;

// The steps of start-up and shutdown that belong to other parts of the installer (HTTP
// library, analytics, skin, main window). The entry calls them in its fixed order.
class StartupSteps {
 public:
  virtual ~StartupSteps() = default;

  virtual void InstallCrashFilter() = 0;
  virtual int InitHttpLibrary() = 0;  // 0 on success
  virtual void CleanupHttpLibrary() = 0;
  virtual void InitAnalytics() = 0;
  virtual void ReleaseAnalytics() = 0;
  // False when there is no window system to show the window on (it says why).
  virtual bool PrepareSkin() = 0;
  // False when the window could not be made (it says why).
  virtual bool CreateMainWindow() = 0;
  virtual void CenterMainWindow() = 0;
  virtual void RunMainWindowModal() = 0;
  virtual void DestroyMainWindow() = 0;
  // Instead of the window: the unattended install; returns the process's exit code.
  virtual int RunUnattendedInstall() = 0;
  // An unattended install that finds another installer running says so before it exits.
  virtual void SayAnotherInstanceRuns() = 0;
  // A start with a window that finds another installer running brings that one's window to
  // the front before it exits.
  virtual void BringRunningInstallerToFront() {}
};

inline constexpr wchar_t kInstanceName[] = L"Installer_Quorvane";
inline constexpr int kExitAnotherInstance = -1;
inline constexpr int kExitNoWindow = 1;

// Runs the installer. `commandLine` holds the command-line elements, program path first.
// Returns 0 after a normal run, -1 when another installer already runs, 1 when the window
// could not be shown, and the outcome of the unattended install when the settings ask for
// one.
int RunInstaller(InstallerSettings& settings, const std::vector<std::wstring>& commandLine,
                 StartupSteps& steps);

// What happens when the process crashes: two last reports to analytics.
void OnUnhandledException();
