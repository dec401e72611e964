// The rules that pick an installation folder, as plain functions of their inputs, so that
// the wizard window and the unattended mode choose the same folder and tests need no
// account or environment of a particular kind.
//
// Paths are joined with "/"; a path the user typed may also use "\\" as a separator.
#pragma once

#include <string>
#include <string_view>

// The folder every installation of the product gets, below the folder it is put into.
inline constexpr wchar_t kProductFolderName[] = L"Quorvane";

// Whether two paths name the same folder, compared by their text as the desktop system's
// relative-path function does with two folders (its result would be "."): "/" and "\\"
// both separate, repeated and trailing separators and "." components do not count, and
// ".." is not resolved. Names compare with case, as Linux file systems do. An empty path
// names no folder, so it is never the same as another.
bool IsSameFolder(std::wstring_view a, std::wstring_view b);

// `base` joined with the product folder; "" when there is no base.
std::wstring JoinProductFolder(std::wstring_view base);

// What decides the proposed installation folder.
struct DefaultDirFacts {
  std::wstring existingInstallDir;         // the recorded folder of an earlier installation, or ""
  bool existingUninstallerIsFile = false;  // its recorded uninstaller is an existing file
  bool consoleUserIsAdmin = false;         // the user at the console may administer
  bool processIsAdmin = false;             // the installer runs with administrator rights
  std::wstring appDataFolder;              // roaming application data, "" when unknown
  std::wstring programFilesFolder;         // program files, "" when unknown
};

// The proposed folder: an earlier installation whose uninstaller is still there is updated
// in place; an administrator running elevated gets a folder below the roaming application
// data ("velidra"); everyone else one below program files. "" when none of these is known.
std::wstring ChooseDefaultInstallDir(const DefaultDirFacts& facts);

// The folder the custom page installs into, from the text of its folder field: the proposed
// default when the text names it (used unchanged), else the typed folder, with "\\" turned
// into "/", joined with the product folder. "" when the text is empty or not an absolute
// path (it would depend on the working folder), or when the result would exceed 260
// characters: the caller refuses such a folder as invalid.
std::wstring CustomInstallDir(std::wstring_view typedText, std::wstring_view defaultDir);

// The per-user folder of the analytics data: roaming application data, or the shared
// documents folder when that is unknown, then "KelToriData", then the product folder. Not
// created here.
std::wstring GetAnalyticsDataDir();
