/*
 * Tests interface_language against the global skin resources. It covers language codes by table
 * index, loading a language's texts from a skin archive or from a language.json in a folder of the
 * test's own, choosing the language an installation recorded in config.ini, the low-disk text and
 * its fallback, and fitting a label's width to its text after a language change. The resources are
 * global, so each test starts and ends with a reset, and the cases inside one test run one after
 * another on the same state.
 */
#include "ui/interface_language.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/label.h"
#include "skin/core/control.h"
#include "skin/core/render_engine.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"
#include "tests/ui/language_skin_window.h"

namespace {

namespace lang = interface_language;

// Language string `id`, or "-" when there is none.
std::wstring Text(int id) {
  // Missing texts show as "-" because an empty text is itself a result some cases expect, such as
  // an item that lacks the chosen code.
  return SkinUI::GetLanguageString(id).value_or(L"-");
}

class InterfaceLanguageTest : public ::testing::Test {
 protected:
  // Resetting before and after each test keeps the texts and resource path of one test out of the
  // next.
  void SetUp() override { SkinUI::ResetSkinResources(); }
  void TearDown() override { SkinUI::ResetSkinResources(); }

  // Skin files come from a folder of the test's own; "language.json" holds `json`, or is
  // missing when that is none.
  void UseLanguageFile(const std::optional<std::string>& json) {
    // The old file is removed before anything is written, so a case with no JSON finds no file
    // left over from the previous case.
    SkinUI::ResetSkinResources();
    SkinUI::SetResourcePath(platform::Utf8ToWide(dir_.Path()));
    std::remove((dir_ / "language.json").c_str());
    if (json)
      test::WriteFile(dir_ / "language.json", *json);
  }

  test::TempDir dir_;
};

TEST_F(InterfaceLanguageTest, CodesByIndexAndNothingOutsideTheTable) {
  // The table covers indices 0 to 13. Indices -1, 14 and 1000 fall outside it and give an empty
  // code.
  const std::map<int, std::wstring> cases = {{-1, L""},     {0, L"en-US"}, {1, L"zh-CN"},
                                             {8, L"pt-PT"}, {9, L"ja-JP"}, {13, L"it-IT"},
                                             {14, L""},     {1000, L""}};
  for (const auto& [index, code] : cases)
    EXPECT_EQ(lang::LanguageCodeAt(index), code) << index;
}

// The language to load: a code of the table wins over the index; an index outside the
// table without a code is English; each text comes from the item's member of that code.
TEST_F(InterfaceLanguageTest, LoadsTheChosenLanguageFromTheSkinArchive) {
  // A code found in the table decides the result, so index 0 with "ja-JP" gives 9. Codes are
  // matched exactly, so "xx-XX" and the lowercase "de-de" match nothing and index 3 is kept.
  // Indices 14 and -1 fall back to 0.
  const struct {
    int index;
    std::wstring code;
    int result;
    std::wstring language;  // text 101
  } cases[] = {
      {5, L"", 5, L"Sprache:"},       {0, L"ja-JP", 9, L"言語："},  {2, L"de-DE", 5, L"Sprache:"},
      {3, L"xx-XX", 3, L"Bahasa:"},   {3, L"de-de", 3, L"Bahasa:"}, {14, L"", 0, L"Language:"},
      {-1, L"", 0, L"Language:"},     {1, L"", 1, L"语言："},       {10, L"", 10, L"언어:"},
      {13, L"it-IT", 13, L"Lingua:"},
  };
  test::UseLanguageSkinArchive();
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.index) + " " + platform::WideToUtf8(c.code);
    EXPECT_EQ(lang::LoadLanguage(c.index, c.code), c.result) << what;
    EXPECT_EQ(Text(101), c.language) << what;
  }
  // German is loaded last, so the checks of text 104 and of token %{102} that follow read German
  // texts.
  EXPECT_EQ(lang::LoadLanguage(5, L""), 5);
  EXPECT_EQ(lang::LowDiskSpaceText(),
            L"Nicht genügend Speicherplatz. Bitte vor der Installation mindestens 1 GB "
            L"freigeben.");
  // %{102} is replaced by text 102 of the loaded language.
  EXPECT_EQ(SkinUI::ApplyLanguageTokens(L"%{102} /opt"), L"Installationspfad: /opt");
}

