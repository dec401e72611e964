// Where a desktop session looks for a user's desktop entries.
#pragma once

#include <filesystem>

class DesktopFolders {
 public:
  // ${XDG_DATA_HOME:-$HOME/.local/share}/applications (a relative XDG_DATA_HOME counts as
  // unset); empty without a home folder. It may not exist yet.
  static std::filesystem::path Applications();

  // The desktop folder the user's xdg-user-dirs configuration names: what
  // `xdg-user-dir DESKTOP` prints, or, without that program, XDG_DESKTOP_DIR of
  // ${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs. Empty when none is named, when it is
  // the home folder itself (how user-dirs.dirs turns a folder off) or when it does not
  // exist: it is not created.
  static std::filesystem::path Desktop();

 private:
  static std::filesystem::path Home();
  static bool AskXdgUserDir(std::filesystem::path& desktop);
  static std::filesystem::path ReadUserDirsFile();
};
