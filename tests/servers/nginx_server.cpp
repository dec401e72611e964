/*
 * Runs a private nginx for one test and tears it down again. The constructor prepares a temporary
 * folder tree and, with TLS, a self-signed certificate. It then tries up to kLaunchAttempts times
 * to pick a free port, write nginx.conf for that port and launch. Launch forks the master into its
 * own process group and polls until the pid file exists and the port accepts a connection. Stop,
 * called by the destructor or by a launch that timed out, sends SIGTERM to the master and SIGKILL
 * to the whole group if it lingers. Requests are read back from the tab-separated access log that
 * the written configuration asks for.
 */
#include "tests/servers/nginx_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.h"

namespace test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each attempt takes a new port, so a port taken between FreePort and nginx's bind costs one retry
// rather than the test.
constexpr int kLaunchAttempts = 5;
constexpr auto kStartLimit = 15s;
constexpr auto kStopLimit = 10s;
constexpr auto kPollPause = 20ms;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port that was free a moment ago: the system's choice for a socket bound to port 0.
int FreePort() {
  // The socket closes when this function returns, which frees the port again for nginx; someone
  // else may take it in between, which the launch retry covers.
  platform::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (!fd || bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  return ntohs(address.sin_port);
}

// A connect that succeeds means something listens on the port; the socket is closed again on
// return.
bool PortAnswers(int port) {
  platform::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(port);
  return fd && connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Waits up to `limit` for the child to end; true when it did.
bool WaitForExit(pid_t pid, std::chrono::steady_clock::duration limit) {
  // The do-while checks at least once, so a zero limit still reaps a child that has already ended.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    pid_t result = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, for example because it was already
    // reaped, so it counts as ended.
    if (result == pid || (result < 0 && errno == ECHILD))
      return true;
    std::this_thread::sleep_for(kPollPause);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string NginxProgram() {
  // The first of these paths that is executable wins; the error names the setup script when none
  // is.
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(candidate, X_OK) == 0)
      return candidate;
  }
  throw std::runtime_error("nginx is not installed (scripts/setup installs it)");
}

NginxServer::LogEntry ParseLogLine(const std::string& line) {
  std::vector<std::string> fields;
  // Splits on the tabs that the probe log_format puts between fields.
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');)
    fields.push_back(field);
  // A short or damaged line gets empty fields instead of an out-of-range index; atoi and atoll
  // turn them into 0.
  fields.resize(8);
  NginxServer::LogEntry entry;
  entry.method = fields[0];
  entry.uri = fields[1];
  // A header that nginx logged as "-" becomes "". Example: "GET\t/a\t-\t200\t5\t-\t3\t1" gives
  // range "", status 200, bodyBytes 5, connection 3 and connectionRequest 1.
  entry.range = fields[2] == "-" ? "" : fields[2];
  entry.status = std::atoi(fields[3].c_str());
  entry.bodyBytes = std::atoll(fields[4].c_str());
  entry.ifRange = fields[5] == "-" ? "" : fields[5];
  entry.connection = std::atoll(fields[6].c_str());
  entry.connectionRequest = std::atoi(fields[7].c_str());
  return entry;
}

}  // namespace

NginxServer::NginxServer() : NginxServer(Options()) {}

NginxServer::NginxServer(Options options) : options_(std::move(options)) {
  // mkdtemp made the folder 0700; the workers (nobody) must walk through it.
  fs::permissions(dir_.Path(), fs::perms(0755));
  // The document root must be 0755 too, because create_directories follows the umask and the
  // workers need to read through it.
  fs::create_directories(DocRoot());
  fs::permissions(DocRoot(), fs::perms(0755));
  fs::create_directories(dir_ / "temp");
  // The certificate does not depend on the port, so it is made once, before the retry loop.
  if (options_.tls)
    MakeCertificate();
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    port_ = FreePort();
    WriteConfig();
    if (Launch())
      return;
  }
  // Both files are private to this server, so the message carries only this launch's reasons.
  throw std::runtime_error("nginx did not start: " + ReadFile(dir_ / "error.log") +
                           ReadFile(dir_ / "nginx.out"));
}

NginxServer::~NginxServer() {
  // Stop does nothing when no master is running, so it is fine that a failed launch may already
  // have stopped it.
  Stop();
}

