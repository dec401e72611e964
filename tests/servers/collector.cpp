/*
 * Runs a one-thread HTTP collector. Loop accepts each connection from the listener, and Serve
 * reads one request, runs Decode on its body, calls the hook, records the Batch, then answers or
 * hangs. The body must be the form data_list=<value>&gzip=1. Its value is percent-decoded,
 * Base64-decoded, gunzipped and parsed as a strict JSON array, and the first step that fails names
 * itself in Batch::error. answer_, hook_ and batches_ are shared with the test thread under
 * mutex_, which is never held while the hook runs or while the socket is read or written.
 */
#include "tests/servers/collector.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/unique_handle.h"

namespace test {
namespace {

// Limits on one request: ReadRequest gives up on a head that has grown past kMaxRequestHead
// without its blank line, and on a Content-Length above kMaxBody. Serve then returns with neither
// an answer nor a record.
constexpr size_t kMaxRequestHead = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;
// How long a kHang answer waits for the client to leave before the connection is closed.
constexpr int kHangMs = 10000;

// ASCII-lowercases a copy so header names and the Expect value compare case-insensitively; the
// cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The value of one hex digit of either case, or -1 for any other character, so PercentDecode can
// reject a bad escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Form decoding: "+" is a space, "%XX" a byte.
std::optional<std::string> PercentDecode(const std::string& text) {
  std::string out;
  // Example: "a%2Bb+c" gives "a+b c". A "%" with fewer than two characters after it, as in "ab%4",
  // or with a non-hex digit, as in "%G1", makes the whole value undecodable.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {
      if (i + 2 >= text.size())
        return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0)
        return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      // Together with the loop's ++i, this steps over the '%' and both of its digits.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Strict Base64: the standard alphabet, whole quads, "=" only as padding at the end.
std::optional<std::string> Base64Decode(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Only whole quads are accepted, so unpadded input such as "QQ" is rejected.
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t quad = 0;
    int padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      size_t value = alphabet.find(c);
      // '=' counts as padding only in the last quad, and only in its third or fourth place; it
      // adds six zero bits so the quad still fills 24 bits. Once padding has started, any later
      // non-'=' character fails, so "QQ=A" is refused while "QQ==" decodes to one byte.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++padding;
        value = 0;
      } else if (value == std::string::npos || padding > 0) {
        return std::nullopt;
      }
      quad = (quad << 6) | static_cast<uint32_t>(value);
    }
    // The 24 bits hold three bytes from high to low. Two padding characters leave one real byte,
    // and one leaves two.
    out.push_back(static_cast<char>(quad >> 16));
    if (padding < 2)
      out.push_back(static_cast<char>((quad >> 8) & 0xFF));
    if (padding < 1)
      out.push_back(static_cast<char>(quad & 0xFF));
  }
  return out;
}

// One whole gzip member, nothing after it.
std::optional<std::string> Gunzip(const std::string& data) {
  z_stream stream{};
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return std::nullopt;
  // owner holds the stream with inflateEnd as its release function, so every return path below,
  // including the early failures, releases zlib's state.
  platform::UniqueHandle<z_stream, inflateEnd> owner(&stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  // inflate returns Z_OK while it makes progress, so output is drained 16 KiB at a time until the
  // stream ends or another code appears; each pass keeps whatever was written into buffer.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0)
      return std::nullopt;  // cut short
  }
  // Anything but a clean end fails. Bytes left after the member's trailer also fail, such as a
  // second concatenated gzip member, and so does a Z_BUF_ERROR while input remains.
  if (result != Z_STREAM_END || stream.avail_in != 0)
    return std::nullopt;
  return out;
}

// The form fields of an urlencoded body, each value percent-decoded.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // Using <= lets the text after the last '&' form the last field, so an empty body or a trailing
  // '&' yields an empty field with no '=' and fails. Only values are percent-decoded:
  // "data_list=QQ%3D%3D&gzip=1" gives the pairs (data_list, "QQ==") and (gzip, "1").
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos)
      end = body.size();
    const std::string field = body.substr(start, end - start);
    const size_t equals = field.find('=');
    if (equals == std::string::npos)
      return std::nullopt;
    auto value = PercentDecode(field.substr(equals + 1));
    if (!value)
      return std::nullopt;
    fields.emplace_back(field.substr(0, equals), *value);
    start = end + 1;
  }
  return fields;
}

