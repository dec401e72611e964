// CurlClient through real libcurl against a real nginx, and against the fault server for
// what nginx cannot do.
#include "download/curl_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "download/resume_record.h"
#include "download/transfer_limits.h"
#include "platform/text_encoding.h"
#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"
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

  CURL* head = client.Head(server.Url("/short"));
  ASSERT_TRUE(head);
  EXPECT_EQ(EffectiveUrl(head), server.Url(final));
  EXPECT_EQ(client.GetDownloadFileLength(head), static_cast<double>(content.size()));
  EXPECT_EQ(client.GetRealUrl_Str(server.Url("/short")), server.Url(final));
  EXPECT_EQ(client.GetDownloadFileLength_Str(server.Url(final)),
            static_cast<double>(content.size()));
  // Not followed here: the length of the redirect's own answer.
  EXPECT_LT(client.GetDownloadFileLength_Str(server.Url("/short")), 1000.0);

  CURL* missing = client.Head(server.Url("/missing.exe"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(client.GetDownloadFileLength(missing), -1.0);
  // The length announced for the error page, whatever the status.
  EXPECT_GT(client.GetDownloadFileLength_Str(server.Url("/missing.exe")), 0.0);

  const std::string closed = "http://127.0.0.1:1/x.exe";  // nothing listens there
  EXPECT_EQ(client.GetRealUrl_Str(closed), closed);
  EXPECT_EQ(client.GetDownloadFileLength_Str(closed), -1.0);

  const auto log = server.WaitForAccessLog(8);
  ASSERT_EQ(log.size(), 8u);
  for (const auto& entry : log) {
    EXPECT_EQ(entry.method, "HEAD") << entry.uri << ": probes carry no body";
    EXPECT_EQ(entry.connection, log[0].connection) << entry.uri << ": the client's one handle";
  }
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
    EXPECT_EQ(setup.client.Progress().received, c.result == 0 ? static_cast<int64_t>(kMiB) : 0);
    if (c.result == 0) {
      EXPECT_EQ(test::ReadFile(setup.savePath), test::ReadFile(server.DocRoot() + c.path))
          << "the old file was replaced";
    }
  }
  // One GET each, which also told the size: no separate probe, and nothing of the small
  // package or the error page was stored.
  const auto log = server.WaitForAccessLog(3);
  ASSERT_EQ(log.size(), 3u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].method, "GET");
    EXPECT_EQ(log[i].uri, cases[i].path);
  }
}

// An answer that names no length (here nginx's server-side includes, sent chunked) is not
// stored; the separate probes are asked instead, and they find no length either.
TEST(CurlClient, AnswerWithoutALengthFallsBackToTheProbes) {
  NginxServer server({.locations = "location /chunked/ { ssi on; ssi_types *; }"});
  server.AddFile("/chunked/pkg.exe", test::PatternContent(2 * kMiB, 18));
  ClientSetup setup(server.Url("/chunked/pkg.exe"));

  EXPECT_EQ(setup.client.Start(), CurlClient::kSizeUnknownOrSmall);
  EXPECT_FALSE(fs::exists(setup.partPath));
  const auto log = server.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].method, "GET");
  for (size_t i = 1; i < log.size(); ++i)
    EXPECT_EQ(log[i].method, "HEAD") << i;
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
  auto log = server.WaitForAccessLog(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].range, "bytes=3145728-");
  EXPECT_EQ(log[0].ifRange, "") << "no record vouches for the part";
  EXPECT_EQ(log[0].status, 206);
  EXPECT_EQ(log[0].bodyBytes, static_cast<int64_t>(kMiB));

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
  EXPECT_TRUE(server.Requests("HEAD").empty()) << "the first answer told the size";

  server.Script("GET", {FaultServer::Behaviour::Drop(1000)});
  EXPECT_EQ(setup->client.Start(), CURLE_PARTIAL_FILE);
  const std::string partPath = setup->partPath;
  ASSERT_TRUE(fs::exists(partPath));
  setup.reset();
  EXPECT_FALSE(fs::exists(partPath)) << "destruction deletes the part file";
}

