// The records an installation leaves behind and the folder choices that depend on them:
// - the current user's registry key "Software\KelToriSoft\Quorvane" with "InstallPath" and
//   "UnInstallEp", the only way a later run finds this installation;
// - "set.ini" in the installation folder, read by the installed programs;
// - "KTAnalytics.ini" in the analytics data folder, with the time of the last write.
//
// The wizard window and the unattended mode both work through one object of this class; it
// shows nothing. Failures never stop an installation: what cannot be read stays empty, what
// cannot be written is left out with a diagnostic line naming the file, and the return
// values tell the caller which happened.
#pragma once

#include <string>
#include <string_view>

// The registry key of the product's installation record.
inline constexpr wchar_t kInstallRecordKey[] = L"Software\\KelToriSoft\\Quorvane";

// Which parts of the information files were written.
struct InstallInfoResult {
  bool setIniWritten = false;     // every [Install] key of set.ini
  bool analyticsWritten = false;  // "KTAnalyticsIni" in set.ini and the analytics time stamp
};

class InstallRecords {
 public:
  // Reads the record of an earlier installation, replacing what was read before. A
  // recorded folder that is not an absolute path, or a recorded path holding a double
  // quote or a control character, counts as missing: these values become paths and
  // command lines later, and such text could change what they run. Without a recorded
  // uninstaller, the one in the recorded folder ("uninst.ep") is assumed.
  void ReadInstallRecord();

  // The recorded folder and uninstaller; "" when there is none.
  const std::wstring& ExistingInstallDir() const { return existingInstallDir_; }
  const std::wstring& ExistingUninstaller() const { return existingUninstaller_; }

  // Whether the recorded folder still exists as a folder.
  bool HasExistingInstall() const;

  // For when the earlier version was removed but the new one did not install: reads the
  // record again and, when the recorded uninstaller is no longer an existing regular file,
  // deletes "InstallPath" and "UnInstallEp", so the record never points at files that are
  // gone. True when the record is consistent afterwards (removed, or still valid).
  bool ForgetRemovedInstallation();

  // The proposed installation folder (install_dir_rules.h); asks again who runs the
  // installer, so the two flags below follow.
  std::wstring GetDefaultInstallDir();
  bool ConsoleUserIsAdmin() const { return consoleUserIsAdmin_; }
  bool ProcessIsAdmin() const { return processIsAdmin_; }

  // Whether `path` is the proposed installation folder (computed anew).
  bool IsDefaultInstallDir(std::wstring_view path);

  // The folder to install into for the text of the custom page's folder field; "" when the
  // text cannot be used (the caller shows it as an invalid path).
  std::wstring GetCustomInstallDir(std::wstring_view typedText);

  // Whether installing into `path` keeps the earlier version: only into the recorded folder,
  // and only when its set.ini holds [Uninstall] "IsOverride" with exactly "false".
  bool KeepsPreviousVersion(std::wstring_view path) const;

  // The earlier version's uninstaller to run before installing into `path`: "" when the
  // earlier version is kept, and "" unless the recorded uninstaller is, right now, an
  // existing regular file (a folder, device or missing path is never handed on to be run).
  std::wstring OldUninstallerFor(std::wstring_view path) const;

  // Records `installDir` (an empty one is refused, writing nothing) and its uninstaller:
  // `uninstallEntry`, or "uninst.ep" in the folder when that is empty. The uninstaller is
  // recorded only when it is an existing regular file; otherwise a value left by an earlier
  // installation is removed, so the record never mixes two installations. True when every
  // change was stored.
  bool WriteInstallRecord(std::wstring_view installDir, std::wstring_view uninstallEntry) const;

  // Writes set.ini in `installDir` ("APPStore", "AppName", a new "DeviceID") and, when the
  // analytics data folder exists or can be created, "KTAnalyticsIni" and the analytics time
  // stamp, each file in one replace. Every other line of both files is kept. A link at
  // set.ini's name is replaced by a regular file; its target is neither read nor written.
  // Nothing is written for an empty folder.
  //
  // Written again for the same folder (after the package ran), the device id and the time
  // stamp of the first write are used again: a file the package left alone is not replaced
  // a second time, and one it changed gets the same values back.
  InstallInfoResult WriteInstallInfo(std::wstring_view installDir);

 private:
  std::wstring existingInstallDir_;
  std::wstring existingUninstaller_;
  bool consoleUserIsAdmin_ = false;
  bool processIsAdmin_ = false;
  // What the last WriteInstallInfo wrote, for a write again into the same folder.
  std::wstring infoFolder_;
  std::wstring infoDeviceId_;
  std::wstring infoUpdateTime_;
};
