// The fetch tool as people and the benchmark run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

// Splits the tool's output at each '\n' and keeps every line except those starting with "1002 ".
// Output that ends in '\n' stops the loop once start moves past the last newline.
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

// Nothing that failed stays behind: not the package, not a part.
void ExpectNothingAt(const std::string& savePath) {
  // The empty suffix checks the save path itself. The others check the names a download may leave
  // beside it.
  for (const char* suffix : {"", ".part", "_0", "_1", ".download"})
    EXPECT_FALSE(std::filesystem::exists(savePath + suffix)) << savePath + suffix;
}

// For each download type, a package whose path carries its own MD5 must arrive intact. A path
// carrying another 32-character checksum must fail after one retry and leave nothing on disk.
TEST(FetchTool, PrintsEveryReportAndExitsByTheOutcome) {
  std::string content = test::PatternContent(3 * 1024 * 1024);
  std::string md5 = test::Md5Hex(content);
  // Has the length of an MD5, so it counts as a checksum that does not match, not as a missing
  // one.
  std::string wrong = "0123456789abcdef0123456789abcdef";
  test::NginxServer server;
  // Both paths serve the same bytes; only the checksum segment differs.
  server.AddFile("/pkg/" + md5 + "/setup.exe", content);
  server.AddFile("/pkg/" + wrong + "/setup.exe", content);
  test::TempDir dir;
  std::string fetch = test::BinPath("quorvane-fetch");
  // notice is the text of the mismatch report for that type; text is the name printed on the
  // success, retry and fail lines.
  struct Case {
    const char* type;
    std::string notice;
    std::string text;
  } cases[] = {
      {"-downloadtype=1", "curl文件md5校验失败", "LibCurl"},
      {"-downloadtype=2", "urldownload文件md5校验失败", "URLDownloadToFile"},
      {"-downloadtype=3", "mtcurl文件md5校验失败", "LibCurl"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto good =
        test::RunProgram({fetch, c.type, server.Url("/pkg/" + md5 + "/setup.exe"), dir / "a"});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    // Each line is "code value text". The start line has empty text, hence its trailing space.
    EXPECT_EQ(EventLines(good.out), (std::vector<std::string>{"1001 1 ", "1003 0 " + c.text}));
    EXPECT_EQ(test::Md5Hex(test::ReadFile(dir / "a")), md5);

    // A checksum mismatch asks for the retry, which the tool answers by starting again; the
    // rejected file does not stay.
    auto bad =
        test::RunProgram({fetch, c.type, server.Url("/pkg/" + wrong + "/setup.exe"), dir / "b"});
    // Exit 1 comes after the second mismatch: start, notice, retry, start again, notice, fail.
    EXPECT_EQ(bad.exitCode, 1);
    const std::string notice = "1006 0 " + c.notice;
    EXPECT_EQ(EventLines(bad.out),
              (std::vector<std::string>{"1001 1 ", notice, "1005 0 " + c.text, "1001 1 ", notice,
                                        "1004 0 " + c.text}));
    ExpectNothingAt(dir / "b");
  }
  // A wrong argument count gives exit 2, which keeps it apart from a failed download (1).
  EXPECT_EQ(test::RunProgram({fetch, "only-one-argument"}).exitCode, 2);
}

// The certificate authority named by CURL_CA_BUNDLE, or else by SSL_CERT_FILE or
// SSL_CERT_DIR, is trusted by every downloader and its probes, as by the curl tool; without
// them the system store alone decides, and a private authority is refused.
TEST(FetchTool, TrustsTheAuthorityNamedInTheEnvironment) {
  const std::string content = test::PatternContent(2 * 1024 * 1024, 2);
  const std::string md5 = test::Md5Hex(content);
  test::NginxServer server({.tls = true});
  server.AddFile("/pkg/" + md5 + "/setup.exe", content);
  const std::string url = server.Url("/pkg/" + md5 + "/setup.exe");
  test::TempDir dir;
  // A folder of hashed certificates, as SSL_CERT_DIR wants.
  const std::string certs = dir / "certs";
  std::filesystem::create_directory(certs);
  auto hash = test::RunProgram(
      {"/usr/bin/openssl", "x509", "-hash", "-noout", "-in", server.CertificatePath()});
  ASSERT_EQ(hash.exitCode, 0) << hash.err;
  // The copy is named after the first line of openssl's -hash output plus ".0", the layout
  // SSL_CERT_DIR lookups use.
  std::filesystem::copy_file(server.CertificatePath(),
                             certs + "/" + hash.out.substr(0, hash.out.find('\n')) + ".0");
  const std::string fetch = test::BinPath("quorvane-fetch");
  const std::string missing = dir / "no-such-bundle.pem";
  using Env = std::map<std::string, std::string>;
  // Sets all three variables to empty strings, then overwrites the ones given, so each case fixes
  // every variable itself.
  auto only = [](Env set) {
    Env env{{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}};
    for (auto& [name, value] : set)
      env[name] = value;
    return env;
  };
  // The last case puts a missing file in CURL_CA_BUNDLE beside a valid SSL_CERT_FILE. The download
  // must then fail, because CURL_CA_BUNDLE is consulted first.
  struct Case {
    const char* name;
    std::vector<const char*> types;
    Env env;
    bool trusted;
  } cases[] = {
      {"no variable", {"-downloadtype=1", "-downloadtype=2", "-downloadtype=3"}, only({}), false},
      {"CURL_CA_BUNDLE",
       {"-downloadtype=1", "-downloadtype=2", "-downloadtype=3"},
       only({{"CURL_CA_BUNDLE", server.CertificatePath()}}),
       true},
      {"SSL_CERT_FILE",
       {"-downloadtype=1", "-downloadtype=3"},
       only({{"SSL_CERT_FILE", server.CertificatePath()}}),
       true},
      {"SSL_CERT_DIR",
       {"-downloadtype=1", "-downloadtype=3"},
       only({{"SSL_CERT_DIR", certs}}),
       true},
      {"CURL_CA_BUNDLE comes first",
       {"-downloadtype=3"},
       only({{"CURL_CA_BUNDLE", missing}, {"SSL_CERT_FILE", server.CertificatePath()}}),
       false},
  };
  for (const auto& c : cases) {
    for (const char* type : c.types) {
      SCOPED_TRACE(std::string(c.name) + " " + type);
      // Every case reuses one save path. A success removes the file so the next case starts from
      // an empty path.
      const std::string savePath = dir / "p.exe";
      auto result = test::RunProgram({fetch, type, url, savePath}, c.env);
      EXPECT_EQ(result.exitCode, c.trusted ? 0 : 1) << result.out;
      if (c.trusted) {
        EXPECT_EQ(test::Md5Hex(test::ReadFile(savePath)), md5);
        std::filesystem::remove(savePath);
      } else {
        ExpectNothingAt(savePath);
      }
    }
  }
}

// Every downloader follows at most 10 redirects in a row (probes and transfers alike).
TEST(FetchTool, RedirectChainsStopAtTen) {
  const std::string content = test::PatternContent(1024 * 1024, 3);
  const std::string md5 = test::Md5Hex(content);
  // /hop/N redirects to /hop/N-1, /hop/0 to the package: /hop/9 takes 10 redirects.
  std::string locations = "location = /hop/0 { return 302 /pkg/" + md5 + "/setup.exe; }\n";
  // /hop/N points to /hop/N-1, so /hop/10 takes one more redirect than /hop/9.
  for (int hop = 1; hop <= 10; ++hop) {
    locations += "location = /hop/" + std::to_string(hop) + " { return 302 /hop/" +
                 std::to_string(hop - 1) + "; }\n";
  }
  // The redirect rules go into the server's configuration; the package itself is served as a plain
  // file.
  test::NginxServer server({.locations = locations});
  server.AddFile("/pkg/" + md5 + "/setup.exe", content);
  test::TempDir dir;
  const std::string fetch = test::BinPath("quorvane-fetch");
  for (const char* type : {"-downloadtype=1", "-downloadtype=2", "-downloadtype=3"}) {
    SCOPED_TRACE(type);
    // /hop/9 takes nine hops down to /hop/0 and one more to the package: 10 redirects, which must
    // succeed.
    auto ten = test::RunProgram({fetch, type, server.Url("/hop/9"), dir / "ten"});
    EXPECT_EQ(ten.exitCode, 0) << ten.out;
    EXPECT_EQ(test::Md5Hex(test::ReadFile(dir / "ten")), md5);
    // /hop/10 takes 11 redirects, so the fetch must exit 1 and leave no file or part behind.
    auto eleven = test::RunProgram({fetch, type, server.Url("/hop/10"), dir / "eleven"});
    EXPECT_EQ(eleven.exitCode, 1) << eleven.out;
    ExpectNothingAt(dir / "eleven");
  }
}

}  // namespace
