// How the install pipeline works, decided by the program that starts it: built once at
// start-up and handed down, so the pipeline and its runners read no process-wide settings.
#pragma once

#include <string>

#include "download/download_options.h"

struct PipelineOptions {
  DownloadOptions download;
  // The older version is removed only once the product has quit: its uninstaller waits
  // while Quorvane.exe runs.
  bool waitForProductToQuit = false;
  // Extra switches for the package, appended to its command line as they stand.
  std::wstring packageSwitches;
  // The publisher's minisign public keys (one, or two separated by a comma). When set, a
  // package runs only with a valid signature by one of them; empty: no signature is asked.
  std::wstring publicKeys;
};
