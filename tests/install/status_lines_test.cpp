/*
 * Checks StatusLines, which takes the text of each read from a child and returns only the lines
 * finished so far. It holds the unfinished tail for later reads or for TakeRest, and passes the
 * bytes on untouched. ForEachStatusLine, which splits a wide text into lines without their line
 * ends, and StatusText, which empties a value longer than kMaxStatusValue, are checked on their
 * own.
 */
#include "install/status_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a reader sees of reads cut at arbitrary places: the block after each read, then the
// unfinished rest.
std::vector<std::string> Blocks(const std::vector<std::string>& reads) {
  // One StatusLines serves all the reads, so a tail held after one read is joined to the next.
  StatusLines lines;
  std::vector<std::string> blocks;
  for (const std::string& read : reads)
    blocks.push_back(lines.Take(read));
  blocks.push_back(lines.TakeRest());
  return blocks;
}

struct CutCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> blocks;  // one per read, then the rest
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class StatusLinesCuts : public testing::TestWithParam<CutCase> {};

TEST_P(StatusLinesCuts, GivesOnlyWholeLines) {
  EXPECT_EQ(Blocks(GetParam().reads), GetParam().blocks);
}

// In LineOverThreeReads nothing comes out until the third read brings the newline, and the X after
// it stays for TakeRest. In CarriageReturnStays a trailing \r alone does not end a line, so the
// first read gives an empty block.
INSTANTIATE_TEST_SUITE_P(Reads, StatusLinesCuts,
                         testing::Values(CutCase{"WholeLines", {"A=1\nB=2\n"}, {"A=1\nB=2\n", ""}},
                                         CutCase{"LineCutOnce",
                                                 {"Progress=0.5\nSta", "te=Fail\n"},
                                                 {"Progress=0.5\n", "State=Fail\n", ""}},
                                         CutCase{"LineOverThreeReads",
                                                 {"Err", "or=disk", " full\nX"},
                                                 {"", "", "Error=disk full\n", "X"}},
                                         CutCase{"CarriageReturnStays",
                                                 {"State=Success\r", "\nInstPath=/q\r\n"},
                                                 {"", "State=Success\r\nInstPath=/q\r\n", ""}},
                                         CutCase{"LastLineWithoutNewline",
                                                 {"Progress=1\nState=Fail"},
                                                 {"Progress=1\n", "State=Fail"}},
                                         CutCase{"CutInsideUtf8Character",
                                                 {"Message=\xe5\xae", "\x89\n"},
                                                 {"", "Message=\xe5\xae\x89\n", ""}}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return info.param.name;
                         });

TEST(StatusLines, EndlessLineKeepsItsStartAndStaysBounded) {
  StatusLines lines;
  // The start is longer than kMaxLineBytes with no newline, then 100 reads add 1024 more bytes
  // each. The line is cut short, so its head and the lines after the newline all come out in under
  // kMaxLineBytes + 32 bytes.
  std::string start = "Error=" + std::string(StatusLines::kMaxLineBytes, 'x');
  EXPECT_EQ(lines.Take(start), "");
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(lines.Take(std::string(1024, 'y')), "");
  std::string block = lines.Take("z\nState=Fail\n");
  // The head of the long line and every later line survive.
  EXPECT_EQ(block.substr(0, 6), "Error=");
  EXPECT_LT(block.size(), StatusLines::kMaxLineBytes + 32);
  EXPECT_TRUE(block.ends_with("z\nState=Fail\n"));
}

TEST(StatusLines, EachLineWithoutItsLineEnd) {
  std::vector<std::wstring> seen;
  // Traced: "C=\r3\r\r\n" loses only its last \r along with the \n, giving "C=\r3\r". "D=4\r" at
  // the end loses its \r. The blank line between A and B is kept as an empty line.
  ForEachStatusLine(L"A=1\r\n\nB=2\nC=\r3\r\r\nD=4\r",
                    [&](std::wstring_view line) { seen.emplace_back(line); });
  // One "\r" before the "\n" (or the end) belongs to the line end; any other stays.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"A=1", L"", L"B=2", L"C=\r3\r", L"D=4"}));
  seen.clear();
  // A final newline adds no empty line after it.
  ForEachStatusLine(L"A=1\n", [&](std::wstring_view line) { seen.emplace_back(line); });
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"A=1"}));
}

TEST(StatusLines, TextValueLongerThanTheLimitIsEmpty) {
  // A value of exactly kMaxStatusValue is kept, and one more character empties it. Blanks and \r
  // are not trimmed.
  EXPECT_EQ(StatusText(std::wstring(kMaxStatusValue, L'a')), std::wstring(kMaxStatusValue, L'a'));
  EXPECT_EQ(StatusText(std::wstring(kMaxStatusValue + 1, L'a')), L"");
  EXPECT_EQ(StatusText(L" kept as it is\r"), L" kept as it is\r");
}

}  // namespace
