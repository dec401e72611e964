/*
 * Runs a one-thread scripted HTTP server over one fixed body. Loop accepts each connection, and
 * Serve reads the request head, records it and takes the method's next Behaviour. Answer then
 * builds headers from the byte range SliceFor picks, and breaks, delays or bends the answer as the
 * behaviour says. Scripts, their per-method counters, the recorded requests, the validators and
 * the cut-off are shared with the test thread under mutex_, which is released before any socket
 * I/O. Every wait and pause goes through the listener, so stopping it ends them all.
 */
#include "tests/servers/fault_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace test {
namespace {

// Serve gives up on a connection whose head passes this size without its blank line; no request
// body is ever read.
constexpr size_t kMaxRequestHead = 64 * 1024;

// Reason phrases for the status line; any code not listed here is sent with "Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// ASCII-lowercases a copy so header names compare case-insensitively; the unsigned char cast keeps
// std::tolower defined for high bytes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Header values kept from one request; Serve copies them into the public record and may then clear
// range because of a stale If-Range.
struct FaultServer::ParsedRequest {
  std::string method;
  std::string target;
  std::string range;
  std::string acceptEncoding;
  std::string ifRange;
};

// The part of the body an answer carries.
struct FaultServer::Slice {
  int status = 200;
  // offset and length select bytes of body_. A 416 slice has length 0, so no body bytes follow its
  // headers.
  int64_t offset = 0;
  int64_t length = 0;
  std::string contentRange;  // "" for a whole body
};

FaultServer::FaultServer(std::string body) : body_(std::move(body)) {
  // Started last so Loop sees a fully built server; the listener is already bound.
  thread_ = std::thread(&FaultServer::Loop, this);
}

FaultServer::~FaultServer() {
  // Stop ends every wait and pause, so even a kSilent or stalled connection gives up and Loop's
  // Accept returns empty.
  listener_.Stop();
  thread_.join();
}

void FaultServer::Script(const std::string& method, std::vector<Behaviour> behaviours) {
  std::lock_guard lock(mutex_);
  scripts_[method] = std::move(behaviours);
  // Resetting the count means the next request with this method gets behaviours[0], even in the
  // middle of a test.
  counts_[method] = 0;
}

void FaultServer::SetValidators(std::string etag, std::string lastModified) {
  std::lock_guard lock(mutex_);
  etag_ = std::move(etag);
  lastModified_ = std::move(lastModified);
}

void FaultServer::CutEveryAnswerAfter(int64_t bytes) {
  std::lock_guard lock(mutex_);
  cutAfter_ = bytes;
}

std::string FaultServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(listener_.Port()) + path;
}

std::vector<FaultServer::Request> FaultServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FaultServer::Request> FaultServer::Requests(const std::string& method) const {
  std::vector<Request> matching;
  // Filters one copy taken under the lock, so the result is a consistent snapshot.
  for (auto& request : Requests()) {
    if (request.method == method)
      matching.push_back(request);
  }
  return matching;
}

void FaultServer::Loop() {
  // Serves one connection at a time, so a kSilent or stalled answer holds back every later request
  // until it ends.
  for (platform::UniqueFd connection; (connection = listener_.Accept());)
    Serve(std::move(connection));
}

void FaultServer::Serve(platform::UniqueFd connection) {
  ParsedRequest request;
  if (!ReadRequest(connection.Get(), request))
    return;
  {
    std::lock_guard lock(mutex_);
    // Recorded as received, before If-Range is applied, so the recorded range shows what the
    // client asked for.
    requests_.push_back(
        {request.method, request.target, request.range, request.acceptEncoding, request.ifRange});
  }
  // The request is counted even when the cut-off below replaces its behaviour.
  Behaviour behaviour = NextBehaviour(request.method);
  {
    std::lock_guard lock(mutex_);
    // A validator that no longer matches: the whole body, as for a changed entity.
    if (!request.ifRange.empty() && request.ifRange != etag_ && request.ifRange != lastModified_)
      request.range.clear();
    // The cut-off only replaces plain kServe answers to GET: a scripted fault still wins, and HEAD
    // is untouched. Drop keeps the headers correct, so the client sees the full Content-Length but
    // a shorter body.
    if (cutAfter_ > 0 && request.method == "GET" && behaviour.kind == Behaviour::Kind::kServe)
      behaviour = Behaviour::Drop(cutAfter_);
  }
  Answer(connection.Get(), request, behaviour);
}

