/*
 * Exercises CWinDownloader and the URL escaping it uses, against file addresses and a local nginx,
 * through the codes and texts its report callback receives. A run reports DL_CODE_START, then
 * progress, a notice when the address gives no checksum or the checksum fails, and ends in
 * success, failure or a retry. ReportLog records these reports and lets a test wait for the final
 * one. Destruction is tested before start, mid-transfer and from inside the callback. The file
 * system is checked for the package, the .download staging file and planted links.
 */
#include "download/win_downloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "download/url_escape.h"
#include "platform/text_encoding.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/report_log.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

TEST(EscapeUrl, KeepsPrintableAsciiAndEscapesTheRest) {
  // A space becomes '+', é is escaped as its UTF-8 bytes C3 A9, and the already escaped %41 and
  // the ? & = separators stay as they are.
  EXPECT_EQ(Utils::EscapeUrl(L"http://h/a b\u00e9.exe?x=1&y=%41"),
            L"http://h/a+b%C3%A9.exe?x=1&y=%41");
  // Tab is 0x09, U+5B89 is UTF-8 E5 AE 89, and ~ counts as printable.
  EXPECT_EQ(Utils::EscapeUrl(L"\t\u5b89~"), L"%09%E5%AE%89~");
}

TEST(CWinDownloader, BindCallbackProgress) {
  test::ReportLog reports;
  ReportGate gate(reports.Callback());
  CWinDownloader::CBindCallback bind(gate);
  EXPECT_EQ(bind.OnProgress(10, 0), platform::kSOk);  // no maximum yet: nothing reported
  // Progress is reported as a fraction: 50 of 200 gives the 0.25 checked below.
  EXPECT_EQ(bind.OnProgress(50, 200), platform::kSOk);
  bind.Cancel();
  // After Cancel the callback answers kEAbort, and the total of two reports below shows it reports
  // no progress either.
  EXPECT_EQ(bind.OnProgress(60, 200), platform::kEAbort);
  gate.Report(DL_CODE_FAIL, 0, L"");
  ASSERT_TRUE(reports.WaitForFinal());
  auto seen = reports.Reports();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].code, DL_CODE_PROGRESS);
  EXPECT_EQ(seen[0].value, 0.25);
}

TEST(CWinDownloader, FileAddressIsFetchedWhole) {
  test::TempDir dir;
  std::string content(3 * 1024 * 1024 + 11, 'z');
  test::WriteFile(dir / "package-source.bin", content);
  test::ReportLog reports;
  std::wstring url = platform::Utf8ToWide("file://" + (dir / "package-source.bin"));
  std::wstring target = platform::Utf8ToWide(dir / "package.exe");
  {
    CWinDownloader downloader(reports.Callback(), url, target);
    downloader.start();
    downloader.start();  // a second start has no effect
    ASSERT_TRUE(reports.WaitForFinal());
    auto seen = reports.Reports();
    // At least START, the checksum notice and SUCCESS; how much progress lies between depends on
    // timing.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().code, DL_CODE_START);
    EXPECT_EQ(seen.front().value, 1.0);
    // The address carries no checksum: a notice, and the file counts as good.
    EXPECT_EQ(seen[seen.size() - 2].code, DL_CODE_NOTICE);
    EXPECT_EQ(seen[seen.size() - 2].text, L"urldownload获取url-md5失败");
    EXPECT_EQ(seen.back().code, DL_CODE_SUCCESS);
    EXPECT_EQ(seen.back().text, L"URLDownloadToFile");
    // Every report between START and the notice is progress, and none goes beyond the whole file.
    for (size_t i = 1; i + 2 < seen.size(); ++i) {
      EXPECT_EQ(seen[i].code, DL_CODE_PROGRESS);
      EXPECT_LE(seen[i].value, 1.0);
    }
  }
  EXPECT_TRUE(test::ReadFile(dir / "package.exe") == content)
      << "the package differs from its source";
}

TEST(CWinDownloader, ThreeFailedAttemptsEndInFailWithTheLastCode) {
  test::TempDir dir;
  test::ReportLog reports;
  CWinDownloader downloader(reports.Callback(),
                            platform::Utf8ToWide("file://" + (dir / "missing.bin")),
                            platform::Utf8ToWide(dir / "package.exe"));
  downloader.start();
  ASSERT_TRUE(reports.WaitForFinal());
  auto seen = reports.Reports();
  // Only START and FAIL are reported, FAIL carrying kInetDownloadFailure; neither the package nor
  // its .download staging file is left behind.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].code, DL_CODE_FAIL);
  EXPECT_EQ(seen[1].value, static_cast<double>(platform::kInetDownloadFailure));
  EXPECT_EQ(seen[1].text, L"URLDownloadToFile");
  EXPECT_FALSE(std::filesystem::exists(dir / "package.exe"));
  EXPECT_FALSE(std::filesystem::exists(dir / "package.exe.download"));
}

