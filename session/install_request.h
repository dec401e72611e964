// The checks an install request passes before anything is started, written once for every
// front end: the running product, the installation folder, the private temporary folder and
// the free space. The answer is a verdict; each front end says a refusal in its own words
// (the window with a dialog, the unattended mode with a line and its exit code).
//
// The folder is checked on the disk itself, and created; the running programs, the free
// space and the temporary folder are read through InstallCheckReaders, so that the order of
// the rules can be tried on any machine. Runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The free space an installation needs on the file system of its folder.
inline constexpr uint64_t kRequiredFreeBytes = 1ull << 30;  // 1 GiB

// An install request, as far as the checks look at it.
struct InstallRequest {
  std::wstring folder;      // the installation folder, as chosen
  bool installNew = false;  // install even while the product runs
  // Refuse when there is no private temporary folder to download into. The unattended
  // mode asks for it; the window leaves it to the download.
  bool needsPrivateTempFolder = false;
};

// The answer to a request (CheckInstallRequest says in what order the rules are tried).
enum class InstallVerdict {
  kGo,                   // every check passed; the folder exists
  kOldUninstallerRuns,   // the earlier version's uninstaller (its copy) runs
  kProductRuns,          // the product runs
  kInvalidFolder,        // no folder given, or it cannot be created (nor one over 260)
  kUnsafeFolder,         // another account could change it or a folder above it, or that
                         // cannot be told (a relative path, a file on the way)
  kNoPrivateTempFolder,  // nowhere private to download into (only when asked for)
  kTooLittleSpace,       // less than kRequiredFreeBytes free, or the space is unreadable
};

// What the checks read from the system.
struct InstallCheckReaders {
  // Whether a program with this executable file name runs.
  std::function<bool(const std::wstring& exeName)> programRuns;
  // The bytes free to this account on the file system of `folder`; 0 when unreadable.
  std::function<uint64_t(const std::wstring& folder)> freeBytes;
  // Whether there is a private temporary folder to download into.
  std::function<bool()> hasPrivateTempFolder;

  // The readers of this system.
  static InstallCheckReaders System();
};

// Checks `request` and answers with the first refusal that applies, trying in this order:
// the old uninstaller, then the product (both only without `installNew`); no folder; an
// unsafe folder; a folder that cannot be created; the folder unsafe once created (one of
// its folders may have been made by someone else meanwhile); the private temporary folder
// (when asked for); the free space. kGo when none applies.
InstallVerdict CheckInstallRequest(
    const InstallRequest& request,
    const InstallCheckReaders& readers = InstallCheckReaders::System());

// Whether the product itself runs: an earlier installation is not offered its update then.
bool ProductRuns(const InstallCheckReaders& readers = InstallCheckReaders::System());
