// The checks of an install request, in the order they are made.
#include "session/install_request.h"

#include "install/download_installer.h"
#include "platform/folder_trust.h"
#include "utils/folders.h"
#include "utils/hard_disk_manager.h"
#include "utils/process_helpers.h"

namespace {

// A folder other accounts could change would let them replace what the installer puts
// there, or redirect a write through a planted link: refused before anything is created,
// and again once the folders exist.
InstallVerdict CheckFolder(const std::wstring& folder) {
  if (folder.empty())
    return InstallVerdict::kInvalidFolder;
  if (!platform::IsFolderSafeFromOtherUsers(folder))
    return InstallVerdict::kUnsafeFolder;
  if (!Utils::CreateDirectoryTree(folder))
    return InstallVerdict::kInvalidFolder;
  if (!platform::IsFolderSafeFromOtherUsers(folder))
    return InstallVerdict::kUnsafeFolder;
  return InstallVerdict::kGo;
}

}  // namespace

InstallCheckReaders InstallCheckReaders::System() {
  return {
      .programRuns =
          [](const std::wstring& exeName) { return Utils::FindProcessByName(exeName) != 0; },
      .freeBytes = [](const std::wstring& folder) -> uint64_t {
        Utils::HardDiskManager disk;
        disk.CheckFreeSpace(folder);  // a failed reading leaves 0
        return disk.GetFreeBytesAvailableToCaller();
      },
      .hasPrivateTempFolder = [] { return !Utils::GetTempWorkDir().empty(); },
  };
}

InstallVerdict CheckInstallRequest(const InstallRequest& request,
                                   const InstallCheckReaders& readers) {
  if (!request.installNew) {
    if (readers.programRuns(CDownloadInstaller::kUninstallerCopyName))
      return InstallVerdict::kOldUninstallerRuns;
    if (ProductRuns(readers))
      return InstallVerdict::kProductRuns;
  }
  if (InstallVerdict folder = CheckFolder(request.folder); folder != InstallVerdict::kGo)
    return folder;
  if (request.needsPrivateTempFolder && !readers.hasPrivateTempFolder())
    return InstallVerdict::kNoPrivateTempFolder;
  if (readers.freeBytes(request.folder) < kRequiredFreeBytes)
    return InstallVerdict::kTooLittleSpace;
  return InstallVerdict::kGo;
}

bool ProductRuns(const InstallCheckReaders& readers) {
  return readers.programRuns(CDownloadInstaller::kProductExe);
}
