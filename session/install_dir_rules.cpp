/*
 * Implements the folder rules as text operations on paths; only GetAnalyticsDataDir asks the
 * known-folder functions. SplitFolderName turns a path into a FolderName, which IsSameFolder
 * compares. CustomInstallDir uses that comparison to return the proposed default unchanged. Every
 * folder returned that is not empty ends in the product folder through JoinProductFolder.
 */
#include "session/install_dir_rules.h"

#include <algorithm>
#include <vector>

#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/win_defs.h"

namespace {

constexpr std::wstring_view kAdminAppDataFolder = L"velidra";
constexpr std::wstring_view kVendorDataFolder = L"KelToriData";

// A path broken into its folder names, as far as they matter for naming a folder.
struct FolderName {
  bool absolute = false;
  std::vector<std::wstring_view> parts;

  // Compares the absolute flag and the parts in order, so "/a" and "a" differ.
  bool operator==(const FolderName&) const = default;
};

FolderName SplitFolderName(std::wstring_view path) {
  FolderName name;
  name.absolute = !path.empty() && platform::IsPathSeparator(path.front());
  size_t start = 0;
  // Running while start equals the size takes the final component, e.g. "/a//b/" gives an absolute
  // name with parts "a" and "b", dropping the empty parts.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !platform::IsPathSeparator(path[end]))
      ++end;
    std::wstring_view part = path.substr(start, end - start);
    if (!part.empty() && part != L".")
      name.parts.push_back(part);
    start = end + 1;
  }
  return name;
}

}  // namespace

bool IsSameFolder(std::wstring_view a, std::wstring_view b) {
  if (a.empty() || b.empty())
    return false;
  return SplitFolderName(a) == SplitFolderName(b);
}

std::wstring JoinProductFolder(std::wstring_view base) {
  if (base.empty())
    return L"";
  return platform::JoinPath(base, kProductFolderName);
}

std::wstring ChooseDefaultInstallDir(const DefaultDirFacts& facts) {
  // An earlier folder is reused only while its uninstaller file exists; otherwise the admin rule
  // decides.
  if (!facts.existingInstallDir.empty() && facts.existingUninstallerIsFile)
    return facts.existingInstallDir;
  if (facts.consoleUserIsAdmin && facts.processIsAdmin && !facts.appDataFolder.empty())
    return JoinProductFolder(platform::JoinPath(facts.appDataFolder, kAdminAppDataFolder));
  return JoinProductFolder(facts.programFilesFolder);
}

std::wstring CustomInstallDir(std::wstring_view typedText, std::wstring_view defaultDir) {
  if (IsSameFolder(typedText, defaultDir))
    return std::wstring(defaultDir);
  std::wstring typed(typedText);
  // Backslashes are converted before the absolute check, so "\opt" counts as "/opt".
  std::replace(typed.begin(), typed.end(), L'\\', L'/');
  if (typed.empty() || typed.front() != L'/')
    return L"";
  std::wstring folder = JoinProductFolder(typed);
  // The limit applies to the joined result, product folder included.
  if (folder.size() > static_cast<size_t>(platform::kMaxPath))
    return L"";
  return folder;
}

std::wstring GetAnalyticsDataDir() {
  std::wstring base = platform::AppDataFolder();
  if (base.empty())
    base = platform::SharedDocumentsFolder();
  return JoinProductFolder(platform::JoinPath(base, kVendorDataFolder));
}
