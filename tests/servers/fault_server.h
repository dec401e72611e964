// A small scripted HTTP/1.1 server on 127.0.0.1 for the faults nginx cannot make: a
// connection dropped or reset in the middle of a body, a stalled or trickled body, no answer
// at all, a wrong Content-Length, a chosen status, a Range ignored or answered with another
// range, a body that claims an encoding. It serves one body at every address, with
// byte-range support, and answers each request on its own connection ("Connection: close").
//
//   test::FaultServer server(content);
//   // The first 11 GETs break off after 64 KiB, later ones are served.
//   server.Script("GET", std::vector(11, test::FaultServer::Behaviour::Drop(65536)));
//
// Scripts are per method and per request number: the n-th request with that method gets
// the n-th behaviour, requests beyond the script are served normally. HEAD requests get
// the headers only. Every request line and Range header is recorded. The destructor stops
// the server at once, even in the middle of a stall.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/servers/loopback_listener.h"

namespace test {

class FaultServer {
 public:
  struct Behaviour {
    enum class Kind {
      kServe,        // the body (or the requested range) with correct headers
      kDrop,         // correct headers, `bytes` of the body, then an orderly close
      kReset,        // correct headers, `bytes` of the body, then a reset (RST)
      kStall,        // correct headers, `bytes` of the body, a pause of `pause`, the rest
      kWrongLength,  // Content-Length `bytes`, then the real body and a close
      kStatus,       // status `status` with a short text body
      kIgnoreRange,  // 200 and the whole body, whatever Range was asked for
      kOtherRange,   // 206 for the range asked for moved on by `bytes` (correctly labelled)
      kSilent,       // reads the request and never answers (until the client closes)
      kTrickle,      // correct headers, then one byte of the body every `pause`
      kEncoded,      // the body as it is, labelled "Content-Encoding: gzip"
    };
    Kind kind = Kind::kServe;
    int64_t bytes = 0;
    std::chrono::milliseconds pause{0};
    int status = 200;

    static Behaviour Serve() { return {}; }
    static Behaviour Drop(int64_t after) { return {Kind::kDrop, after}; }
    static Behaviour Reset(int64_t after) { return {Kind::kReset, after}; }
    static Behaviour Stall(int64_t after, std::chrono::milliseconds pause) {
      return {Kind::kStall, after, pause};
    }
    static Behaviour WrongLength(int64_t announced) { return {Kind::kWrongLength, announced}; }
    static Behaviour Status(int status) { return {Kind::kStatus, 0, {}, status}; }
    static Behaviour IgnoreRange() { return {Kind::kIgnoreRange}; }
    static Behaviour OtherRange(int64_t shift) { return {Kind::kOtherRange, shift}; }
    static Behaviour Silent() { return {Kind::kSilent}; }
    static Behaviour Trickle(std::chrono::milliseconds pause) { return {Kind::kTrickle, 0, pause}; }
    static Behaviour Encoded() { return {Kind::kEncoded}; }
  };

  struct Request {
    std::string method;
    std::string target;
    std::string range;           // the Range header, "" when absent
    std::string acceptEncoding;  // the Accept-Encoding header, "" when absent
    std::string ifRange;         // the If-Range header, "" when absent
  };

  explicit FaultServer(std::string body);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // Replaces the script of `method` ("GET" or "HEAD"); counting starts again at 0.
  void Script(const std::string& method, std::vector<Behaviour> behaviours);

  // Sends these validators (either may be "") with every answer, and honours a Range with
  // an If-Range only when it names one of them (otherwise: 200 and the whole body).
  void SetValidators(std::string etag, std::string lastModified);
  // Ends every answer to a GET with an orderly close after `bytes` of its body, whatever
  // the script says (0 switches this off).
  void CutEveryAnswerAfter(int64_t bytes);

  std::string Url(const std::string& path) const;
  int Port() const { return listener_.Port(); }

  // Every request received so far, in order.
  std::vector<Request> Requests() const;
  // Only those with this method.
  std::vector<Request> Requests(const std::string& method) const;

 private:
  struct ParsedRequest;
  struct Slice;

  void Loop();
  void Serve(platform::UniqueFd connection);
  bool ReadRequest(int fd, ParsedRequest& request);
  Behaviour NextBehaviour(const std::string& method);
  void Answer(int fd, const ParsedRequest& request, const Behaviour& behaviour);
  Slice SliceFor(const std::string& range, int64_t shift = 0) const;
  // The ETag and Last-Modified header lines to send, each after a "\r\n".
  std::string Validators() const;
  void Trickle(int fd, const Slice& slice, std::chrono::milliseconds pause) const;
  // Waits until `fd` is ready for `events` or the server stops; false when stopping.
  bool WaitFor(int fd, short events, int timeoutMs = -1) const;
  bool SendAll(int fd, const char* data, size_t size) const;
  bool Pause(std::chrono::milliseconds pause) const;

  const std::string body_;
  LoopbackListener listener_{16};

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Behaviour>> scripts_;
  std::map<std::string, size_t> counts_;
  std::vector<Request> requests_;
  std::string etag_;
  std::string lastModified_;
  int64_t cutAfter_ = 0;

  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace test
