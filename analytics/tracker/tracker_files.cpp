/*
 * Picks the tracker's data folder and configuration file. A path named by the Set.ini beside the
 * executable wins; otherwise the files go in a per-application folder under local application
 * data. Either way the folder is created before the paths are returned. DefaultLogPath builds on
 * the returned folder, so it yields "" whenever FindTrackerFiles chose none.
 */
#include "analytics/tracker/tracker_files.h"

#include <algorithm>

#include "platform/ini_file.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "utils/folders.h"

namespace keltori::tracking {

namespace {

// The desktop system finds "Set.ini" whatever its case; the installer writes "set.ini".
constexpr const wchar_t* kSetIniNames[] = {L"Set.ini", L"set.ini"};

// The first name that exists is the one read, and the search stops there even when its key is
// absent or empty; "" then comes back and the caller falls back to the default folder.
std::string PointedConfigFile(const std::wstring& exeFolder) {
  for (const wchar_t* name : kSetIniNames) {
    std::wstring setIni = platform::JoinPath(exeFolder, name);
    if (!platform::PathExists(setIni))
      continue;
    std::wstring value =
        platform::ReadPrivateProfileValue(setIni, L"Install", L"KTAnalyticsIni").value_or(L"");
    std::replace(value.begin(), value.end(), L'\\', L'/');
    return platform::WideToUtf8(value);
  }
  return "";
}

bool CreateFolder(const std::string& folder) {
  return Utils::CreateDirectoryTree(platform::Utf8ToWide(folder));
}

}  // namespace

TrackerFiles FindTrackerFiles(const std::wstring& exeFolder, const std::string& appName) {
  std::string pointed = PointedConfigFile(exeFolder);
  // A pointed value with no "/", such as "" or a bare "a.ini", is ignored. A value like
  // "C:\x\a.ini", after the backslash swap, gives folder "C:/x/" and file "C:/x/a.ini".
  size_t slash = pointed.rfind('/');
  if (slash != std::string::npos) {
    TrackerFiles files{pointed.substr(0, slash + 1), pointed};
    CreateFolder(files.dataFolder);
    return files;
  }
  std::string base = platform::WideToUtf8(platform::LocalAppDataFolder());
  if (base.empty())
    return {};  // no home to keep files in
  std::string folder = base + "/KTLocal/" + appName + "/";
  CreateFolder(folder);
  return {folder, folder + appName + "_KTSConfigure.ini"};
}

std::string DefaultLogPath(const TrackerFiles& files, const std::string& appName) {
  return files.dataFolder.empty() ? "" : files.dataFolder + appName + "_KTSLog.txt";
}

}  // namespace keltori::tracking