// Fills text, records and error of `batch` from the request body.
void Decode(const std::string& body, Collector::Batch& batch) {
  // Exactly two fields are required, in this order, with the second literally gzip=1. Extra fields
  // or a swapped order fail before any decoding starts.
  auto fields = ParseForm(body);
  if (!fields || fields->size() != 2 || (*fields)[0].first != "data_list" ||
      (*fields)[1] != std::pair<std::string, std::string>("gzip", "1")) {
    batch.error = "form: not data_list=...&gzip=1";
    return;
  }
  auto compressed = Base64Decode((*fields)[0].second);
  if (!compressed) {
    batch.error = "base64";
    return;
  }
  auto text = Gunzip(*compressed);
  if (!text) {
    batch.error = "gzip";
    return;
  }
  // text is stored before parsing, so it stays available even when the JSON step fails.
  batch.text = *text;
  Json::CharReaderBuilder builder;
  // jsoncpp's strict settings, so input the lenient defaults would accept, such as comments, fails
  // here.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text->data(), text->data() + text->size(), &batch.records, &errors)) {
    batch.error = "json: " + errors;
    return;
  }
  // Parsing can still succeed with an object as root, so the array requirement is checked
  // separately.
  if (!batch.records.isArray())
    batch.error = "json: not an array";
}

}  // namespace

// What ReadRequest takes from one request: the method and target from the request line, three
// header values, and a body cut to Content-Length.
struct Collector::Request {
  std::string method;
  std::string target;
  std::string userAgent;
  std::string cookie;
  std::string body;
};

Collector::Collector() {
  // The thread starts in the body, after every member is built, so Loop never sees a half-made
  // collector. The listener is already bound, so connections made before Loop runs wait in its
  // backlog.
  thread_ = std::thread(&Collector::Loop, this);
}

Collector::~Collector() {
  // Stop wakes every wait in the listener, so Loop's Accept returns an empty handle and any read,
  // send or hang in progress gives up; only then can join return.
  listener_.Stop();
  thread_.join();
}

std::string Collector::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(listener_.Port()) + path;
}

std::string Collector::DownUrl() {
  // A port the kernel just handed out and that nothing listens on any more.
  platform::UniqueFd probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // sin_port stays 0 from value-initialisation, so bind makes the kernel pick a free port, which
  // getsockname then reports.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!probe || bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  // The probe never listened, so a connection to this port is refused.
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/sa";
}

void Collector::SetAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

