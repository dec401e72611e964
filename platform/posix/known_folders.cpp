/*
 * Works out per-user folders from the environment, with fallbacks. Home comes from HOME, else from
 * the account's password entry. The config and local data folders follow the XDG variables, else
 * .config and .local/share under home, and APPDATA overrides the roaming folder. Empty variables
 * count as unset, and an empty result means no folder could be found.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

std::optional<std::wstring> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value)
    return std::nullopt;
  return FromNativePath(value);
}

std::optional<std::wstring> XdgFolder(const char* name) {
  std::optional<std::wstring> folder = Environment(name);
  // An XDG value is used only when it is an absolute path; a relative one falls back to the
  // default under home.
  if (folder && folder->front() != L'/')
    return std::nullopt;
  return folder;
}

std::wstring AccountHome() {
  // sysconf gives -1 when there is no known limit, so 16384 bytes are tried first.
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // getpwuid_r reports ERANGE while the buffer is too small. The buffer doubles each time (16384,
  // 32768, and so on) and stops growing once it reaches 1 MiB; any other failure leaves found
  // null.
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found || !found->pw_dir)
    return L"";
  return FromNativePath(found->pw_dir);
}

// A folder below the home folder, or "" when there is no home to put it under.
std::wstring BelowHome(std::wstring_view relative) {
  std::wstring home = HomeFolder();
  return home.empty() ? L"" : JoinPath(home, relative);
}

}  // namespace

std::wstring HomeFolder() {
  if (std::optional<std::wstring> home = Environment("HOME"))
    return *home;
  return AccountHome();
}

std::wstring ConfigHomeFolder() {
  if (std::optional<std::wstring> folder = XdgFolder("XDG_CONFIG_HOME"))
    return *folder;
  return BelowHome(L".config");
}

std::wstring AppDataFolder() {
  if (std::optional<std::wstring> folder = Environment("APPDATA"))
    return *folder;
  return ConfigHomeFolder();
}

std::wstring LocalAppDataFolder() {
  if (std::optional<std::wstring> folder = XdgFolder("XDG_DATA_HOME"))
    return *folder;
  return BelowHome(L".local/share");
}

std::wstring ProgramFilesFolder() {
  // Root installs under /opt, any other user under their local data folder.
  return ::geteuid() == 0 ? L"/opt" : LocalAppDataFolder();
}

std::wstring SharedDocumentsFolder() {
  return L"/var/tmp";
}

}  // namespace platform
