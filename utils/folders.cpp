#include "utils/folders.h"

#include <algorithm>

#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/win_defs.h"

namespace Utils {

namespace {

constexpr std::wstring_view kWorkFolderName = L"~KelToriTemp.92482B06FB471E17";

bool EnsureFolder(const std::wstring& path) {
  return platform::PathExists(path) || platform::CreateFolder(path) || platform::IsDirectory(path);
}

}  // namespace

std::wstring GetTempWorkDir() {
  std::wstring temp = platform::UserTempFolder();
  if (!platform::IsDirectory(temp))
    return L"";
  std::wstring workDir = platform::JoinPath(temp, kWorkFolderName) + L"/";
  if (workDir.size() > platform::kMaxPath)
    return L"";
  if (!platform::CreatePrivateFolder(workDir))
    return L"";
  return workDir;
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