// Whatever "language.json" holds, loading never throws: what cannot be read loads nothing,
// items of the wrong shape are skipped, and texts of other ids stay.
TEST_F(InterfaceLanguageTest, LanguageFileContents) {
  // 4194304 is 4 × 1024 × 1024 bytes.
  const std::string fourMiB(4194304, ' ');
  const std::string item = R"([{"id": 7, "de-DE": "sieben"}])";
  // "Larger" is item plus 4194304 - item.size() + 1 spaces, which makes 4194305 bytes and is
  // refused. "Exactly" is 4194304 bytes in total and is loaded.
  const struct {
    const char* what;
    std::optional<std::string> json;
    int result;
    std::map<int, std::wstring> texts;  // "-": no text
  } cases[] = {
      {"no file", std::nullopt, 0, {{7, L"-"}, {1, L"before"}}},
      {"empty file", "", 0, {{1, L"before"}}},
      {"larger than 4 MiB", item + fourMiB.substr(item.size() - 1), 0, {{7, L"-"}}},
      {"exactly 4 MiB", item + fourMiB.substr(item.size()), 5, {{7, L"sieben"}}},
      {"malformed", R"([{"id": 7, "de-DE": "sieben"})", 5, {{7, L"-"}, {1, L"before"}}},
      {"nested beyond the reader's limit",
       std::string(5000, '[') + std::string(5000, ']'),
       5,
       {{1, L"before"}}},
      {"not an array or object", R"("sieben")", 5, {{0, L"-"}, {1, L"before"}}},
      {"an object of items",
       R"({"a": {"id": 7, "de-DE": "sieben"}, "b": {"id": 8, "de-DE": "acht"}})",
       5,
       {{7, L"sieben"}, {8, L"acht"}}},
      {"without the code: empty text", R"([{"id": 1, "en-US": "one"}])", 5, {{1, L""}}},
      {"without id: id 0", R"([{"de-DE": "null"}])", 5, {{0, L"null"}, {1, L"before"}}},
      {"later items replace earlier ones",
       R"([{"id": 7, "de-DE": "sieben"}, {"id": 7, "de-DE": "SIEBEN"}])",
       5,
       {{7, L"SIEBEN"}}},
      {"wrong types are skipped",
       R"([3, "x", null, [1], {"id": "7", "de-DE": "a"}, {"id": 7.5, "de-DE": "b"},
           {"id": true, "de-DE": "c"}, {"id": 7, "de-DE": 5}, {"id": 7, "de-DE": ["d"]},
           {"id": 9, "de-DE": "neun"}])",
       5,
       {{7, L"-"}, {9, L"neun"}, {0, L"-"}, {1, L"before"}}},
      {"ids beyond int are skipped", R"([{"id": 4294967296, "de-DE": "x"}])", 5, {{0, L"-"}}},
      {"the text ends at a NUL",
       std::string(R"([{"id": 7, "de-DE": "sieben"}])") + '\0' + "{",
       5,
       {{7, L"sieben"}}},
  };
  for (const auto& c : cases) {
    UseLanguageFile(c.json);
    // Text 1 is set after UseLanguageFile's reset, so each case can show that loading keeps texts
    // of ids the file does not name.
    SkinUI::AddLanguageString(1, L"before");
    // The result is 0 when the file is missing, empty or over 4 MiB, and 5 for any file that was
    // read, even when nothing in it could be used.
    EXPECT_EQ(lang::LoadLanguage(5, L""), c.result) << c.what;
    for (const auto& [id, text] : c.texts)
      EXPECT_EQ(Text(id), text) << c.what << ", id " << id;
  }
}

// The language an installation recorded in its config.ini, on a desktop that names none.
TEST_F(InterfaceLanguageTest, LanguageOfAnInstallation) {
  const struct {
    const char* what;
    std::optional<std::string> ini;
    int result;
    std::wstring language;
  } cases[] = {
      {"ja-JP", "[Install]\nLanguage=ja-JP\n", 9, L"言語："},
      {"quoted", "[install]\nlanguage = \"pl-PL\"\n", 11, L"Język:"},
      {"a code not in the table", "[Install]\nLanguage=xx-YY\n", 0, L"Language:"},
      {"no Language key", "[Install]\nPath=/opt/vaelquist\n", 0, L"Language:"},
      {"no config.ini", std::nullopt, 0, L"Language:"},
  };
  test::UseLanguageSkinArchive();
  // All four locale variables stay unset until the test ends, so only config.ini names a language.
  std::vector<std::unique_ptr<test::ScopedEnv>> noDesktopLanguage;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    noDesktopLanguage.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
  for (const auto& c : cases) {
    test::TempDir install;
    if (c.ini)
      test::WriteFile(install / "config.ini", *c.ini);
    // Text 101 is set to "-" before each case, so a case cannot pass on the previous case's text.
    SkinUI::AddLanguageString(101, L"-");
    // kNoLanguageAsked leaves the choice to the installation. The section and key match in any
    // case and the value may be quoted: "[install]" with language = "pl-PL" gives 11.
    const int chosen =
        lang::ChooseLanguage(lang::kNoLanguageAsked, platform::Utf8ToWide(install.Path()));
    EXPECT_EQ(lang::LoadLanguage(chosen, L""), c.result) << c.what;
    EXPECT_EQ(Text(101), c.language) << c.what;
  }
}

