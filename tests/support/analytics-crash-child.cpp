// Brings up the installer's analytics with the collector given as the argument, installs
// the installer's crash filter, makes one report and crashes. The test then looks at what
// reached the collector (or was kept for the next run).
#include <csignal>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "app/installer_startup_steps.h"
#include "platform/text_encoding.h"

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  InstallerSettings& settings = InstallerSettings::Instance();
  settings.AnalyticsServerUrl = platform::Utf8ToWide(argv[1]);
  InstallerStartupSteps steps;
  steps.InstallCrashFilter();
  steps.InitAnalytics();
  trackInstallerClick(L"立即安装", {{L"AB", L"IN"}});
  std::raise(SIGSEGV);
  return 0;
}
