// Stands in for a child installer (the package, the old uninstaller, the product): it
// records how it was started and prints scripted status lines.
//
// Started as PATH (any name, usually a link to this program), it writes its arguments,
// argv[0] first, one per line to PATH.argv and its process id to PATH.pid, then runs the
// commands of PATH.script, one per line:
//   write TEXT          writes TEXT to standard output in one write, then waits until the
//                       reader has taken all of it, so the next write arrives in a read of
//                       its own. TEXT knows the escapes \n \r \t \\ and \xHH.
//   flood COUNT TEXT    writes TEXT COUNT times without waiting for the reader
//   sleep MS            sleeps MS milliseconds
//   exit CODE           exits at once with CODE
//   signal NUMBER       ends itself with signal NUMBER
//   touch FILE          creates the empty file FILE
//   leave MS TEXT       leaves a process behind that holds standard output open: it
//                       writes TEXT there after MS milliseconds, then ends; its id goes to
//                       PATH.left
// It exits 0 after the last command (at once when there is no script).
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char kind = text[++i];
    if (kind == 'n') {
      out.push_back('\n');
    } else if (kind == 'r') {
      out.push_back('\r');
    } else if (kind == 't') {
      out.push_back('\t');
    } else if (kind == 'x' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(kind);
    }
  }
  return out;
}

bool WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits until the pipe behind standard output is empty (not when it is no pipe).
void WaitUntilTaken() {
  for (int waited = 0; waited < 30000; ++waited) {
    int unread = 0;
    if (ioctl(STDOUT_FILENO, FIONREAD, &unread) != 0 || unread == 0)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Record(const std::string& path, int argc, char** argv) {
  std::ofstream args(path + ".argv", std::ios::binary | std::ios::trunc);
  for (int i = 0; i < argc; ++i)
    args << argv[i] << '\n';
  std::ofstream(path + ".pid", std::ios::trunc) << getpid() << '\n';
}

// A process with this one's standard output that goes on after this one has ended.
void LeaveProcessBehind(const std::string& self, long milliseconds, const std::string& text) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    std::_Exit(WriteAll(text) ? 0 : 3);
  }
  std::ofstream(self + ".left", std::ios::trunc) << pid << '\n';
}

// Runs one script line; false when the script should end.
bool RunCommand(const std::string& self, const std::string& line) {
  const size_t space = line.find(' ');
  const std::string command = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (command == "write") {
    if (!WriteAll(Unescape(rest)))
      return false;
    WaitUntilTaken();
  } else if (command == "flood") {
    const size_t gap = rest.find(' ');
    const std::string text = Unescape(rest.substr(gap + 1));
    for (long count = std::atol(rest.c_str()); count > 0; --count) {
      if (!WriteAll(text))
        return false;
    }
  } else if (command == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
  } else if (command == "exit") {
    std::_Exit(std::atoi(rest.c_str()));
  } else if (command == "signal") {
    const int number = std::atoi(rest.c_str());
    signal(number, SIG_DFL);
    raise(number);
  } else if (command == "touch") {
    std::ofstream(rest, std::ios::trunc);
  } else if (command == "leave") {
    const size_t gap = rest.find(' ');
    LeaveProcessBehind(self, std::atol(rest.c_str()),
                       gap == std::string::npos ? "" : Unescape(rest.substr(gap + 1)));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  Record(self, argc, argv);
  std::ifstream script(self + ".script", std::ios::binary);
  for (std::string line; std::getline(script, line);) {
    if (!RunCommand(self, line))
      return 3;
  }
  return 0;
}
