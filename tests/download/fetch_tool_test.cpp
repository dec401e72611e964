// The fetch tool as people and the benchmark run it.
#include <gtest/gtest.h>

#include "tests/download/download_test_support.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"

namespace {

std::vector<std::string> EventLines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    if (!line.starts_with("1002 "))
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(FetchTool, PrintsEveryReportAndExitsByTheOutcome) {
  std::string content = test::PatternContent(3 * 1024 * 1024);
  std::string md5 = test::Md5Hex(content);
  std::string wrong = "0123456789abcdef0123456789abcdef";
  test::NginxServer server;
  server.AddFile("/pkg/" + md5 + "/setup.exe", content);
  server.AddFile("/pkg/" + wrong + "/setup.exe", content);
  test::TempDir dir;
  std::string fetch = test::BinPath("quorvane-fetch");

  for (const char* type : {"-downloadtype=1", "-downloadtype=3"}) {
    SCOPED_TRACE(type);
    auto good =
        test::RunProgram({fetch, type, server.Url("/pkg/" + md5 + "/setup.exe"), dir / "a"});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_EQ(EventLines(good.out), (std::vector<std::string>{"1001 1 ", "1003 0 LibCurl"}));
    EXPECT_EQ(test::Md5Hex(test::ReadFile(dir / "a")), md5);

    // A checksum mismatch asks for the retry, which the tool answers by starting again.
    auto bad =
        test::RunProgram({fetch, type, server.Url("/pkg/" + wrong + "/setup.exe"), dir / "b"});
    EXPECT_EQ(bad.exitCode, 1);
    std::string notice = std::string(type) == "-downloadtype=1" ? "1006 0 curl文件md5校验失败"
                                                                : "1006 0 mtcurl文件md5校验失败";
    EXPECT_EQ(EventLines(bad.out), (std::vector<std::string>{"1001 1 ", notice, "1005 0 LibCurl",
                                                             "1001 1 ", notice, "1004 0 LibCurl"}));
  }
  EXPECT_EQ(test::RunProgram({fetch, "only-one-argument"}).exitCode, 2);
}

}  // namespace
