// The test servers themselves, seen through plain libcurl: what they serve, what they log,
// and the faults they make.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/curl_handles.h"
#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"

namespace {

using namespace std::chrono_literals;
using test::FaultServer;
using test::NginxServer;

// Outcome of one transfer: the libcurl result, the HTTP status read even when the transfer failed,
// the body, and the redirect target libcurl reports when it does not follow one.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string location;
};

// libcurl write callback, also used for headers: appends each chunk to the string given as user
// data and returns the full byte count, since any other return value makes libcurl abort the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

Fetched Fetch(const std::string& url, const std::function<void(CURL*)>& configure = {}) {
  platform::CurlEasyHandle handle(curl_easy_init());
  Fetched result;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &result.body);
  // With FAILONERROR a status of 400 or above ends the transfer as CURLE_HTTP_RETURNED_ERROR
  // instead of delivering the error page as body.
  curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
  // Caller options are applied last, so they can override the defaults set above.
  if (configure)
    configure(handle.get());
  result.code = curl_easy_perform(handle.get());
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &result.status);
  char* location = nullptr;
  // Redirects are not followed, so for a 302 this holds the absolute target while the status stays
  // 302.
  if (curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    result.location = location;
  return result;
}

TEST(NginxServer, ServesRangesAndLogsWhatItSaw) {
  const std::string content = test::PatternContent(100000);
  NginxServer server({.locations = "location = /short { return 302 /path/abc/name.exe; }"});
  server.AddFile("/path/abc/name.exe", content);

  Fetched whole = Fetch(server.Url("/path/abc/name.exe"));
  Fetched tail = Fetch(server.Url("/path/abc/name.exe"),
                       [](CURL* h) { curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, 99000LL); });
  Fetched head = Fetch(server.Url("/path/abc/name.exe"),
                       [](CURL* h) { curl_easy_setopt(h, CURLOPT_NOBODY, 1L); });
  Fetched redirect = Fetch(server.Url("/short"));
  Fetched missing = Fetch(server.Url("/nothing"));

  EXPECT_EQ(whole.code, CURLE_OK);
  EXPECT_EQ(whole.body, content);
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, content.substr(99000));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.location, server.Url("/path/abc/name.exe"));
  EXPECT_EQ(missing.code, CURLE_HTTP_RETURNED_ERROR);

  // The five requests above in the order they were made: whole, tail, HEAD, redirect, missing.
  auto log = server.WaitForAccessLog(5);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].range, "");
  EXPECT_EQ(log[0].bodyBytes, 100000);
  EXPECT_EQ(log[1].range, "bytes=99000-");
  EXPECT_EQ(log[1].status, 206);
  EXPECT_EQ(log[2].method, "HEAD");
  EXPECT_EQ(log[3].uri, "/short");
  EXPECT_EQ(log[3].status, 302);
  EXPECT_EQ(log[4].status, 404);
}

TEST(NginxServer, SelfSignedCertificateIsRejected) {
  NginxServer server({.tls = true});
  server.AddFile("/a.exe", "x");
  EXPECT_EQ(server.Url("/a.exe").rfind("https://", 0), 0u);
  // The certificate is self-signed, so default peer verification fails; turning both checks off
  // shows the failure comes from verification alone.
  EXPECT_EQ(Fetch(server.Url("/a.exe")).code, CURLE_PEER_FAILED_VERIFICATION);
  Fetched insecure = Fetch(server.Url("/a.exe"), [](CURL* h) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  });
  EXPECT_EQ(insecure.code, CURLE_OK);  // the server itself works
  EXPECT_EQ(insecure.body, "x");
}

TEST(NginxServer, TwoServersGetTwoPorts) {
  NginxServer first;
  NginxServer second;
  EXPECT_NE(first.Port(), second.Port());
}

TEST(FaultServer, ServesWholeBodiesRangesAndHeads) {
  const std::string content = test::PatternContent(5000);
  FaultServer server(content);
  EXPECT_EQ(Fetch(server.Url("/x/y.exe")).body, content);
  Fetched range =
      Fetch(server.Url("/x/y.exe"), [](CURL* h) { curl_easy_setopt(h, CURLOPT_RANGE, "100-199"); });
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, content.substr(100, 100));
  Fetched head =
      Fetch(server.Url("/x/y.exe"), [](CURL* h) { curl_easy_setopt(h, CURLOPT_NOBODY, 1L); });
  EXPECT_EQ(head.code, CURLE_OK);
  EXPECT_EQ(head.body, "");
  Fetched beyond = Fetch(server.Url("/x/y.exe"),
                         [](CURL* h) { curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, 5000LL); });
  // Asking from byte 5000 of a 5000-byte body is past the end, so the server answers 416.
  EXPECT_EQ(beyond.status, 416);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/x/y.exe");
  EXPECT_EQ(requests[1].range, "bytes=100-199");
  EXPECT_EQ(requests[2].method, "HEAD");
  EXPECT_EQ(requests[3].range, "bytes=5000-");
}

