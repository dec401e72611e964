// The demo product package: a silent installer that speaks the installer's status
// protocol, and, copied into the product folder as "uninst.exe", the matching uninstaller.
//
// As the package:   demo-package /S ... -instdir=FOLDER /D=FOLDER
//   installs a tiny demo product (Quorvane.exe, uninst.exe, version.txt) into FOLDER and
//   prints Progress=, InstPath=, ExePath=, UninstEp=, InstallVersion= and State= lines.
// As the uninstaller:   uninst.exe /S ... _?=FOLDER
//   removes those files again and prints Progress= and State= lines.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kVersion[] = "1.7.9";
constexpr char kProductScript[] =
    "#!/bin/sh\n"
    "echo \"Vaelquist 1.7.9 (demo product) is running from $(dirname \"$0\")\"\n";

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

int Install(const std::vector<std::string>& args) {
  std::string folder = ValueAfter(args, "-instdir=");
  if (folder.empty())
    folder = ValueAfter(args, "/D=");
  Status("Encode=UTF8");
  if (folder.empty()) {
    Status("Error=no installation folder given");
    return 1;
  }
  const fs::path dir(folder);
  std::error_code error;
  fs::create_directories(dir, error);
  Status("Progress=0.2");
  const auto executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  if (!WriteFile(dir / "Quorvane.exe", kProductScript, executable)) {
    Status("Error=cannot write " + (dir / "Quorvane.exe").string());
    return 1;
  }
  Status("Progress=0.5");
  fs::copy_file("/proc/self/exe", dir / "uninst.exe", fs::copy_options::overwrite_existing, error);
  if (error) {
    Status("Error=cannot write " + (dir / "uninst.exe").string());
    return 1;
  }
  fs::permissions(dir / "uninst.exe", executable, error);
  Status("Progress=0.8");
  WriteFile(dir / "version.txt", std::string(kVersion) + "\n",
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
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
  std::error_code error;
  for (const char* name : {"Quorvane.exe", "uninst.exe", "version.txt"}) {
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