// Right after the reset no text 104 exists, so the built-in text is returned; once 104 is added,
// it is used instead.
TEST_F(InterfaceLanguageTest, LowDiskSpaceTextFallsBackToChinese) {
  EXPECT_EQ(lang::LowDiskSpaceText(), L"磁盘空间不足，请至少保留1GB可用空间后再安装");
  SkinUI::AddLanguageString(104, L"Not enough disk space.");
  EXPECT_EQ(lang::LowDiskSpaceText(), L"Not enough disk space.");
}

// A language file without the chosen language's text 104 (or with an empty one) leaves the
// low-disk message to the built-in text, not to an empty dialog.
TEST_F(InterfaceLanguageTest, LowDiskSpaceTextFallsBackWhenTheLanguageHasNone) {
  const std::wstring builtIn = L"磁盘空间不足，请至少保留1GB可用空间后再安装";
  const struct {
    const char* what;
    std::string json;
    std::wstring text;
  } cases[] = {
      {"another language only", R"([{"id": 104, "en-US": "Not enough disk space."}])", builtIn},
      {"empty", R"([{"id": 104, "de-DE": ""}])", builtIn},
      {"no item 104", R"([{"id": 101, "de-DE": "Sprache:"}])", builtIn},
      {"its own", R"([{"id": 104, "de-DE": "Zu wenig Platz."}])", L"Zu wenig Platz."},
  };
  for (const auto& c : cases) {
    UseLanguageFile(c.json);
    // ASSERT ends the test when the file was not read, because the text check after it would then
    // prove nothing.
    ASSERT_EQ(lang::LoadLanguage(5, L""), 5) << c.what;
    EXPECT_EQ(lang::LowDiskSpaceText(), c.text) << c.what;
  }
}

// After a language change a fitted control is as wide as its new text in its own font, plus
// its text padding on both sides; the window lays out with the new widths.
TEST_F(InterfaceLanguageTest, FitControlWidthFollowsTheLanguage) {
  ASSERT_TRUE(platform::UseHeadlessWindows({1280, 800}));
  test::UseLanguageSkinArchive();
  test::LanguageSkinWindow window;
  ASSERT_NE(window.Open(), nullptr);
  SkinUI::CSkinManagerUI& manager = window.GetManager();
  auto* label = dynamic_cast<SkinUI::CLabelUI*>(window.Find(L"lbLanguage"));
  ASSERT_NE(label, nullptr);
  // The skin's left padding is 4. The right side is set to 7, and the unequal values show that
  // both sides are added.
  ASSERT_EQ(label->GetTextPadding().left, 4);
  label->SetTextPadding({4, 0, 7, 0});

  std::map<std::wstring, int> widths;
  for (const int index : {5, 9, 0, 6}) {
    lang::LoadLanguage(index, L"");
    // Marking the root for update lets RunUntilIdle lay the window out again, so GetPos reflects
    // the fitted width.
    manager.GetRoot()->NeedUpdate();
    lang::FitControlWidth(manager, L"lbLanguage");
    // A control name that does not exist must be ignored and must leave the label unchanged.
    lang::FitControlWidth(manager, L"noSuchControl");
    platform::headless::RunUntilIdle();
    // Tokens are replaced first, so the width is measured on the text as shown.
    const std::wstring shown = SkinUI::ApplyLanguageTokens(label->GetText());
    const int textWidth = SkinUI::CRenderEngine::GetTextSize(manager.GetMeasureContext(), &manager,
                                                             shown, label->GetFont())
                              .cx;
    EXPECT_GT(textWidth, 0);
    // For example, a text 60 pixels wide gives 60 + 4 + 7 = 71.
    EXPECT_EQ(label->GetFixedWidth(), textWidth + 4 + 7) << platform::WideToUtf8(shown);
    EXPECT_EQ(label->GetPos().Width(), textWidth + 4 + 7) << platform::WideToUtf8(shown);
    widths[shown] = label->GetFixedWidth();
  }
  // Four distinct shown texts prove that each of the four languages changed the label.
  EXPECT_EQ(widths.size(), 4u);
  // The frame is only saved as a picture under the test temp folder; nothing checks it.
  platform::headless::WriteFramePng(window, ::testing::TempDir() + "/language-main.png");
}

}  // namespace