TEST(FaultServer, ScriptedFaultsGiveTheirCurlCodes) {
  const std::string content = test::PatternContent(300000);
  // Each behaviour applies to one GET on a fresh server: Drop ends the answer after 1000 body
  // bytes, and WrongLength announces 400000 while sending 300000, so libcurl sees a short body
  // either way; Stall pauses after 1000 bytes yet finishes.
  struct Case {
    const char* name;
    FaultServer::Behaviour behaviour;
    CURLcode code;
    size_t bodyBytes;  // what the client got
  } cases[] = {
      {"drop", FaultServer::Behaviour::Drop(1000), CURLE_PARTIAL_FILE, 1000},
      {"long length", FaultServer::Behaviour::WrongLength(400000), CURLE_PARTIAL_FILE, 300000},
      {"status", FaultServer::Behaviour::Status(503), CURLE_HTTP_RETURNED_ERROR, 0},
      {"stall", FaultServer::Behaviour::Stall(1000, 50ms), CURLE_OK, 300000},
  };
  for (const auto& c : cases) {
    FaultServer server(content);
    server.Script("GET", {c.behaviour});
    Fetched first = Fetch(server.Url("/a.exe"));
    EXPECT_EQ(first.code, c.code) << c.name;
    EXPECT_EQ(first.body.size(), c.bodyBytes) << c.name;
    // The script holds one behaviour, so the second GET is served the whole body.
    EXPECT_EQ(Fetch(server.Url("/a.exe")).body, content) << c.name << ": the next GET is served";
  }

  FaultServer server(content);
  server.Script("GET", {FaultServer::Behaviour::Reset(1000)});
  // A reset after 1000 bytes shows up as a receive error rather than as a short body.
  EXPECT_EQ(Fetch(server.Url("/a.exe")).code, CURLE_RECV_ERROR);
}

TEST(FaultServer, LyingAndStallingAnswers) {
  const std::string content = test::PatternContent(5000);
  FaultServer server(content);
  // Scripted behaviours are used one per GET in the listed order, one for each of the five fetches
  // below.
  server.Script("GET", {FaultServer::Behaviour::IgnoreRange(),
                        FaultServer::Behaviour::OtherRange(10), FaultServer::Behaviour::Encoded(),
                        FaultServer::Behaviour::Silent(), FaultServer::Behaviour::Trickle(1ms)});
  auto range = [](CURL* h) { curl_easy_setopt(h, CURLOPT_RANGE, "100-199"); };
  std::string headers;
  auto collectHeaders = [&](CURL* h) {
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
  };

  Fetched whole = Fetch(server.Url("/a"), range);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, content);
  Fetched other = Fetch(server.Url("/a"), range);
  EXPECT_EQ(other.status, 206);
  // OtherRange(10) shifts the answered range by 10: the request for 100-199 gets bytes 110 to 209,
  // still with 206.
  EXPECT_EQ(other.body, content.substr(110, 100));
  Fetched encoded = Fetch(server.Url("/a"), collectHeaders);
  // No CURLOPT_ACCEPT_ENCODING is set, so libcurl leaves the body undecoded and it matches the raw
  // content despite the gzip header.
  EXPECT_EQ(encoded.body, content) << "sent as it is";
  EXPECT_NE(headers.find("Content-Encoding: gzip"), std::string::npos);
  Fetched silent = Fetch(server.Url("/a"), [](CURL* h) {
    // Fewer than 1 byte per second for 1 second aborts the transfer, which is how the silent
    // answer ends.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 1L);
  });
  EXPECT_EQ(silent.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(silent.body, "");
  Fetched trickled = Fetch(server.Url("/a"), range);
  EXPECT_EQ(trickled.body, content.substr(100, 100)) << "slowly, but whole";
  EXPECT_EQ(server.Requests("GET").size(), 5u) << "a silent answer does not hold up the next";
}

TEST(FaultServer, HeadScriptIsCountedApartFromGets) {
  FaultServer server(test::PatternContent(1000));
  // HEAD and GET keep separate scripts: the first HEAD gets 404, the first GET is served, the
  // second GET gets 500, and the later HEAD is answered 200.
  server.Script("HEAD", {FaultServer::Behaviour::Status(404)});
  server.Script("GET", {FaultServer::Behaviour::Serve(), FaultServer::Behaviour::Status(500)});
  auto head = [](CURL* h) { curl_easy_setopt(h, CURLOPT_NOBODY, 1L); };
  EXPECT_EQ(Fetch(server.Url("/a"), head).status, 404);
  EXPECT_EQ(Fetch(server.Url("/a")).status, 200);
  EXPECT_EQ(Fetch(server.Url("/a"), head).status, 200);
  EXPECT_EQ(Fetch(server.Url("/a")).status, 500);
  EXPECT_EQ(server.Requests("HEAD").size(), 2u);
}

TEST(FaultServer, DestructionEndsAStallAtOnce) {
  auto server = std::make_unique<FaultServer>(test::PatternContent(100000));
  server->Script("GET", {FaultServer::Behaviour::Stall(10, std::chrono::hours(1))});
  const std::string url = server->Url("/a");
  Fetched result;
  std::thread client([&] { result = Fetch(url); });
  // Wait until the server has recorded the GET, so the reset below lands while the answer is
  // stalled.
  while (server->Requests().empty())
    std::this_thread::sleep_for(10ms);
  server.reset();  // would wait an hour if the stall ignored the stop
  client.join();
  // The client keeps the 10 bytes sent before the stall and sees a short body.
  EXPECT_EQ(result.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(result.body.size(), 10u);
}

}  // namespace
