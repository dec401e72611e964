#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"

extern char** environ;

#if !__GLIBC_PREREQ(2, 34)
// Built against an older glibc (the portable build): the glibc the program runs on may still
// have it, and a weak reference finds it there.
extern "C" int posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t* actions,
                                                        int from) __attribute__((weak));
#endif

namespace platform {
namespace {

#if !__GLIBC_PREREQ(2, 34)
// The descriptors the process has open now, from /proc/self/fd.
std::vector<int> OpenDescriptors() {
  std::vector<int> descriptors;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir)
    return descriptors;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && fd != dirfd(dir))
      descriptors.push_back(static_cast<int>(fd));
  }
  closedir(dir);
  return descriptors;
}
#endif

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child must not inherit the parent's blocked signals or handlers, and it gets a
  // process group of its own: a Ctrl+C meant for the installer must not cut off a package
  // in the middle of its work.
  int ResetSignalsAndGroup() {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int error = posix_spawnattr_setsigmask(&attributes_, &none))
      return error;
    if (int error = posix_spawnattr_setsigdefault(&attributes_, &all))
      return error;
    if (int error = posix_spawnattr_setpgroup(&attributes_, 0))
      return error;
    return posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }

  int ConnectStandardHandles(const StandardHandles& handles) {
    const int sources[3] = {handles.input, handles.output, handles.error};
    for (int target = 0; target < 3; ++target) {
      int error = sources[target] >= 0
                      ? posix_spawn_file_actions_adddup2(&actions_, sources[target], target)
                      : posix_spawn_file_actions_addopen(&actions_, target, "/dev/null",
                                                         target == 0 ? O_RDONLY : O_WRONLY, 0);
      if (error)
        return error;
    }
    return CloseTheRest();
  }

  // Whatever else the parent has open, close-on-exec or not, stays out of the child.
  int CloseTheRest() {
#if __GLIBC_PREREQ(2, 34)
    return posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#else
    if (posix_spawn_file_actions_addclosefrom_np)
      return posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    // An older glibc: each descriptor open now (the child ignores one closed meanwhile).
    for (int fd : OpenDescriptors()) {
      if (fd < 3)
        continue;
      if (int error = posix_spawn_file_actions_addclose(&actions_, fd))
        return error;
    }
    return 0;
#endif
  }

  int ChangeFolder(const std::string& folder) {
    return posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }

  int Spawn(pid_t& pid, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Without a '/' the program is looked up on PATH, as a bare name is on the command line.
    bool searchPath = arguments[0].find('/') == std::string::npos;
    auto spawn = searchPath ? posix_spawnp : posix_spawn;
    return spawn(&pid, argv[0], &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// The program path is a file name (UTF-8); the other arguments are text in the locale's
// codeset, as a program reads its command line.
std::vector<std::string> NativeArguments(const std::vector<std::wstring>& elements) {
  std::vector<std::string> arguments;
  arguments.push_back(NativePath(elements[0]));
  for (size_t i = 1; i < elements.size(); ++i) {
    arguments.push_back(WideToBytes(elements[i], kCodePageAnsi));
  }
  return arguments;
}

// Called through syscall(): the C library's own declarations lack C linkage in C++.
int OpenPidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool SendSignal(int pidFd, int signal) {
  return syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0;
}

uint32_t DecodeStatus(int status) {
  if (WIFEXITED(status))
    return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return 128u + static_cast<uint32_t>(WTERMSIG(status));
  return 0;
}

int DecodeSignal(int status) {
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

Process::~Process() {
  if (Started())
    Reap(false);
}

int Process::Start(std::wstring_view commandLine, const StandardHandles& handles,
                   std::wstring_view workingFolder) {
  if (Started())
    return EBUSY;
  std::vector<std::wstring> elements = SplitCommandLine(commandLine);
  if (elements.empty() || elements[0].empty())
    return ENOENT;
  return StartWithArguments(elements, handles, workingFolder);
}

int Process::StartWithArguments(const std::vector<std::wstring>& argv,
                                const StandardHandles& handles, std::wstring_view workingFolder) {
  if (Started())
    return EBUSY;
  if (argv.empty() || argv[0].empty())
    return EINVAL;

  SpawnSetup setup;
  if (int error = setup.ResetSignalsAndGroup())
    return error;
  if (int error = setup.ConnectStandardHandles(handles))
    return error;
  if (!workingFolder.empty()) {
    if (int error = setup.ChangeFolder(NativePath(workingFolder)))
      return error;
  }
  pid_t pid = -1;
  if (int error = setup.Spawn(pid, NativeArguments(argv)))
    return error;

  pid_ = pid;
  reaped_ = false;
  exitCode_ = 0;
  endSignal_ = 0;
  pidFd_.Reset(OpenPidFd(pid));
  return 0;
}

bool Process::Reap(bool block) {
  if (reaped_)
    return true;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0)
    return false;
  // ECHILD: someone else reaped the child (SIGCHLD ignored); its status is lost.
  exitCode_ = result == pid_ ? DecodeStatus(status) : 0;
  endSignal_ = result == pid_ ? DecodeSignal(status) : 0;
  reaped_ = true;
  pidFd_.Reset();
  return true;
}

uint32_t Process::ExitCode() {
  if (!Started())
    return 0;
  return Reap(false) ? exitCode_ : kStillActive;
}

int Process::EndSignal() {
  if (!Started() || !Reap(false))
    return 0;
  return endSignal_;
}

bool Process::Wait(uint32_t timeoutMs) {
  if (!Started())
    return true;
  if (timeoutMs == kInfinite)
    return Reap(true);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Reap(false)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return false;
    if (pidFd_) {
      pollfd ready = {pidFd_.Get(), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  return true;
}

bool Process::Kill() {
  if (!Started() || reaped_)
    return false;
  // Until it is reaped the id cannot be reused, so kill() is safe without a pidfd too.
  if (pidFd_)
    return SendSignal(pidFd_.Get(), SIGKILL);
  return kill(pid_, SIGKILL) == 0;
}

}  // namespace platform
