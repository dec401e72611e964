#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/installer_entry.h"
#include "app/installer_settings.h"
#include "app/installer_startup_steps.h"
#include "app/window_module.h"
#include "platform/text_encoding.h"

namespace {

// The settings are built from the defaults and the configuration file before main runs.
InstallerSettings& g_settings = InstallerSettings::Instance();

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // The shell has already split the command line: each argv element is one element.
  std::vector<std::wstring> commandLine;
  for (int i = 0; i < argc; ++i) {
    commandLine.push_back(platform::BytesToWide(argv[i], platform::kCodePageAnsi));
  }
  // The window's first frame waits for fontconfig's first load; start it now, so it runs
  // while the process sets up the rest and connects to the display. Without a display there
  // will be no window to draw; without the window module's libraries, the start-up steps
  // say so later.
  InstallerSettings asked = g_settings;
  asked.ParseCommandLine(commandLine);
  const char* display = std::getenv("DISPLAY");
  if (!asked.Silent && display != nullptr && *display != '\0') {
    if (const QuorvaneWindowApi* window = WindowModule::Instance().Api())
      window->preloadFonts();
  }
  InstallerStartupSteps steps;
  return RunInstaller(g_settings, commandLine, steps);
}
