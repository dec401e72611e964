/*
 * Tests KT_LOG by sending this process's standard error to a file with StderrCapture and matching
 * the lines written there. The text is read only after Text has put the original descriptor back.
 * The cases check the line prefix, that arguments are printed literally, that a very long message
 * stays whole, and that lines from parallel threads never mix.
 */
#include "utils/debug_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/test_util.h"

namespace {

// Sends this process's standard error to a file for the life of the object.
class StderrCapture {
 public:
  // dir_ is declared before path_, so the temporary folder exists when path_ is built from it; the
  // original descriptor 2 is kept in saved_, the file takes its place, and the extra descriptor
  // from open is closed once copied.
  StderrCapture() : path_(dir_ / "stderr") {
    saved_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    return test::ReadFile(path_);
  }

 private:
  // Calling it twice is harmless: saved_ becomes -1 after the first restore, so the destructor
  // does nothing once Text has run.
  void Restore() {
    if (saved_ < 0)
      return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  test::TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(DebugLog, LineCarriesTheFixedPrefix) {
  StderrCapture capture;
  // The pattern needs a zero-padded pid, a thread id of at least five digits, a timestamp with
  // milliseconds, the function in brackets and the line number padded to four digits (189 becomes
  // 0189); regex_match covers the whole line, so the carriage return is gone.
  KT_LOG(L"CDownloadInstaller::Start", 189, L"DL_TYPE=%d\r\n", 3);
  // This message has no newline yet forms its own line, so each entry ends its line; the wide
  // non-ASCII text comes out as its UTF-8 bytes.
  KT_LOG(L"CInstaller::Parse", 207, L"ExePath: %ls", L"/opt/Quorvane/\u5b89\u88c5");
  auto lines = Lines(capture.Text());
  ASSERT_EQ(lines.size(), 2u);
  std::string pid = std::to_string(getpid());
  std::regex first("<P0*" + pid +
                   ">"
                   "<T\\d{5,}><\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}>"
                   "\\(CDownloadInstaller::Start\\)<0189>: DL_TYPE=3");
  EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
  EXPECT_NE(
      lines[1].find("(CInstaller::Parse)<0207>: ExePath: /opt/Quorvane/\xe5\xae\x89\xe8\xa3\x85"),
      std::string::npos)
      << lines[1];
}

TEST(DebugLog, ArgumentsAreNeverFormats) {
  StderrCapture capture;
  // The percent signs inside the argument must come out literally, not be read as further formats.
  KT_LOG(L"Test", 1, L"%ls\r\n", L"100% %s %n done");
  auto lines = Lines(capture.Text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(": 100% %s %n done")) << lines[0];
}

TEST(DebugLog, LongLineIsWrittenWhole) {
  std::wstring longText(200000, L'x');
  longText += L"END";
  StderrCapture capture;
  KT_LOG(L"Test", 2, L"%ls", longText.c_str());
  auto lines = Lines(capture.Text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(std::string(200000, 'x') + "END"));
}

// Four threads write 50 lines each, 200 in all, and every line must be one letter repeated 3000
// times.
TEST(DebugLog, LinesFromManyThreadsNeverInterleave) {
  StderrCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::wstring body(3000, static_cast<wchar_t>(L'a' + t));
      for (int i = 0; i < 50; ++i)
        KT_LOG(L"Worker", 3, L"%ls\r\n", body.c_str());
    });
  }
  for (auto& thread : threads)
    thread.join();
  auto lines = Lines(capture.Text());
  ASSERT_EQ(lines.size(), 200u);
  std::regex whole(".*: (a{3000}|b{3000}|c{3000}|d{3000})");
  for (const auto& line : lines)
    EXPECT_TRUE(std::regex_match(line, whole));
}

}  // namespace