bool FaultServer::ReadRequest(int fd, ParsedRequest& request) {
  std::string head;
  char buffer[4096];
  // Only the head is read; the size check before each read lets it pass the limit by at most one 4
  // KiB read.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestHead || !WaitFor(fd, POLLIN))
      return false;
    ssize_t count = recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0)
      return false;
    head.append(buffer, static_cast<size_t>(count));
  }
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const size_t firstSpace = line.find(' ');
  const size_t secondSpace = line.find(' ', firstSpace + 1);
  if (firstSpace == std::string::npos || secondSpace == std::string::npos)
    return false;
  request.method = line.substr(0, firstSpace);
  request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  // lineEnd is never npos here, because the head contains the blank line's CRLF.
  for (size_t start = lineEnd + 2; start < head.size();) {
    const size_t end = head.find("\r\n", start);
    const std::string header = head.substr(start, end - start);
    const size_t colon = header.find(':');
    if (colon != std::string::npos) {
      const std::string name = Lower(header.substr(0, colon));
      const size_t valueStart = header.find_first_not_of(' ', colon + 1);
      const std::string value = valueStart == std::string::npos ? "" : header.substr(valueStart);
      // A repeated header keeps its last value.
      if (name == "range")
        request.range = value;
      else if (name == "accept-encoding")
        request.acceptEncoding = value;
      else if (name == "if-range")
        request.ifRange = value;
    }
    start = end + 2;
  }
  return true;
}

FaultServer::Behaviour FaultServer::NextBehaviour(const std::string& method) {
  std::lock_guard lock(mutex_);
  // operator[] creates an empty script and a counter for any method never scripted, so such
  // requests are served normally. The counter keeps growing past the script's end and goes on
  // choosing Serve.
  const size_t number = counts_[method]++;
  const auto& script = scripts_[method];
  return number < script.size() ? script[number] : Behaviour::Serve();
}

void FaultServer::Answer(int fd, const ParsedRequest& request, const Behaviour& behaviour) {
  using Kind = Behaviour::Kind;
  const bool head = request.method == "HEAD";
  if (behaviour.kind == Kind::kReset) {
    // An abortive close: the peer sees a reset instead of an end of data.
    linger abortive{1, 0};
    // Set before anything is sent, so the close at the end of Serve discards unsent data and sends
    // RST.
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  }
  // A HEAD has no body to break off, so Drop and Reset close at once without headers; with Reset
  // that close is still abortive.
  if (head && (behaviour.kind == Kind::kDrop || behaviour.kind == Kind::kReset))
    return;
  if (behaviour.kind == Kind::kSilent) {
    // Until the client gives up (its close makes the socket readable) or the server stops;
    // then the next connection is served.
    WaitFor(fd, POLLIN);
    return;
  }
  if (behaviour.kind == Kind::kStatus) {
    const std::string text = std::string(Reason(behaviour.status)) + "\n";
    std::string answer =
        "HTTP/1.1 " + std::to_string(behaviour.status) + " " + Reason(behaviour.status) +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n\r\n";
    // Content-Length describes the text even for HEAD, which gets the headers alone.
    if (!head)
      answer += text;
    SendAll(fd, answer.data(), answer.size());
    return;
  }

  // kIgnoreRange acts as if no Range was sent. kOtherRange shifts both ends by bytes, so
  // "bytes=0-99" with OtherRange(10) is answered as 10-109 with a matching Content-Range.
  const Slice slice = behaviour.kind == Kind::kIgnoreRange ? SliceFor("")
                      : behaviour.kind == Kind::kOtherRange
                          ? SliceFor(request.range, behaviour.bytes)
                          : SliceFor(request.range);
  // Only kWrongLength misstates the length; Content-Range, when present, still names the real
  // slice.
  const int64_t announced = behaviour.kind == Kind::kWrongLength ? behaviour.bytes : slice.length;
  // The body stays raw; only the label says gzip.
  const std::string encoding = behaviour.kind == Kind::kEncoded ? "\r\nContent-Encoding: gzip" : "";
  std::string headers = "HTTP/1.1 " + std::to_string(slice.status) + " " + Reason(slice.status) +
                        "\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes" +
                        "\r\nContent-Length: " + std::to_string(announced) + slice.contentRange +
                        encoding + Validators() + "\r\nConnection: close\r\n\r\n";
  // For HEAD, a stall delays the headers themselves, since there is no body to stall; a stop
  // during the pause means nothing is sent.
  if (head && behaviour.kind == Kind::kStall && !Pause(behaviour.pause))
    return;
  // HEAD ends after the headers for every remaining kind.
  if (!SendAll(fd, headers.data(), headers.size()) || head)
    return;
  if (behaviour.kind == Kind::kTrickle) {
    Trickle(fd, slice, behaviour.pause);
    return;
  }

  const char* data = body_.data() + slice.offset;
  // Drop, Reset and Stall first send min(bytes, slice length). For example, Drop(65536) on a 1 MiB
  // body sends headers announcing 1048576 bytes and then 65536 of them.
  int64_t first = slice.length;
  if (behaviour.kind == Kind::kDrop || behaviour.kind == Kind::kReset ||
      behaviour.kind == Kind::kStall)
    first = std::min(behaviour.bytes, slice.length);
  if (!SendAll(fd, data, static_cast<size_t>(first)) || behaviour.kind == Kind::kDrop ||
      behaviour.kind == Kind::kReset)
    return;
  // After the pause comes the rest of the slice; a stop during the pause leaves the body cut
  // short.
  if (behaviour.kind == Kind::kStall && Pause(behaviour.pause))
    SendAll(fd, data + first, static_cast<size_t>(slice.length - first));
}

