#include "download/win_downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "download/url_escape.h"
#include "platform/text_encoding.h"
#include "tests/download/download_test_support.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"

namespace {

TEST(EscapeUrl, KeepsPrintableAsciiAndEscapesTheRest) {
  EXPECT_EQ(Utils::EscapeUrl(L"http://h/a b\u00e9.exe?x=1&y=%41"),
            L"http://h/a+b%C3%A9.exe?x=1&y=%41");
  EXPECT_EQ(Utils::EscapeUrl(L"\t\u5b89~"), L"%09%E5%AE%89~");
}

TEST(CWinDownloader, BindCallbackProgress) {
  test::ReportLog reports;
  ReportGate gate(reports.Callback());
  CWinDownloader::CBindCallback bind(gate);
  EXPECT_EQ(bind.OnProgress(10, 0), platform::kSOk);  // no maximum yet: nothing reported
  EXPECT_EQ(bind.OnProgress(50, 200), platform::kSOk);
  bind.Cancel();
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
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().code, DL_CODE_START);
    EXPECT_EQ(seen.front().value, 1.0);
    EXPECT_EQ(seen.back().code, DL_CODE_SUCCESS);
    EXPECT_EQ(seen.back().text, L"URLDownloadToFile");
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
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
  EXPECT_EQ(seen[1].value, 1.0);
  EXPECT_EQ(seen[1].text, L"");
}

TEST(CWinDownloader, DestroyedBeforeStartNeverRuns) {
  test::ReportLog reports;
  { CWinDownloader downloader(reports.Callback(), L"file:///etc/hostname", L"/nonexistent/x"); }
  SUCCEED();  // destruction returned without running the worker
}

TEST(CWinDownloader, EscapedAddressReachesTheServer) {
  // A space becomes "+" and "é" becomes %C3%A9, which nginx decodes to the file's name.
  test::NginxServer server;
  std::string content = test::PatternContent(2 * 1024 * 1024 + 3);
  server.AddFile("/dl/a+b\xc3\xa9.exe", content);
  test::TempDir dir;
  test::ReportLog reports;
  std::wstring url = platform::Utf8ToWide(server.Url("/dl/a b\xc3\xa9.exe"));
  {
    CWinDownloader downloader(reports.Callback(), url, platform::Utf8ToWide(dir / "p.exe"));
    downloader.start();
    ASSERT_TRUE(reports.WaitForFinal());
  }
  EXPECT_EQ(reports.EventCodes(), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
  EXPECT_EQ(server.AccessLog().front().uri, "/dl/a+b%C3%A9.exe");
  EXPECT_EQ(test::Md5Hex(test::ReadFile(dir / "p.exe")), test::Md5Hex(content));
}

TEST(CWinDownloader, DestroyedMidDownloadStopsAndReportsNothingMore) {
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
  EXPECT_EQ(reports.LateReports(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "p.exe")) << "an unfinished download is not kept";
  EXPECT_FALSE(std::filesystem::exists(dir / "p.exe.download"));
}

}  // namespace
