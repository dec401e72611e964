// The demo product package: a silent installer that speaks the installer's status
// protocol, and, copied into the product folder as "uninst.exe", the matching uninstaller.
//
// As the package:   demo-package /S ... -dsc=BOOL -ssc=BOOL -instdir=FOLDER /D=FOLDER
//   installs a tiny demo product (Quorvane.exe, uninst.exe, version.txt, an icon) into
//   FOLDER and prints Progress=, InstPath=, ExePath=, UninstEp=, InstallVersion= and State=
//   lines. It adds the product to the applications menu unless -ssc=false, and puts an icon
//   on the desktop with -dsc=true (XDG desktop entries); where they went is kept in FOLDER.
// As the uninstaller:   uninst.exe /S ... _?=FOLDER
//   removes those files and desktop entries again and prints Progress= and State= lines.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo/desktop_entry.h"
#include "tools/demo/desktop_folders.h"

namespace fs = std::filesystem;

namespace {

constexpr char kVersion[] = "1.7.9";
constexpr char kProductScript[] =
    "#!/bin/sh\n"
    "echo \"Vaelquist 1.7.9 (demo product) is running from $(dirname \"$0\")\"\n";

constexpr char kIcon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
    "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" fill=\"#2f6fdb\"/>\n"
    "<path d=\"M18 18 L32 48 L46 18\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"7\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
    "</svg>\n";
// The desktop entries an installation wrote, one path a line, for its uninstaller.
constexpr char kEntryRecord[] = "desktop-entries.list";

const auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
const auto kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

void Status(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // lets a person watch it
}

// The value of the argument starting with `prefix`: the installer quotes every folder, so
// a folder is one argument whatever blanks it holds.
std::string ValueAfter(const std::vector<std::string>& args, const std::string& prefix) {
  for (const std::string& arg : args) {
    if (arg.rfind(prefix, 0) == 0)
      return arg.substr(prefix.size());
  }
  return "";
}

bool WriteFile(const fs::path& path, const std::string& content, fs::perms perms) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out)
    return false;
  std::error_code error;
  fs::permissions(path, perms, error);
  return !error;
}

// Writes the menu entry and, when asked, the desktop icon, and records where they went.
// None of it is needed for the product to run, so a failure here fails no install.
void WriteDesktopEntries(const fs::path& dir, bool menu, bool desktop) {
  const fs::path icon = dir / "Quorvane.svg";
  WriteFile(icon, kIcon, kReadable);
  const std::string text = DesktopEntry(dir / "Quorvane.exe", icon).Text();
  std::string record;
  std::error_code error;
  if (fs::path applications = DesktopFolders::Applications(); menu && !applications.empty()) {
    fs::create_directories(applications, error);
    if (WriteFile(applications / DesktopEntry::kFileName, text, kReadable))
      record += (applications / DesktopEntry::kFileName).string() + "\n";
  }
  // A desktop icon must be executable for file managers to start it.
  if (fs::path folder = DesktopFolders::Desktop(); desktop && !folder.empty()) {
    if (WriteFile(folder / DesktopEntry::kFileName, text, kExecutable))
      record += (folder / DesktopEntry::kFileName).string() + "\n";
  }
  WriteFile(dir / kEntryRecord, record, kReadable);
}

// Removes the desktop entries the installation recorded; only files of the entry's name.
void RemoveDesktopEntries(const fs::path& dir) {
  std::ifstream record(dir / kEntryRecord);
  std::error_code error;
  for (std::string line; std::getline(record, line);) {
    const fs::path entry(line);
    if (entry.is_absolute() && entry.filename() == DesktopEntry::kFileName)
      fs::remove(entry, error);
  }
}

int Install(const std::vector<std::string>& args) {
  std::string folder = ValueAfter(args, "-instdir=");
  if (folder.empty())
    folder = ValueAfter(args, "/D=");
  Status("Encode=UTF8");
  if (folder.empty()) {
    Status("Error=no installation folder given");
    return 1;
  }
  std::error_code error;
  const fs::path dir = fs::absolute(folder, error);
  fs::create_directories(dir, error);
  Status("Progress=0.2");
  if (!WriteFile(dir / "Quorvane.exe", kProductScript, kExecutable)) {
    Status("Error=cannot write " + (dir / "Quorvane.exe").string());
    return 1;
  }
  Status("Progress=0.5");
  fs::copy_file("/proc/self/exe", dir / "uninst.exe", fs::copy_options::overwrite_existing, error);
  if (error) {
    Status("Error=cannot write " + (dir / "uninst.exe").string());
    return 1;
  }
  fs::permissions(dir / "uninst.exe", kExecutable, error);
  Status("Progress=0.8");
  WriteFile(dir / "version.txt", std::string(kVersion) + "\n", kReadable);
  WriteDesktopEntries(dir, ValueAfter(args, "-ssc=") != "false",
                      ValueAfter(args, "-dsc=") == "true");
  Status("InstallVersion=" + std::string(kVersion));
  Status("InstPath=" + dir.string());
  Status("ExePath=" + (dir / "Quorvane.exe").string());
  Status("UninstEp=" + (dir / "uninst.exe").string());
  Status("Progress=1");
  Status("State=Success");
  return 0;
}

int Uninstall(const std::vector<std::string>& args) {
  const fs::path dir(ValueAfter(args, "_?="));
  Status("Encode=UTF8");
  // Without a folder the names would be taken in the working folder.
  if (dir.empty()) {
    Status("Error=no installation folder given");
    return 1;
  }
  Status("Progress=0.3");
  RemoveDesktopEntries(dir);
  std::error_code error;
  for (const char* name :
       {"Quorvane.exe", "uninst.exe", "version.txt", "Quorvane.svg", kEntryRecord}) {
    fs::remove(dir / name, error);
    if (error) {
      Status("Error=cannot remove " + (dir / name).string());
      return 1;
    }
  }
  Status("Progress=1");
  Status("State=Success");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool uninstalling = false;
  for (const std::string& arg : args)
    uninstalling = uninstalling || arg.rfind("_?=", 0) == 0;
  return uninstalling ? Uninstall(args) : Install(args);
}
