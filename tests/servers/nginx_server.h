// A real nginx on 127.0.0.1 for one test: private configuration, logs and temporary
// folders, a free port, a document root the test fills, and an access log that tells what
// the server saw (method, address, Range header, status).
//
//   test::NginxServer server({.locations = "location /slow/ { limit_rate 256k; }"});
//   server.AddFile("/slow/setup.exe", content);
//   Fetch(server.Url("/slow/setup.exe"));
//   EXPECT_EQ(server.WaitForAccessLog(1)[0].range, "bytes=3145728-");
//
// The constructor returns once the port answers; the destructor stops nginx and its
// workers. Failures to start throw std::runtime_error with nginx's error log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace test {

class NginxServer {
 public:
  struct Options {
    // Extra configuration inside the server block, e.g.
    // "location = /short { return 302 /path/<md5>/name.exe; }".
    std::string locations;
    // Serve HTTPS with a freshly made self-signed certificate (for 127.0.0.1 and localhost)
    // that no client trusts unless told to (CertificatePath()).
    bool tls = false;
  };

  // One line of the access log.
  struct LogEntry {
    std::string method;
    std::string uri;    // as requested, with the query
    std::string range;  // the Range request header, "" when absent
    int status = 0;
    int64_t bodyBytes = 0;      // body bytes sent
    std::string ifRange;        // the If-Range request header, "" when absent
    int64_t connection = 0;     // nginx's serial number of the connection
    int connectionRequest = 0;  // 1 for a connection's first request, 2 for its second, ...
  };

  NginxServer();
  explicit NginxServer(Options options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // "http://127.0.0.1:<port><path>" ("https://" with TLS); `path` begins with "/".
  std::string Url(const std::string& path) const;
  int Port() const { return port_; }

  // The self-signed certificate of a TLS server (PEM): its own private authority.
  std::string CertificatePath() const { return dir_ / "cert.pem"; }

  // Folder served at "/": world-readable, as the workers run as nobody.
  std::string DocRoot() const { return dir_ / "www"; }

  // Writes `content` to DocRoot() + `path`, creating folders (0755); the file gets 0644.
  // Returns the full path of the file.
  std::string AddFile(const std::string& path, const std::string& content) const;

  // The access log as written so far, one entry per finished request.
  std::vector<LogEntry> AccessLog() const;

  // The access log once it holds at least `count` entries (nginx writes a line just after
  // the response went out, so it may lag behind the client by a moment). Gives up after
  // a few seconds and returns what is there.
  std::vector<LogEntry> WaitForAccessLog(size_t count) const;

 private:
  void MakeCertificate() const;
  void WriteConfig() const;
  // Starts nginx on `port_`; false when it exited before serving (e.g. the port was taken).
  bool Launch();
  void Stop();

  Options options_;
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace test
