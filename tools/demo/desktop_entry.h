// The XDG desktop entry that starts the demo product from the folder it was installed in:
// the same text serves as the applications menu entry and as the desktop icon.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class DesktopEntry {
 public:
  // The entry's file name: vendor prefix and product, as desktop file ids are made.
  static constexpr char kFileName[] = "keltorisoft-vaelquist.desktop";

  DesktopEntry(std::filesystem::path program, std::filesystem::path icon);

  // The whole entry: Name=Vaelquist, Exec starting `program` whatever its path holds,
  // Path= its folder and Icon= the icon file.
  std::string Text() const;

  // `argument` as one quoted argument of an Exec key, escaped as a desktop file value.
  static std::string ExecArgument(std::string_view argument);
  // `text` escaped as a desktop file value of type string.
  static std::string EscapeValue(std::string_view text);

 private:
  std::filesystem::path program_;
  std::filesystem::path icon_;
};