std::string NginxServer::Url(const std::string& path) const {
  return (options_.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::string NginxServer::AddFile(const std::string& path, const std::string& content) const {
  const fs::path root = DocRoot();
  // relative_path drops the leading "/", so "/slow/a.exe" lands at www/slow/a.exe instead of
  // replacing the root.
  const fs::path file = root / fs::path(path).relative_path();
  fs::create_directories(file.parent_path());
  // Walks upward from the file's folder to DocRoot and opens each new folder to the workers;
  // has_relative_path ends the walk at "/" should the path leave the root.
  for (fs::path folder = file.parent_path(); folder != root && folder.has_relative_path();
       folder = folder.parent_path())
    fs::permissions(folder, fs::perms(0755));
  WriteFile(file.string(), content);
  fs::permissions(file, fs::perms(0644));
  return file.string();
}

std::vector<NginxServer::LogEntry> NginxServer::AccessLog() const {
  std::vector<LogEntry> entries;
  std::istringstream in(ReadFile(dir_ / "access.log"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty())
      entries.push_back(ParseLogLine(line));
  }
  return entries;
}

std::vector<NginxServer::LogEntry> NginxServer::WaitForAccessLog(size_t count) const {
  // Reads the log at least once and then polls every kPollPause for up to five seconds, returning
  // whatever is there at the deadline.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::vector<LogEntry> entries = AccessLog();
  while (entries.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollPause);
    entries = AccessLog();
  }
  return entries;
}

void NginxServer::MakeCertificate() const {
  ProgramResult result =
      RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir_ / "key.pem", "-out",
                  dir_ / "cert.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  if (result.exitCode != 0)
    throw std::runtime_error("openssl could not make a certificate: " + result.err);
}

void NginxServer::WriteConfig() const {
  const std::string& dir = dir_.Path();
  std::ostringstream config;
  // Every path nginx writes to (pid, logs, temp folders) points into the private folder, so
  // parallel servers never share files.
  config << "worker_processes 1;\n"
         << "pid " << dir << "/nginx.pid;\n"
         << "error_log " << dir << "/error.log warn;\n"
         << "events { worker_connections 128; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format probe '$request_method\\t$request_uri\\t$http_range\\t$status"
            "\\t$body_bytes_sent\\t$http_if_range\\t$connection\\t$connection_requests';\n"
         << "  access_log " << dir << "/access.log probe;\n";
  // Without these, nginx would fall back to temp folders outside the private one.
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    config << "  " << kind << "_temp_path " << dir << "/temp/" << kind << ";\n";
  config << "  sendfile on;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << (options_.tls ? " ssl" : "") << ";\n"
         << "    server_name localhost;\n"
         << "    root " << DocRoot() << ";\n";
  if (options_.tls) {
    config << "    ssl_certificate " << dir << "/cert.pem;\n"
           << "    ssl_certificate_key " << dir << "/key.pem;\n";
  }
  config << "    location / { }\n"
         << "    " << options_.locations << "\n"
         << "  }\n"
         << "}\n";
  WriteFile(dir_ / "nginx.conf", config.str());
}

bool NginxServer::Launch() {
  const std::string program = NginxProgram();
  const std::string& dir = dir_.Path();
  // "daemon off;" keeps the master in the foreground, so the forked pid stays nginx's master and
  // can be waited on; -e sends the early error log into the private folder.
  std::vector<std::string> args = {
      program, "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log", "-g", "daemon off;"};
  std::vector<char*> argv;
  // argv points into args' strings, so args must outlive the execv call.
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The path is built before fork so that the child needs no allocation before exec.
  const std::string out = dir_ / "nginx.out";
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("cannot start nginx");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. Its own process group, so the
    // workers can be ended with it if the master hangs; and a stop signal should the test
    // die without its destructor (the signal follows the creating thread: create the
    // server on the thread that runs the test).
    setpgid(0, 0);
    // The parent may have died before prctl took effect; then the signal would never come, so the
    // child leaves at once.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
      _exit(127);
    // stdin comes from /dev/null, and stdout and stderr are appended to nginx.out, which the
    // constructor quotes when every attempt fails.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (in < 0 || output < 0 || dup2(in, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0)
      _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  // The master writes its pid file after it has bound the port: from then on the port
  // is nginx's, not that of someone who took it in between.
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // An early exit, for example because the port was taken, is reaped here, and false makes the
    // constructor try another port.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (fs::exists(dir_ / "nginx.pid") && PortAnswers(port_))
      return true;
    std::this_thread::sleep_for(kPollPause);
  }
  // A master that neither serves nor exits within kStartLimit is stopped before the next attempt.
  Stop();
  return false;
}

void NginxServer::Stop() {
  // Guards the kills below: a pid of 0 or -1 would signal this process's own group or every
  // process.
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, kStopLimit)) {
    // The negative pid targets the process group that the child made with setpgid, so workers left
    // behind by a hung master end too.
    kill(-pid_, SIGKILL);
    WaitForExit(pid_, kStopLimit);
  }
  pid_ = -1;
}

}  // namespace test
