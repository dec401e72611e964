// CurlClient through real libcurl against a real nginx, and against the fault server for
// what nginx cannot do.
#include "download/curl_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/text_encoding.h"
#include "tests/download/download_test_support.h"
#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"

namespace {

using namespace std::chrono_literals;
using test::FaultServer;
using test::NginxServer;
namespace fs = std::filesystem;

constexpr size_t kMiB = 1048576;

// What the progress hook was called with.
struct HookCalls {
  struct Call {
    int64_t second;
    double speed;
    double percent;
  };
  std::mutex mutex;
  std::vector<Call> calls;
};

void RecordProgress(void* user, double speed, double, double percent) {
  auto* hook = static_cast<HookCalls*>(user);
  std::lock_guard lock(hook->mutex);
  hook->calls.push_back({static_cast<int64_t>(std::time(nullptr)), speed, percent});
}

// A client fetching `url` to <dir>/pkg.exe.
struct ClientSetup {
  explicit ClientSetup(const std::string& url, HookCalls* hook = nullptr)
      : savePath(dir / "pkg.exe"),
        partPath(savePath + ".part"),
        client(platform::FromNativePath(url), platform::FromNativePath(savePath), hook,
               hook ? &RecordProgress : nullptr) {}

  test::TempDir dir;
  std::string savePath;
  std::string partPath;
  CurlClient client;
};

std::string EffectiveUrl(CURL* handle) {
  char* url = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
  return url ? url : "";
}

TEST(CurlClient, ProbesFollowRedirectsAndReadTheLength) {
  const std::string content = test::PatternContent(kMiB + 12345);
  const std::string md5 = test::Md5Hex(content);
  const std::string final = "/path/" + md5 + "/name.exe";
  NginxServer server({.locations = "location = /short { return 302 " + final + "; }"});
  server.AddFile(final, content);
  CurlClient client(L"", L"", nullptr);

  CurlEasyHandle head = client.Head(server.Url("/short"));
  ASSERT_TRUE(head);
  EXPECT_EQ(EffectiveUrl(head.get()), server.Url(final));
  EXPECT_EQ(client.GetDownloadFileLength(head.get()), static_cast<double>(content.size()));
  EXPECT_EQ(client.GetRealUrl_Str(server.Url("/short")), server.Url(final));
  EXPECT_EQ(client.GetDownloadFileLength_Str(server.Url(final)),
            static_cast<double>(content.size()));
  // Not followed here: the length of the redirect's own answer.
  EXPECT_LT(client.GetDownloadFileLength_Str(server.Url("/short")), 1000.0);

  CurlEasyHandle missing = client.Head(server.Url("/missing.exe"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(client.GetDownloadFileLength(missing.get()), -1.0);
  // The length announced for the error page, whatever the status.
  EXPECT_GT(client.GetDownloadFileLength_Str(server.Url("/missing.exe")), 0.0);

  const std::string closed = "http://127.0.0.1:1/x.exe";  // nothing listens there
  EXPECT_EQ(client.GetRealUrl_Str(closed), closed);
  EXPECT_EQ(client.GetDownloadFileLength_Str(closed), -1.0);

  for (const auto& entry : server.WaitForAccessLog(6))
    EXPECT_EQ(entry.method, "HEAD") << entry.uri << ": probes carry no body";
}

TEST(CurlClient, SizeTestAndProbeFailures) {
  NginxServer server;
  server.AddFile("/exact.exe", test::PatternContent(kMiB, 2));
  server.AddFile("/small.exe", test::PatternContent(kMiB - 1, 3));
  struct Case {
    const char* path;
    int result;
  } cases[] = {
      {"/exact.exe", 0},  // exactly 1 MiB passes: the test is "under 1 MiB"
      {"/small.exe", CurlClient::kSizeUnknownOrSmall},
      {"/missing.exe", CurlClient::kSizeUnknownOrSmall},
  };
  for (const auto& c : cases) {
    ClientSetup setup(server.Url(c.path));
    test::WriteFile(setup.savePath, "an older package");
    EXPECT_EQ(setup.client.Start(), c.result) << c.path;
    EXPECT_FALSE(fs::exists(setup.partPath)) << c.path << ": never left behind";
    if (c.result == 0) {
      EXPECT_EQ(test::ReadFile(setup.savePath), test::ReadFile(server.DocRoot() + c.path))
          << "the old file was replaced";
    }
  }
  // Only the 1 MiB package was ever asked for with GET.
  int gets = 0;
  for (const auto& entry : server.WaitForAccessLog(7)) {
    if (entry.method == "GET") {
      ++gets;
      EXPECT_EQ(entry.uri, "/exact.exe");
    }
  }
  EXPECT_EQ(gets, 1);
}

TEST(CurlClient, ResumesFromTheExistingPartFile) {
  const std::string content = test::PatternContent(4 * kMiB, 4);
  // Slow enough for a few progress evaluations.
  NginxServer server({.locations = "location /slow/ { limit_rate 512k; }"});
  server.AddFile("/slow/pkg.exe", content);
  HookCalls hook;
  ClientSetup setup(server.Url("/slow/pkg.exe"), &hook);
  test::WriteFile(setup.partPath, content.substr(0, 3 * kMiB));

  ASSERT_EQ(setup.client.Start(), 0);

  EXPECT_EQ(test::ReadFile(setup.savePath), content);
  EXPECT_FALSE(fs::exists(setup.partPath));
  auto log = server.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "HEAD");
  EXPECT_EQ(log[1].range, "bytes=3145728-");
  EXPECT_EQ(log[1].status, 206);
  EXPECT_EQ(log[1].bodyBytes, static_cast<int64_t>(kMiB));

  std::lock_guard lock(hook.mutex);
  ASSERT_FALSE(hook.calls.empty());
  EXPECT_GE(hook.calls.front().percent, 75.0) << "the kept 3 MiB count from the start";
  EXPECT_LT(hook.calls.front().percent, 100.0);
  for (size_t i = 1; i < hook.calls.size(); ++i) {
    EXPECT_GT(hook.calls[i].second, hook.calls[i - 1].second) << "at most once a second";
    EXPECT_GE(hook.calls[i].percent, hook.calls[i - 1].percent);
    EXPECT_LE(hook.calls[i].percent, 100.0);
  }
}

TEST(CurlClient, DroppedTransferKeepsItsBytesAndResumes) {
  const std::string content = test::PatternContent(2 * kMiB, 5);
  FaultServer server(content);
  server.Script("GET", {FaultServer::Behaviour::Drop(300000)});
  auto setup = std::make_unique<ClientSetup>(server.Url("/pkg.exe"));

  EXPECT_EQ(setup->client.Start(), CURLE_PARTIAL_FILE);
  EXPECT_EQ(test::ReadFile(setup->partPath), content.substr(0, 300000));
  EXPECT_EQ(setup->client.Start(), 0);
  EXPECT_EQ(test::ReadFile(setup->savePath), content);

  auto gets = server.Requests("GET");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].range, "");
  EXPECT_EQ(gets[1].range, "bytes=300000-");
  EXPECT_EQ(server.Requests("HEAD").size(), 1u) << "a retry does not probe again";