std::string FaultServer::Validators() const {
  std::lock_guard lock(mutex_);
  std::string lines;
  if (!etag_.empty())
    lines += "\r\nETag: " + etag_;
  if (!lastModified_.empty())
    lines += "\r\nLast-Modified: " + lastModified_;
  return lines;
}

// One send per byte with a pause after each, so a 100-byte slice at 20 ms takes about 2 s; a stop
// or a send failure ends it early.
void FaultServer::Trickle(int fd, const Slice& slice, std::chrono::milliseconds pause) const {
  for (int64_t at = slice.offset; at < slice.offset + slice.length; ++at) {
    if (!SendAll(fd, body_.data() + at, 1) || !Pause(pause))
      return;
  }
}

FaultServer::Slice FaultServer::SliceFor(const std::string& range, int64_t shift) const {
  const int64_t size = static_cast<int64_t>(body_.size());
  Slice slice{200, 0, size, ""};
  if (range.rfind("bytes=", 0) != 0)
    return slice;
  const std::string bounds = range.substr(6);
  const size_t dash = bounds.find('-');
  if (dash == std::string::npos || dash == 0)
    return slice;
  const int64_t first = std::atoll(bounds.substr(0, dash).c_str()) + shift;
  int64_t last =
      (dash + 1 < bounds.size() ? std::atoll(bounds.substr(dash + 1).c_str()) : size - 1) + shift;
  if (first >= size)
    return {416, 0, 0, "\r\nContent-Range: bytes */" + std::to_string(size)};
  last = std::min(last, size - 1);
  return {206, first, last - first + 1,
          "\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
              std::to_string(size)};
}

bool FaultServer::WaitFor(int fd, short events, int timeoutMs) const {
  return listener_.WaitFor(fd, events, timeoutMs);
}

bool FaultServer::SendAll(int fd, const char* data, size_t size) const {
  while (size > 0) {
    // MSG_DONTWAIT keeps send from blocking, so a full socket buffer is waited out in WaitFor,
    // where a stop can end it. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT))
        return false;
      continue;
    }
    if (sent <= 0)
      return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool FaultServer::Pause(std::chrono::milliseconds pause) const {
  // False when the server stops during the pause.
  return listener_.Pause(pause);
}

}  // namespace test
