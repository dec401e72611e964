#include "utils/folders.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/folder_trust.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/win_defs.h"

namespace Utils {

namespace {

constexpr std::wstring_view kWorkFolderName = L"~KelToriTemp.92482B06FB471E17";
constexpr std::wstring_view kFreshWorkFolderPrefix = L"~KelToriTemp.";

bool EnsureFolder(const std::wstring& path) {
  return platform::PathExists(path) || platform::CreateFolderSafeFromOtherUsers(path) ||
         platform::IsDirectory(path);
}

// The work folder of each temporary folder: the predictable one, or a fresh private one
// when another account (or a link) holds that name. Once a fresh one is in use it stays in
// use for the rest of the process, so every caller finds the same files.
class WorkFolders {
 public:
  // The work folder without its trailing separator; "" when none can be had.
  std::wstring In(const std::wstring& temp) {
    std::lock_guard lock(mutex_);
    std::wstring& fresh = fresh_[temp];
    if (!fresh.empty() && platform::CreatePrivateFolder(fresh))
      return fresh;
    std::wstring predictable = platform::JoinPath(temp, kWorkFolderName);
    if (fresh.empty() && platform::CreatePrivateFolder(predictable))
      return predictable;
    fresh = platform::CreateFreshPrivateFolder(platform::JoinPath(temp, kFreshWorkFolderPrefix));
    return fresh;
  }

 private:
  std::mutex mutex_;
  std::map<std::wstring, std::wstring> fresh_;
};

WorkFolders& TheWorkFolders() {
  static WorkFolders folders;
  return folders;
}

// The temporary folder to work in: the user's, unless others could change it.
std::wstring WorkingTempFolder() {
  std::wstring temp = platform::UserTempFolder();
  if (!platform::IsDirectory(temp))
    return L"";
  if (platform::IsFolderSafeToCreateIn(temp))
    return temp;
  return platform::IsFolderSafeToCreateIn(L"/tmp") ? L"/tmp" : L"";
}

}  // namespace

std::wstring GetTempWorkDir() {
  std::wstring temp = WorkingTempFolder();
  if (temp.empty())
    return L"";
  std::wstring workDir = platform::JoinPath(temp, kWorkFolderName) + L"/";
  if (workDir.size() > platform::kMaxPath)
    return L"";
  std::wstring folder = TheWorkFolders().In(temp);
  return folder.empty() ? L"" : folder + L"/";
}

bool CreateDirectoryTree(std::wstring_view path) {
  if (path.empty() || path.size() > platform::kMaxPath)
    return false;
  // A typed path may use either separator; on this system only "/" separates.
  std::wstring native(path);
  std::replace(native.begin(), native.end(), L'\\', L'/');
  for (size_t slash = native.find(L'/', 1); slash != std::wstring::npos;
       slash = native.find(L'/', slash + 1)) {
    if (!EnsureFolder(native.substr(0, slash)))
      return false;
  }
  // Something that is not a folder at the end of the path is no success.
  return EnsureFolder(native) && platform::IsDirectory(native);
}

}  // namespace Utils