  server.Script("GET", {FaultServer::Behaviour::Drop(1000)});
  EXPECT_EQ(setup->client.Start(), CURLE_PARTIAL_FILE);
  const std::string partPath = setup->partPath;
  ASSERT_TRUE(fs::exists(partPath));
  setup.reset();
  EXPECT_FALSE(fs::exists(partPath)) << "destruction deletes the part file";
}

TEST(CurlClient, TransferFailures) {
  FaultServer server(test::PatternContent(2 * kMiB, 6));
  server.Script("GET", {FaultServer::Behaviour::Status(503)});
  {
    ClientSetup setup(server.Url("/pkg.exe"));
    EXPECT_EQ(setup.client.Start(), CURLE_HTTP_RETURNED_ERROR);
  }
  {
    test::TempDir dir;
    CurlClient client(platform::FromNativePath(server.Url("/pkg.exe")),
                      platform::FromNativePath(dir / "no/such/folder/pkg.exe"), nullptr);
    EXPECT_EQ(client.Start(), CurlClient::kPartFileNotOpened);
    EXPECT_EQ(client.LastErrorText(), L"No such file or directory");
  }
  {
    // The save path is a folder that is not empty: the package cannot be put there.
    test::TempDir dir;
    std::filesystem::create_directories(dir / "pkg.exe/inside");
    CurlClient client(platform::FromNativePath(server.Url("/pkg.exe")),
                      platform::FromNativePath(dir / "pkg.exe"), nullptr);
    EXPECT_EQ(client.Start(), CURLE_WRITE_ERROR);
    EXPECT_EQ(std::filesystem::file_size(dir / "pkg.exe.part"), 2 * kMiB) << "the bytes are kept";
  }
}

TEST(CurlClient, InvalidCertificateFailsTheProbe) {
  NginxServer server({.tls = true});
  server.AddFile("/pkg.exe", test::PatternContent(2 * kMiB, 7));
  ClientSetup setup(server.Url("/pkg.exe"));
  EXPECT_EQ(setup.client.Start(), CurlClient::kSizeUnknownOrSmall);
  EXPECT_FALSE(fs::exists(setup.partPath));
  EXPECT_TRUE(server.AccessLog().empty()) << "no request got through the handshake";
}

TEST(CurlClient, StopEndsAStalledProbeOrTransfer) {
  struct Case {
    const char* method;
    int result;
  } cases[] = {
      {"HEAD", CurlClient::kSizeUnknownOrSmall},
      {"GET", CURLE_ABORTED_BY_CALLBACK},
  };
  for (const auto& c : cases) {
    FaultServer server(test::PatternContent(2 * kMiB, 8));
    server.Script(c.method, {FaultServer::Behaviour::Stall(100000, std::chrono::hours(1))});
    ClientSetup setup(server.Url("/pkg.exe"));
    int result = 0;
    std::thread worker([&] { result = setup.client.Start(); });
    while (server.Requests(c.method).empty())
      std::this_thread::sleep_for(10ms);
    setup.client.Stop();
    worker.join();  // would wait an hour without the stop
    EXPECT_EQ(result, c.result) << c.method;
  }
}

}  // namespace
