#include "tests/support/lib/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.h"

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// Where the server finds the descriptor it reports its display number on.
constexpr int kDisplayFd = 3;
// How long a server that was asked to end (or closed its descriptor) has before it is killed.
constexpr auto kEndPatience = std::chrono::seconds(5);
// The tail of what the server printed that an error quotes.
constexpr size_t kPrintedTail = 2000;

std::string Ending(int status) {
  if (WIFEXITED(status))
    return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// How `pid` ended, once it has within `patience`; nothing while it still runs.
std::optional<std::string> Reap(pid_t pid, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return Ending(status);
    if (done < 0 && errno != EINTR)
      return "ended";  // reaped elsewhere
    if (Clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

platform::UniqueFd Open(const std::string& path, int flags) {
  platform::UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
  if (!fd)
    throw std::runtime_error("cannot open " + path);
  return fd;
}

}  // namespace

Xvfb::Xvfb(const XvfbOptions& options) {
  Start(options);
}

Xvfb::~Xvfb() {
  if (pid_ > 0 && !reaped_)
    Stop();
}

void Xvfb::Start(const XvfbOptions& options) {
  if (access(options.program.c_str(), X_OK) != 0) {
    missing_ = true;
    error_ = options.program + " is not installed";
    return;
  }
  // -displayfd: the server takes the first free display number itself, so two servers
  // cannot race for one, and reports it once it listens. Only local clients.
  argv_ = {options.program,
           "-displayfd",
           std::to_string(kDisplayFd),
           "-screen",
           "0",
           std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
               std::to_string(options.depth),
           "-nolisten",
           "tcp"};
  argv_.insert(argv_.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> args;
  for (std::string& argument : argv_)
    args.push_back(argument.data());
  args.push_back(nullptr);

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe2 failed");
  platform::UniqueFd reader(ends[0]), writer(ends[1]);
  const platform::UniqueFd nothing = Open("/dev/null", O_RDONLY);
  const platform::UniqueFd printed = Open(folder_ / "printed", O_WRONLY | O_CREAT | O_TRUNC);
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(nothing.Get(), 0);
    dup2(printed.Get(), 1);
    dup2(printed.Get(), 2);
    // dup2 leaves the copy open across exec; the descriptor that already is 3 needs telling.
    if (writer.Get() == kDisplayFd) {
      fcntl(kDisplayFd, F_SETFD, 0);
    } else {
      dup2(writer.Get(), kDisplayFd);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  writer.Reset();
  display_ = AwaitDisplayNumber(reader.Get(), options);
  if (!display_.empty())
    display_.insert(0, ":");
}

std::string Xvfb::AwaitDisplayNumber(int fd, const XvfbOptions& options) {
  // The server writes the number only when it is ready, so no probe connection is needed
  // (and one would end a server started with -terminate).
  std::string number;
  const auto deadline = Clock::now() + options.patience;
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      error_ = CommandLine() + " gave no display number within " +
               std::to_string(options.patience.count()) + " s; it " + Stop() + Printed();
      return {};
    }
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char chunk[16];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      error_ =
          CommandLine() + " " + Stop(kEndPatience) + " before it gave a display number" + Printed();
      return {};
    }
    number.append(chunk, static_cast<size_t>(got));
  }
  number.pop_back();
  if (number.empty() ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    error_ = CommandLine() + " gave \"" + number + "\" as its display number; it " + Stop();
    return {};
  }
  return number;
}

std::string Xvfb::Stop(std::chrono::seconds grace) {
  const pid_t pid = pid_;
  reaped_ = true;
  if (std::optional<std::string> ended = Reap(pid, grace))
    return *ended;
  kill(pid, SIGTERM);
  if (std::optional<std::string> ended = Reap(pid, kEndPatience))
    return *ended;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return "ended";
  }
  return Ending(status);
}

std::string Xvfb::CommandLine() const {
  std::string line;
  for (const std::string& argument : argv_)
    line += (line.empty() ? "" : " ") + argument;
  return line;
}

std::string Xvfb::Printed() const {
  std::string text = ReadFile(folder_ / "printed");
  if (text.size() > kPrintedTail)
    text.erase(0, text.size() - kPrintedTail);
  return text.empty() ? "" : "; it printed:\n" + text;
}

}  // namespace test
