// Where the tracker keeps its files: the identity (configuration file), the local event log
// and the records not yet uploaded.
#pragma once

#include <string>

namespace keltori::tracking {

struct TrackerFiles {
  std::string dataFolder;  // ends with "/"; "" when no folder could be chosen
  std::string configFile;  // "" with it: the identity then lives in memory only
};

// The files of application `appName`, for an executable in `exeFolder`:
// - a "Set.ini" beside the executable whose "KTAnalyticsIni" (section "Install") names a
//   file path: that file, in its folder (an installed product keeps its files where the
//   installer pointed it; "\" is read as "/");
// - otherwise <local application data>/KTLocal/<appName>/<appName>_KTSConfigure.ini.
// The data folder is created with any missing parents.
TrackerFiles FindTrackerFiles(const std::wstring& exeFolder, const std::string& appName);

// The default path of the local event log, inside the data folder.
std::string DefaultLogPath(const TrackerFiles& files, const std::string& appName);

}  // namespace keltori::tracking
