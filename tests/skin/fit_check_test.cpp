// quorvane-skinview -checkfit, the real program, on small skins of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/skin/skin_program_env.h"
#include "tests/test_util.h"

namespace {

const std::string kFixtureSkins = std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/skins";

test::ProgramResult CheckFit(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test::BinPath("quorvane-skinview"), "-checkfit"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::RunProgram(argv, SkinTest::SkinProgramEnvironment());
}

// Language by language in the table's order (the file names French first); in each, the
// texts of the first page and the hidden tip, then the wrapped text of the second page, each
// once although it stays clipped while the other pages are shown. The English-only text
// is not carried over into the languages that have none.
TEST(FitCheckTest, PrintsEachClippedTextOncePerLanguage) {
  const std::string expected =
      "MainWnd.xml en-US - englishLbl \"Only in English\" needs 90x15, has 60x20\n"
      "MainWnd.xml en-US - hintLbl \"Tip: read this\" needs 79x15, has 40x20\n"
      "MainWnd.xml en-US pages:1 Label#1 \"The chosen folder is made when it does not exist.\" "
      "needs 120x45, has 120x20\n"
      "MainWnd.xml de-DE - optionsLbl \"Weitere Optionen\" needs 104x15, has 70x20\n"
      "MainWnd.xml de-DE - hintLbl \"Hinweis zum Lesen\" needs 114x15, has 40x20\n"
      "MainWnd.xml de-DE pages:1 Label#1 \"Der gewählte Ordner wird angelegt, wenn es ihn nicht "
      "gibt.\" needs 111x60, has 120x20\n"
      "MainWnd.xml fr-FR - hintLbl \"Astuce importante\" needs 112x15, has 40x20\n"
      "MainWnd.xml fr-FR pages:1 Label#1 \"Le dossier choisi sera créé s'il n'existe pas.\" "
      "needs 97x45, has 120x20\n";
  // The packed archive and the folder it is packed from.
  for (const std::string& source : {"-archive=" + std::string(QUORVANE_FIXTURES_DIR) + "/fit.7z",
                                    "-folder=" + kFixtureSkins + "/fit"}) {
    const test::ProgramResult result = CheckFit({source});
    EXPECT_EQ(result.exitCode, 1) << source << '\n' << result.err;
    EXPECT_EQ(result.out, expected) << source;
  }
}

// A label exactly as wide as its text and a wrapped text exactly as high as its lines fit,
// in both skins and both languages.
TEST(FitCheckTest, PrintsNothingWhenEveryTextFits) {
  const test::ProgramResult result = CheckFit({"-folder=" + kFixtureSkins + "/fit-all"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

// Without "language.json" the skin's own texts are checked, once, under the name "skin";
// the skin's own language strings count.
TEST(FitCheckTest, ChecksTheSkinsOwnTextsWithoutLanguageFile) {
  test::TempDir dir;
  test::WriteFile(dir / "Tip.xml",
                  "<Window size=\"200,50\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" "
                  "default=\"true\"/><MultiLanguage id=\"9\" value=\"Long enough to clip\"/>"
                  "<HorizontalLayout><Label width=\"30\" text=\"%{9}\"/><Label width=\"30\" "
                  "text=\"ok\"/><Control/></HorizontalLayout></Window>");
  test::WriteFile(dir / "notes.txt", "not a skin");
  const test::ProgramResult result = CheckFit({"-folder=" + dir.Path()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out, "Tip.xml skin - Label#0 \"Long enough to clip\" needs 120x15, has 30x50\n");
}

// The size a text needs, as the check itself measures it, is enough: one pixel less is
// reported. `{}` in the skin stands for the control's width or height under test.
TEST(FitCheckTest, ATextThatJustFitsIsNotReported) {
  const struct {
    const char* what;
    std::string skin;
    bool height;
  } cases[] = {
      {"one line with padding",
       "<Label name=\"lbl\" width=\"{}\" height=\"20\" textpadding=\"3,1,5,1\" font=\"1\" "
       "text=\"Ajouter au menu\"/>",
       false},
      {"a wrapped text",
       "<Label name=\"lbl\" width=\"70\" height=\"{}\" textpadding=\"2,3,2,4\" multiline=\"true\" "
       "text=\"Le dossier choisi sera créé.\"/>",
       true},
      {"a button",
       "<Button name=\"lbl\" width=\"{}\" height=\"24\" textpadding=\"6,0,6,0\" "
       "text=\"Installieren\"/>",
       false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const auto check = [&](int size) {
      std::string control = c.skin;
      control.replace(control.find("{}"), 2, std::to_string(size));
      test::WriteFile(dir / "Fit.xml",
                      "<Window size=\"300,200\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" "
                      "default=\"true\"/><Font id=\"1\" name=\"DejaVu Sans\" size=\"13\" "
                      "bold=\"true\"/><VerticalLayout><HorizontalLayout height=\"100\">" +
                          control +
                          "<Control/></HorizontalLayout><Control/></VerticalLayout></Window>");
      return CheckFit({"-folder=" + dir.Path()});
    };
    const test::ProgramResult tiny = check(1);
    int width = 0;
    int height = 0;
    const size_t needs = tiny.out.find(" needs ");
    ASSERT_NE(needs, std::string::npos) << c.what << ": " << tiny.out << tiny.err;
    ASSERT_EQ(std::sscanf(tiny.out.c_str() + needs, " needs %dx%d", &width, &height), 2) << c.what;
    const int needed = c.height ? height : width;

    const test::ProgramResult exact = check(needed);
    EXPECT_EQ(exact.exitCode, 0) << c.what << ' ' << needed << ": " << exact.out << exact.err;
    EXPECT_EQ(exact.out, "") << c.what;
    const test::ProgramResult short_ = check(needed - 1);
    EXPECT_EQ(short_.exitCode, 1) << c.what << ' ' << needed - 1 << ": " << short_.err;
    EXPECT_NE(short_.out.find(" needs " + std::to_string(width) + "x"), std::string::npos)
        << c.what << ": " << short_.out;
  }
}

TEST(FitCheckTest, RefusesABadCommandLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"MainWnd.xml"},
      {"-png=out.png"},
      {"-show=true"},
      {"-select=pages:1"},
      {"-archive=a.7z", "-folder=skins"},
      {"-checkfits"},
  };
  for (const auto& args : cases) {
    const test::ProgramResult result = CheckFit(args);
    EXPECT_EQ(result.exitCode, 2) << args.front();
    EXPECT_EQ(result.out, "") << args.front();
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << args.front();
  }
}

// A skin that does not build, or none at all, is no proof that everything fits.
TEST(FitCheckTest, FailsWithoutSkinsThatBuild) {
  const struct {
    const char* file;
    const char* content;
    const char* error;
  } cases[] = {
      {"Broken.xml", "<Window><Label</Window>", "Broken.xml"},
      {"notes.txt", "no skin here", "no skin"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::WriteFile(dir / c.file, c.content);
    const test::ProgramResult result = CheckFit({"-folder=" + dir.Path()});
    EXPECT_EQ(result.exitCode, 1) << c.file;
    EXPECT_EQ(result.out, "") << c.file;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

}  // namespace
