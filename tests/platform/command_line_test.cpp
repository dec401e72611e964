/*
 * Tests the splitter that turns a Windows-style command line into elements, and the quoting that
 * builds such a line. The first element follows the program-name rule and later elements follow
 * the backslash-and-quote rules. QuoteArgument and QuoteProgram are checked by feeding their
 * output back through SplitCommandLine and expecting the original text.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

using Elements = std::vector<std::wstring>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::wstring line;
    Elements expected;
  } cases[] = {
      {L"", {}},
      {L"prog", {L"prog"}},
      {L"prog a\tb  c ", {L"prog", L"a", L"b", L"c"}},
      // The program: quoted up to the next quote, backslashes literal, nothing escapes.
      {LR"("C:\Program Files\q.exe" /S)", {LR"(C:\Program Files\q.exe)", L"/S"}},
      {LR"("dir\"rest x)", {LR"(dir\)", L"rest", L"x"}},
      {LR"("a b"c d)", {L"a b", L"c", L"d"}},
      {LR"(C:\a\"b c)", {LR"(C:\a\"b)", L"c"}},
      {LR"("unterminated program)", {L"unterminated program"}},
      {L" lead", {L"", L"lead"}},
      // Quoting and backslashes in later elements.
      {LR"(p "a b" c)", {L"p", L"a b", L"c"}},
      {LR"(p a"b c"d)", {L"p", L"ab cd"}},
      {LR"(p "" x)", {L"p", L"", L"x"}},
      {LR"(p a""b)", {L"p", L"ab"}},
      {LR"(p \\\\server\share)", {L"p", LR"(\\\\server\share)"}},
      {LR"(p a\\"b c")", {L"p", LR"(a\b c)"}},
      {LR"(p a\\\"b)", {L"p", LR"(a\"b)"}},
      {LR"(p a\"b)", {L"p", L"a\"b"}},
      {LR"(p "a\\" b)", {L"p", LR"(a\)", L"b"}},
      {LR"(p "a""b" c)", {L"p", L"a\"b", L"c"}},
      {LR"(p "a"""b)", {L"p", L"a\"b"}},
      {LR"(p "unterminated arg)", {L"p", L"unterminated arg"}},
      {LR"(p -instdir="/opt/my dir" /D=/opt/my dir)",
       {L"p", L"-instdir=/opt/my dir", L"/D=/opt/my", L"dir"}},
      {L"p \u5b89\u88c5 \U0001F600", {L"p", L"\u5b89\u88c5", L"\U0001F600"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(QuoteArgument, QuotesOnlyWhenNeeded) {
  struct Case {
    std::wstring argument;
    std::wstring expected;
  } cases[] = {
      {L"plain", L"plain"},
      {LR"(C:\dir\)", LR"(C:\dir\)"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\"b", LR"("a\"b")"},
      {LR"(dir\ x\)", LR"("dir\ x\\")"},
      {LR"(a\"b c)", LR"("a\\\"b c")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::QuoteArgument(c.argument), c.expected) << c.argument;
  }
}

TEST(QuoteArgument, EveryArgumentSurvivesTheSplitter) {
  Elements arguments = {
      L"",        L"simple", L"two words",  L"tab\there",     L"\"",     L"\"\"",
      L"\\",      L"\\\\",   L"end\\",      L"end\\\\ x",     L"a\\\"b", L"\\\"",
      L"x\"\" y", L"  ",     L"-k=\"v w\"", L"\u5b89 \u88c5",
  };
  // The program goes first and quoted, so every later element is split by the argument rules
  // rather than the program rule.
  std::wstring line = L"\"/usr/bin/prog\"";
  Elements expected = {L"/usr/bin/prog"};
  for (const auto& argument : arguments) {
    // Each argument must come back unchanged both alone and next to all the others, so
    // neighbouring quoted elements cannot bleed into one another.
    EXPECT_EQ(platform::SplitCommandLine(L"p " + platform::QuoteArgument(argument)),
              (Elements{L"p", argument}))
        << argument;
    line += L" " + platform::QuoteArgument(argument);
    expected.push_back(argument);
  }
  EXPECT_EQ(platform::SplitCommandLine(line), expected);
}

}  // namespace

TEST(QuoteProgram, SurvivesTheSplitterOrIsRefused) {
  // The last path ends in a backslash, which the program rule keeps literal, so the quote after it
  // still closes the element.
  for (std::wstring program : {L"/opt/app/setup.exe", L"/opt/my app/setup.exe", L"/a\\b/\\"}) {
    EXPECT_EQ(platform::SplitCommandLine(platform::QuoteProgram(program) + L" -x"),
              (Elements{program, L"-x"}))
        << program;
  }
  // A quote would end the program's element early and name another program.
  EXPECT_EQ(platform::QuoteProgram(L"/tmp/x\" /a/evil"), L"");
  // An empty program gives the same empty string as a refused one.
  EXPECT_EQ(platform::QuoteProgram(L""), L"");
}
