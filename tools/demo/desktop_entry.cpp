#include "tools/demo/desktop_entry.h"

#include <utility>

DesktopEntry::DesktopEntry(std::filesystem::path program, std::filesystem::path icon)
    : program_(std::move(program)), icon_(std::move(icon)) {}

std::string DesktopEntry::Text() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Vaelquist\n"
         "Comment=The Vaelquist demo product\n"
         "Exec=" +
         ExecArgument(program_.string()) +
         "\n"
         "Path=" +
         EscapeValue(program_.parent_path().string()) +
         "\n"
         "Icon=" +
         EscapeValue(icon_.string()) +
         "\n"
         "Terminal=false\n"
         "Categories=Utility;\n";
}

std::string DesktopEntry::ExecArgument(std::string_view argument) {
  // Inside the quotes these four need a backslash, and a literal percent sign is doubled so
  // it is no field code. The result is then escaped once more as any string value, which
  // doubles every backslash again.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    else if (c == '%')
      quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

std::string DesktopEntry::EscapeValue(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  // A value's leading blanks would be taken as part of the key's separator.
  if (!escaped.empty() && escaped.front() == ' ')
    escaped.replace(0, 1, "\\s");
  return escaped;
}