TEST(CWinDownloader, EmptySavePathFailsAtOnce) {
  test::ReportLog reports;
  CWinDownloader downloader(reports.Callback(), L"file:///etc/hostname", L"");
  downloader.start();
  ASSERT_TRUE(reports.WaitForFinal());
  auto seen = reports.Reports();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].code, DL_CODE_FAIL);
  // With no save path, FAIL comes straight after START, with 1.0 and empty text.
  EXPECT_EQ(seen[1].value, 1.0);
  EXPECT_EQ(seen[1].text, L"");
}

TEST(CWinDownloader, DestroyedBeforeStartNeverRuns) {
  test::TempDir dir;
  const std::string target = dir / "package.exe";
  test::ReportLog reports;
  {
    CWinDownloader downloader(reports.Callback(), L"file:///etc/hostname",
                              platform::Utf8ToWide(target));
  }
  // A downloader destroyed before start reports nothing and writes nothing.
  EXPECT_TRUE(reports.Reports().empty());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(CWinDownloader, EscapedAddressReachesTheServer) {
  // A space becomes "+" and "é" becomes %C3%A9, which nginx decodes to the file's name.
  test::NginxServer server;
  std::string content = test::PatternContent(2 * 1024 * 1024 + 3);
  // The served name holds a literal '+', which nginx leaves alone in a path, so only the escaped é
  // has to be decoded for the request to match.
  server.AddFile("/dl/a+b\xc3\xa9.exe", content);
  test::TempDir dir;
  test::ReportLog reports;
  std::wstring url = platform::Utf8ToWide(server.Url("/dl/a b\xc3\xa9.exe"));
  {
    CWinDownloader downloader(reports.Callback(), url, platform::Utf8ToWide(dir / "p.exe"));
    downloader.start();
    ASSERT_TRUE(reports.WaitForFinal());
  }
  // NOTICE appears because the path carries no checksum folder.
  EXPECT_EQ(reports.EventCodes(),
            (std::vector<int>{DL_CODE_START, DL_CODE_NOTICE, DL_CODE_SUCCESS}));
  // The access log keeps the request target as sent, still escaped.
  EXPECT_EQ(server.AccessLog().front().uri, "/dl/a+b%C3%A9.exe");
  EXPECT_EQ(test::Md5Hex(test::ReadFile(dir / "p.exe")), test::Md5Hex(content));
}

TEST(CWinDownloader, DestroyedMidDownloadStopsAndReportsNothingMore) {
  // At 256 KiB/s the 8 MiB file takes about 32 seconds, so the downloader is destroyed while the
  // transfer is still going.
  test::NginxServer server({.locations = "location /slow/ { limit_rate 256k; }"});
  server.AddFile("/slow/p.exe", test::PatternContent(8 * 1024 * 1024));
  test::TempDir dir;
  test::ReportLog reports;
  {
    CWinDownloader downloader(reports.Callback(), platform::Utf8ToWide(server.Url("/slow/p.exe")),
                              platform::Utf8ToWide(dir / "p.exe"));
    downloader.start();
    ASSERT_TRUE(reports.WaitFor(DL_CODE_PROGRESS));
  }
  reports.Close();
  // The destructor must stop the worker: no report may come after the log is closed.
  EXPECT_EQ(reports.LateReports(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "p.exe")) << "an unfinished download is not kept";
  EXPECT_FALSE(std::filesystem::exists(dir / "p.exe.download"));
}

// The same check as the curl-based downloaders: the checksum in the final address (after
// the redirect) against the file, one retry on the same object (started from inside the
// report), and a mismatching file removed before anyone is told.
TEST(CWinDownloader, ChecksumFromTheFinalAddress) {
  const std::string content = test::PatternContent(1024 * 1024 + 5, 21);
  const std::string md5 = test::Md5Hex(content);
  // An MD5 that cannot match the content, used as the folder of the mismatch case.
  const std::string other = test::Md5Hex("something else");
  const std::wstring kMismatch = L"urldownload文件md5校验失败";
  const std::wstring kText = L"URLDownloadToFile";
  struct Case {
    const char* name;
    std::string folder;
    std::vector<int> codes;
    std::vector<std::wstring> texts;
    bool kept;
  } cases[] = {
      {"match", md5, {DL_CODE_START, DL_CODE_SUCCESS}, {L"", kText}, true},
      {"mismatch",
       other,
       {DL_CODE_START, DL_CODE_NOTICE, DL_CODE_RETRY, DL_CODE_START, DL_CODE_NOTICE, DL_CODE_FAIL},
       {L"", kMismatch, kText, L"", kMismatch, kText},
       false},
  };
  std::string locations;
  for (const auto& c : cases)
    locations += "location = /short/" + c.folder + " { return 302 /p/" + c.folder + "/s.exe; }\n";
  test::NginxServer server({.locations = locations});
  for (const auto& c : cases)
    server.AddFile("/p/" + c.folder + "/s.exe", content);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::ReportLog reports;
    const std::string savePath = dir / "p.exe";
    {
      CWinDownloader downloader(reports.Callback(),
                                platform::Utf8ToWide(server.Url("/short/" + c.folder)),
                                platform::Utf8ToWide(savePath));
      // The mismatch case's retry runs on this same object, reached through this pointer.
      reports.restart = &downloader;
      downloader.start();
      downloader.start();  // a run is going: ignored
      // One START per run: the match case waits for one final report, the mismatch case for two.
      const auto runs =
          static_cast<size_t>(std::count(c.codes.begin(), c.codes.end(), DL_CODE_START));
      ASSERT_TRUE(reports.WaitForFinal(runs));
    }
    reports.Close();
    EXPECT_EQ(reports.EventCodes(), c.codes);
    const auto events = reports.Events();
    for (size_t i = 0; i < events.size() && i < c.texts.size(); ++i) {
      EXPECT_EQ(events[i].text, c.texts[i]) << i;
      // START carries 1.0 and every other event 0.0.
      EXPECT_EQ(events[i].value, events[i].code == DL_CODE_START ? 1.0 : 0.0) << i;
    }
    // A mismatching file is removed after each of its runs, so only the match case keeps the save
    // path.
    EXPECT_EQ(std::filesystem::exists(savePath), c.kept);
    if (c.kept) {
      EXPECT_EQ(test::Md5Hex(test::ReadFile(savePath)), md5);
    }
    EXPECT_FALSE(std::filesystem::exists(savePath + ".download"));
    EXPECT_EQ(reports.LateReports(), 0);
  }
}