void Collector::SetHook(std::function<void(const Batch&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<Collector::Batch> Collector::Batches() const {
  std::lock_guard lock(mutex_);
  // A copy taken under the lock, so callers can read it while Loop keeps appending.
  return batches_;
}

std::vector<Json::Value> Collector::Records() const {
  std::vector<Json::Value> records;
  for (const Batch& batch : Batches()) {
    // Batches answered with 400, 500 or a hang (status 0) contribute nothing, even when their JSON
    // decoded, as happens under kServerError.
    if (batch.status != 200)
      continue;
    for (const Json::Value& record : batch.records)
      records.push_back(record);
  }
  return records;
}

void Collector::Loop() {
  // An empty handle from Accept means the listener has stopped, which ends the thread. Connections
  // are served one at a time, so a hang delays the next one.
  for (platform::UniqueFd connection; (connection = listener_.Accept());)
    Serve(std::move(connection));
}

void Collector::Serve(platform::UniqueFd connection) {
  Request request;
  if (!ReadRequest(connection.Get(), request))
    return;
  // Aggregate initialisation fills target, userAgent and cookie; status stays 0 until the answer
  // is chosen below.
  Batch batch{request.target, request.userAgent, request.cookie};
  Decode(request.body, batch);
  // These are copied under the lock and used without it. The hook may therefore call SetAnswer or
  // SetHook without deadlocking on mutex_, and a change made there first applies to the next
  // request.
  Answer answer;
  std::function<void(const Batch&)> hook;
  {
    std::lock_guard lock(mutex_);
    answer = answer_;
    hook = hook_;
  }
  // The hook sees the batch already decoded, with status still 0.
  if (hook)
    hook(batch);
  // Under kHang neither branch runs, and status stays 0.
  if (answer == Answer::kOk)
    batch.status = batch.error.empty() ? 200 : 400;
  else if (answer == Answer::kServerError)
    batch.status = 500;
  {
    std::lock_guard lock(mutex_);
    // Stored before the answer is sent; a hang batch is stored too, with status 0.
    batches_.push_back(batch);
  }
  if (answer == Answer::kHang)
    HangUntilClientLeaves(connection.Get());
  else
    Respond(connection.Get(), batch.status);
}

bool Collector::ReadRequest(int fd, Request& request) {
  std::string data;
  size_t headEnd;
  // The size check runs before each further read, so the head can pass kMaxRequestHead by at most
  // one read before the request is dropped.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxRequestHead || !ReadMore(fd, data))
      return false;
  }
  const std::string head = data.substr(0, headEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const size_t firstSpace = line.find(' ');
  const size_t secondSpace = line.find(' ', firstSpace + 1);
  // A request line needs two spaces, as in "POST /sa HTTP/1.1"; the target is whatever lies
  // between them.
  if (firstSpace == std::string::npos || secondSpace == std::string::npos)
    return false;
  request.method = line.substr(0, firstSpace);
  request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  size_t contentLength = 0;
  bool expectContinue = false;
  // A head with no CRLF is only a request line, and then there are no header lines to scan.
  const size_t headersStart = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  for (size_t start = headersStart; start < head.size();) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos)
      end = head.size();
    const std::string header = head.substr(start, end - start);
    start = end + 2;
    const size_t colon = header.find(':');
    if (colon == std::string::npos)
      continue;
    const std::string name = Lower(header.substr(0, colon));
    // Spaces after the colon are dropped; trailing spaces stay part of the value.
    const size_t valueStart = header.find_first_not_of(' ', colon + 1);
    const std::string value = valueStart == std::string::npos ? "" : header.substr(valueStart);
    // A Content-Length that is not a number parses as 0, leaving the body empty. For any header
    // that repeats, the last one wins.
    if (name == "content-length")
      contentLength = std::strtoull(value.c_str(), nullptr, 10);
    else if (name == "user-agent")
      request.userAgent = value;
    else if (name == "cookie")
      request.cookie = value;
    else if (name == "expect" && Lower(value) == "100-continue")
      expectContinue = true;
  }
  if (contentLength > kMaxBody)
    return false;
  // A client that sent "Expect: 100-continue" may hold the body back until told to go on, so the
  // interim answer goes out before the body is read.
  if (expectContinue) {
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (send(fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL) < 0)
      return false;
  }
  // Bytes read past the head are already the start of the body.
  request.body = data.substr(headEnd + 4);
  while (request.body.size() < contentLength) {
    if (!ReadMore(fd, request.body))
      return false;
  }
  // Anything read beyond Content-Length is dropped: with "Content-Length: 3" and "abcXY" after the
  // head, the body is "abc".
  request.body.resize(contentLength);
  return true;
}

bool Collector::ReadMore(int fd, std::string& data) {
  // Waits at most WaitFor's default 10 s, and not at all once the collector stops. recv returning
  // 0 means the client closed its end, which also ends the request.
  if (!WaitFor(fd, POLLIN))
    return false;
  char buffer[16384];
  const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
  if (count <= 0)
    return false;
  data.append(buffer, static_cast<size_t>(count));
  return true;
}

void Collector::Respond(int fd, int status) {
  // Every refused status shares one text, and 500 gets the reason "Error".
  const std::string text = status == 200 ? "ok" : "collector refused the batch";
  const std::string reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : "Error";
  const std::string answer =
      "HTTP/1.1 " + std::to_string(status) + " " + reason +
      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
      "\r\nConnection: close\r\n\r\n" + text;
  size_t sent = 0;
  // Sends in pieces as the socket accepts them. A stop, a 10 s stall or a send failure abandons
  // the rest of the answer.
  while (sent < answer.size() && WaitFor(fd, POLLOUT)) {
    const ssize_t count = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (count <= 0)
      return;
    sent += static_cast<size_t>(count);
  }
}

void Collector::HangUntilClientLeaves(int fd) {
  // The client closing its end makes the socket readable (end of data).
  WaitFor(fd, POLLIN, kHangMs);
}

// Going through the listener lets its stop signal end every wait this class makes.
bool Collector::WaitFor(int fd, short events, int timeoutMs) const {
  return listener_.WaitFor(fd, events, timeoutMs);
}

}  // namespace test