TEST(CurlClient, TransferFailures) {
  FaultServer server(test::PatternContent(2 * kMiB, 6));
  server.Script("GET", {FaultServer::Behaviour::Drop(1000), FaultServer::Behaviour::Status(503)});
  {
    ClientSetup setup(server.Url("/pkg.exe"));
    EXPECT_EQ(setup.client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(setup.client.Start(), CURLE_HTTP_RETURNED_ERROR) << "once the package is known";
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
    const char* name;
    FaultServer::Behaviour behaviour;
    int result;
  } cases[] = {
      {"no answer yet", FaultServer::Behaviour::Silent(), CurlClient::kSizeUnknownOrSmall},
      {"in the body", FaultServer::Behaviour::Stall(100000, std::chrono::hours(1)),
       CURLE_ABORTED_BY_CALLBACK},
  };
  for (const auto& c : cases) {
    FaultServer server(test::PatternContent(2 * kMiB, 8));
    server.Script("GET", {c.behaviour});
    ClientSetup setup(server.Url("/pkg.exe"));
    int result = 0;
    std::thread worker([&] { result = setup.client.Start(); });
    while (server.Requests("GET").empty())
      std::this_thread::sleep_for(10ms);
    setup.client.Stop();
    worker.join();  // would wait an hour without the stop
    EXPECT_EQ(result, c.result) << c.name;
  }
}

// Names planted beside the package before a transfer: nothing is written or read through
// them, and the file a link points at stays as it was.
TEST(CurlClient, PlantedNamesAreNeverWrittenThrough) {
  const std::string content = test::PatternContent(2 * kMiB, 9);
  FaultServer server(content);
  test::TempDir elsewhere;
  const std::string victim = elsewhere / "victim";
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const ClientSetup&)> plant;
  } cases[] = {
      {"link at the part", false,
       [&](const ClientSetup& setup) { fs::create_symlink(victim, setup.partPath); }},
      {"link at the save path", false,
       [&](const ClientSetup& setup) { fs::create_symlink(victim, setup.savePath); }},
      {"FIFO at the part", false,
       [&](const ClientSetup& setup) { ASSERT_EQ(mkfifo(setup.partPath.c_str(), 0600), 0); }},
      {"part of another account", true,
       [&](const ClientSetup& setup) {
         test::WriteFile(setup.partPath, "not the beginning of the package");
         ASSERT_EQ(chown(setup.partPath.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0)
      continue;
    test::WriteFile(victim, "someone else's file");
    const size_t requestsBefore = server.Requests("GET").size();
    ClientSetup setup(server.Url("/pkg.exe"));
    c.plant(setup);

    ASSERT_EQ(setup.client.Start(), 0);

    EXPECT_TRUE(test::ReadFile(victim) == "someone else's file") << "the victim was written";
    EXPECT_FALSE(fs::is_symlink(setup.savePath));
    EXPECT_TRUE(test::ReadFile(setup.savePath) == content) << "the package differs";
    EXPECT_FALSE(fs::exists(setup.partPath));
    const auto gets = server.Requests("GET");
    ASSERT_EQ(gets.size(), requestsBefore + 1);
    EXPECT_EQ(gets.back().range, "") << "nothing planted is resumed";
  }
}

// The part is created for the owner alone.
TEST(CurlClient, NewPartIsPrivate) {
  FaultServer server(test::PatternContent(2 * kMiB, 10));
  server.Script("GET", {FaultServer::Behaviour::Drop(1000)});
  ClientSetup setup(server.Url("/pkg.exe"));
  ASSERT_EQ(setup.client.Start(), CURLE_PARTIAL_FILE);
  struct stat info {};
  ASSERT_EQ(lstat(setup.partPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The body is stored exactly as it comes, so only the identity encoding is asked for, and a
// body that comes encoded anyway is not the package.
TEST(CurlClient, EncodedBodyIsRefused) {
  const std::string content = test::PatternContent(2 * kMiB, 11);
  FaultServer server(content);
  server.Script("GET", {FaultServer::Behaviour::Encoded()});
  ClientSetup setup(server.Url("/pkg.exe"));

  EXPECT_EQ(setup.client.Start(), CURLE_WRITE_ERROR);
  EXPECT_EQ(fs::file_size(setup.partPath), 0u) << "not a byte of it was stored";
  EXPECT_EQ(setup.client.Start(), 0);
  EXPECT_TRUE(test::ReadFile(setup.savePath) == content);

  const auto gets = server.Requests("GET");
  ASSERT_EQ(gets.size(), 2u);
  for (const auto& get : gets) {
    EXPECT_EQ(get.acceptEncoding, "identity");
    EXPECT_EQ(get.range, "");
  }
}

// What the report hook was told, for the test that sets it.
struct Reported {
  static void Hook(const std::wstring& name, const std::wstring& reason) {
    std::lock_guard lock(mutex);
    reasons.push_back(name + L":" + reason);
  }
  static std::mutex mutex;
  static std::vector<std::wstring> reasons;
};
std::mutex Reported::mutex;
std::vector<std::wstring> Reported::reasons;

// A download that cannot begin tells why once, from the one answer it got (or the lack of
// one), as the size probes did; a package too small is no failure of the server.
TEST(CurlClient, FailedFirstContactIsReportedOnce) {
  NginxServer server;
  server.AddFile("/small.exe", test::PatternContent(kMiB - 1, 14));
  server.AddFile("/pkg.exe", test::PatternContent(kMiB, 15));
  const std::wstring reason = L"下载失败原因:1.获取文件大小的状态码为=";
  struct Case {
    std::string url;
    int result;
    std::vector<std::wstring> reports;
  } cases[] = {
      {server.Url("/missing.exe"), CurlClient::kSizeUnknownOrSmall, {reason + L"404；"}},
      {"http://127.0.0.1:1/pkg.exe", CurlClient::kSizeUnknownOrSmall, {reason + L"0；"}},
      {server.Url("/small.exe"), CurlClient::kSizeUnknownOrSmall, {}},
      {server.Url("/pkg.exe"), 0, {}},
  };
  CurlClient::SetReportHook(&Reported::Hook);
  for (const auto& c : cases) {
    {
      std::lock_guard lock(Reported::mutex);
      Reported::reasons.clear();
    }
    ClientSetup setup(c.url);
    EXPECT_EQ(setup.client.Start(), c.result) << c.url;
    std::lock_guard lock(Reported::mutex);
    EXPECT_EQ(Reported::reasons, c.reports) << c.url;
  }
  CurlClient::SetReportHook(nullptr);
}

// Within a run, a retry of a package whose entity is recorded (a strong validator) asks
// with If-Range; a server that no longer has that entity sends it whole, which is taken
// from byte 0 in that same answer. The digest follows the bytes either way.
TEST(CurlClient, RecordedEntityIsResumedWithIfRange) {
  const std::string content = test::PatternContent(2 * kMiB, 16);
  const std::string md5 = test::Md5Hex(content);
  struct Case {
    const char* name;
    std::string etag;       // sent with the first answer
    std::string laterEtag;  // sent with the later ones
    bool recorded;
  } cases[] = {
      {"same entity", "\"v1\"", "\"v1\"", true},
      {"changed entity", "\"v1\"", "\"v2\"", true},
      {"weak validator", "W/\"v1\"", "W/\"v1\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server(content);
    server.SetValidators(c.etag, "");
    server.Script("GET", {FaultServer::Behaviour::Drop(300000)});
    ClientSetup setup(server.Url("/path/" + md5 + "/pkg.exe"));

    EXPECT_EQ(setup.client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(fs::exists(setup.savePath + ".resume"), c.recorded);
    server.SetValidators(c.laterEtag, "");
    EXPECT_EQ(setup.client.Start(), 0);

    EXPECT_TRUE(test::ReadFile(setup.savePath) == content) << "the package differs";
    EXPECT_FALSE(fs::exists(setup.savePath + ".resume")) << "removed with the package in place";
    EXPECT_EQ(setup.client.StreamedDigest(), md5);
    const auto gets = server.Requests("GET");
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[1].range, "bytes=300000-");
    EXPECT_EQ(gets[1].ifRange, c.recorded ? c.etag : "");
  }
}

// A part an earlier run left is resumed only for the entity its record names; the kept
// bytes are hashed from the disk. An answer for another entity is refused, part and record
// go, and the next attempt starts from zero.
TEST(CurlClient, EarlierPartIsResumedOnlyForItsEntity) {
  const std::string content = test::PatternContent(2 * kMiB, 17);
  const std::string md5 = test::Md5Hex(content);
  const int64_t size = static_cast<int64_t>(content.size());
  struct Case {
    const char* name;
    ResumeRecord::Entity entity;
    bool resumed;
  } cases[] = {
      {"same entity", {md5, size, "\"v1\"", ""}, true},
      {"other checksum", {test::Md5Hex("other"), size, "\"v1\"", ""}, false},
      {"other length", {md5, size + 1, "\"v1\"", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server(content);
    server.SetValidators("\"v1\"", "");
    ClientSetup setup(server.Url("/path/" + md5 + "/pkg.exe"));
    test::WriteFile(setup.partPath, content.substr(0, 300000));
    ASSERT_TRUE(ResumeRecord(setup.savePath).Store(c.entity));
    setup.client.AdoptEarlierPart();
    EXPECT_EQ(setup.client.Progress().received, 300000);

    if (!c.resumed) {
      EXPECT_EQ(setup.client.Start(), CURLE_WRITE_ERROR);
      EXPECT_FALSE(fs::exists(setup.partPath));
      EXPECT_FALSE(fs::exists(setup.savePath + ".resume"));
    }
    EXPECT_EQ(setup.client.Start(), 0);
    EXPECT_TRUE(test::ReadFile(setup.savePath) == content) << "the package differs";
    EXPECT_EQ(setup.client.StreamedDigest(), md5);
    const auto gets = server.Requests("GET");
    ASSERT_EQ(gets.size(), c.resumed ? 1u : 2u);
    EXPECT_EQ(gets[0].range, "bytes=300000-");
    EXPECT_EQ(gets[0].ifRange, "\"v1\"");
    EXPECT_EQ(gets.back().range, c.resumed ? "bytes=300000-" : "");
  }
}

// Lowers the stall limit for one test and puts it back.
class StallLimit {
 public:
  explicit StallLimit(long seconds) { Utils::SetStallSeconds(seconds); }
  ~StallLimit() { Utils::SetStallSeconds(Utils::kDefaultStallSeconds); }
};

// A server that never answers, or sends a byte every two seconds, ends the attempt with the
// time-out code once the stall limit (here 3 s instead of 60 s) has passed.
TEST(CurlClient, StalledServerTimesOut) {
  StallLimit limit(3);
  struct Case {
    const char* name;
    const char* method;
    FaultServer::Behaviour behaviour;
    size_t heads;  // separate probes made
    size_t gets;
  } cases[] = {
      {"silent server", "GET", FaultServer::Behaviour::Silent(), 0, 1},
      {"trickled transfer", "GET", FaultServer::Behaviour::Trickle(2s), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server(test::PatternContent(2 * kMiB, 12));
    server.Script(c.method, {c.behaviour});
    ClientSetup setup(server.Url("/pkg.exe"));
    EXPECT_EQ(setup.client.Start(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(server.Requests("HEAD").size(), c.heads);
    EXPECT_EQ(server.Requests("GET").size(), c.gets);
  }
}

// Every probe follows at most 10 redirects in a row.
TEST(CurlClient, RedirectChainsStopAtTen) {
  // /hop/N redirects to /hop/N-1, /hop/0 to the package: /hop/9 takes 10 redirects.
  std::string locations = "location = /hop/0 { return 302 /pkg.exe; }\n";
  for (int hop = 1; hop <= 10; ++hop) {
    locations += "location = /hop/" + std::to_string(hop) + " { return 302 /hop/" +
                 std::to_string(hop - 1) + "; }\n";
  }
  NginxServer server({.locations = locations});
  server.AddFile("/pkg.exe", test::PatternContent(2 * kMiB, 13));
  CurlClient client(L"", L"", nullptr);

  CURL* ten = client.Head(server.Url("/hop/9"));
  ASSERT_TRUE(ten);
  EXPECT_EQ(EffectiveUrl(ten), server.Url("/pkg.exe"));
  EXPECT_EQ(client.GetRealUrl_Str(server.Url("/hop/9")), server.Url("/pkg.exe"));

  CURL* eleven = client.Head(server.Url("/hop/10"));
  ASSERT_TRUE(eleven);
  EXPECT_NE(EffectiveUrl(eleven), server.Url("/pkg.exe"));
  EXPECT_EQ(client.GetRealUrl_Str(server.Url("/hop/10")), server.Url("/hop/10"));

  ClientSetup setup(server.Url("/hop/10"));
  EXPECT_EQ(setup.client.Start(), CurlClient::kSizeUnknownOrSmall);
  int packageRequests = 0;
  for (const auto& entry : server.AccessLog())
    packageRequests += entry.uri == "/pkg.exe";
  EXPECT_EQ(packageRequests, 2) << "only the chains of 10 reached the package";
}

}  // namespace
