// A child program for the process tests. The first argument picks what it does:
//   exit CODE               exits at once with CODE
//   print LINE...           prints each LINE on standard output, exits 0
//   flood-stderr MB LINE    writes MB megabytes to standard error, then prints LINE, exits 0
//   sleep MS                sleeps MS milliseconds, exits 0
//   argv ARG...             prints each ARG on a line of its own, exits 0
//   fds                     prints "FD TARGET" for every open descriptor, exits 0
//   pwd                     prints the working folder, exits 0
//   signals                 prints the SigBlk and SigIgn lines of /proc/self/status, exits 0
//   pgid                    prints its process group id, exits 0
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

int PrintLines(int count, char** lines) {
  for (int i = 0; i < count; ++i)
    std::printf("%s\n", lines[i]);
  return 0;
}

int FloodStderr(long megabytes, const char* line) {
  std::string block(1 << 20, 'e');
  for (long i = 0; i < megabytes; ++i) {
    size_t done = 0;
    while (done < block.size()) {
      ssize_t n = write(2, block.data() + done, block.size() - done);
      if (n <= 0)
        return 3;
      done += static_cast<size_t>(n);
    }
  }
  std::printf("%s\n", line);
  return 0;
}

int PrintDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir)
    return 3;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
      continue;
    char target[4096] = {};
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(link.c_str(), target, sizeof(target) - 1) < 0)
      std::strcpy(target, "?");
    std::printf("%s %s\n", entry->d_name, target);
  }
  closedir(dir);
  return 0;
}

int PrintSignalState() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  std::string mode = argv[1];
  if (mode == "exit" && argc == 3)
    return std::atoi(argv[2]);
  if (mode == "print" || mode == "argv")
    return PrintLines(argc - 2, argv + 2);
  if (mode == "flood-stderr" && argc == 4)
    return FloodStderr(std::atol(argv[2]), argv[3]);
  if (mode == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    return 0;
  }
  if (mode == "fds")
    return PrintDescriptors();
  if (mode == "signals")
    return PrintSignalState();
  if (mode == "pgid") {
    std::printf("%d\n", static_cast<int>(getpgrp()));
    return 0;
  }
  if (mode == "pwd") {
    char folder[4096];
    if (!getcwd(folder, sizeof(folder)))
      return 3;
    std::printf("%s\n", folder);
    return 0;
  }
  return 2;
}