// A link planted at the name the body goes to first, or at the save path, is never written
// through: the file it points at stays as it was, and the package is a file of its own.
TEST(CWinDownloader, PlantedLinksAreNeverWrittenThrough) {
  test::NginxServer server;
  const std::string content = test::PatternContent(1024 * 1024, 22);
  server.AddFile("/s.exe", content);
  test::TempDir elsewhere;
  const std::string victim = elsewhere / "victim";
  // One pass plants the link at the .download staging name, the other at the save path itself.
  for (const char* suffix : {".download", ""}) {
    SCOPED_TRACE(suffix);
    // The victim is rewritten each pass so the check below compares against known content.
    test::WriteFile(victim, "someone else's file");
    test::TempDir dir;
    const std::string savePath = dir / "p.exe";
    std::filesystem::create_symlink(victim, savePath + suffix);
    test::ReportLog reports;
    {
      CWinDownloader downloader(reports.Callback(), platform::Utf8ToWide(server.Url("/s.exe")),
                                platform::Utf8ToWide(savePath));
      downloader.start();
      ASSERT_TRUE(reports.WaitForFinal());
    }
    EXPECT_EQ(reports.Events().back().code, DL_CODE_SUCCESS);
    EXPECT_TRUE(test::ReadFile(victim) == "someone else's file") << "the victim was written";
    EXPECT_FALSE(std::filesystem::is_symlink(savePath));
    EXPECT_TRUE(test::ReadFile(savePath) == content) << "the package differs";
    struct stat info {};
    // lstat examines the save path itself, so a link left there could not pass as the file it
    // points to.
    ASSERT_EQ(lstat(savePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "made for the owner alone";
  }
}

TEST(CWinDownloader, DestroyedFromItsOwnCallback) {
  test::NginxServer server;
  server.AddFile("/s.exe", test::PatternContent(4096, 23));
  test::TempDir dir;
  std::unique_ptr<CDownloader> downloader;
  std::mutex mutex;
  std::condition_variable done;
  bool destroyed = false;
  int reportsAfter = 0;
  auto callback = [&](int code, double, const std::wstring&) {
    std::unique_lock lock(mutex);
    if (destroyed) {
      ++reportsAfter;
      return;
    }
    // Only the success report destroys the downloader; earlier reports just return.
    if (code != DL_CODE_SUCCESS)
      return;
    downloader.reset();  // on the downloader's own worker
    destroyed = true;
    done.notify_all();
  };
  {
    std::lock_guard lock(mutex);
    // The mutex is held until downloader is assigned, so the callback cannot reset it before it
    // exists.
    downloader = std::make_unique<CWinDownloader>(
        callback, platform::Utf8ToWide(server.Url("/s.exe")), platform::Utf8ToWide(dir / "p.exe"));
    downloader->start();
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::minutes(1), [&] { return destroyed; }));
  // Nothing may be reported once the downloader has been destroyed from its own callback.
  EXPECT_EQ(reportsAfter, 0);
}

}  // namespace
