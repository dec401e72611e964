// The interface text table (assets/skin-texts/texts.tsv): its check and the language.json
// made from it, the shipped skins' tokens, and the code's built-in texts.
#include <cairo.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/embedded_resource.h"
#include "platform/text_encoding.h"
#include "session/progress_model.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/font_info.h"
#include "tests/test_util.h"
#include "ui/interface_language.h"
#include "ui/interface_text.h"

namespace {

namespace fs = std::filesystem;

// The number of language columns; a well-formed line of the table has two more cells: the id
// first, then one more cell this reader skips, so the texts start at the third cell.
constexpr size_t kCodeCount = interface_language::kLanguageCodes.size();
// Indexes into kLanguageCodes and Row::texts; the simplified Chinese column is the reference whose
// directives every other column must repeat, and the two Chinese columns are the only ones allowed
// to equal it.
constexpr size_t kChinese = 1;      // zh-CN
constexpr size_t kTraditional = 2;  // zh-TW

struct Row {
  int line = 0;
  int id = 0;
  std::vector<std::wstring> texts;  // by language index, line breaks as the window shows them
};

// Undoes the table's two escapes, left to right: backslash n becomes CR LF, two backslashes become
// one, and every other character stays. Example: the cell `a\nb` gives a, CR, LF, b; the cell
// `\\n` gives a backslash and then n, because the pair of backslashes is consumed before the n is
// reached.
std::wstring Unescape(const std::string& cell) {
  std::string text;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
      text += "\r\n";
      ++i;
    } else if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '\\') {
      text += '\\';
      ++i;
    } else {
      text += cell[i];
    }
  }
  // The escapes are found in the UTF-8 bytes before converting; no byte of a multi-byte UTF-8
  // sequence equals the backslash, so Chinese or Korean text cannot make a false match.
  return platform::Utf8ToWide(text);
}

// The table's rows, read as a translator's tool would: tab-separated cells.
std::vector<Row> ReadTable() {
  std::istringstream lines(
      test::ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/assets/skin-texts/texts.tsv"));
  std::vector<Row> rows;
  std::string line;
  // number starts at 1 so that it is the file's own line number in messages.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    // getline does not return a trailing empty cell, so a row whose last text is empty comes out
    // one cell short and fails the count check below.
    for (std::string cell; std::getline(split, cell, '\t');)
      cells.push_back(cell);
    // The header row is only checked, never kept: its column count and, from the third cell on,
    // the codes in the order of kLanguageCodes.
    if (number == 1) {
      EXPECT_EQ(cells.size(), kCodeCount + 2);
      // The bound keeps a short header from being indexed past its end once the count check above
      // has already failed.
      for (size_t i = 0; i < kCodeCount && i + 2 < cells.size(); ++i)
        EXPECT_EQ(platform::Utf8ToWide(cells[i + 2]), interface_language::kLanguageCodes[i]);
      continue;
    }
    EXPECT_EQ(cells.size(), kCodeCount + 2) << "line " << number;
    // A malformed row is reported with its line and dropped, so nothing below reads past its
    // cells.
    if (cells.size() != kCodeCount + 2)
      continue;
    // std::stoi throws on an id that is not a number, which gtest reports as a failure of the
    // running test.
    Row row{number, std::stoi(cells[0]), {}};
    for (size_t i = 0; i < kCodeCount; ++i)
      row.texts.push_back(Unescape(cells[i + 2]));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows keyed by id; for a duplicate id emplace keeps the first row, and the duplicate itself
// is reported by the uniqueness test.
std::map<int, Row> TableById() {
  std::map<int, Row> byId;
  for (Row& row : ReadTable())
    byId.emplace(row.id, std::move(row));
  return byId;
}

// The printf directives a text takes, in a fixed order.
std::vector<std::wstring> Directives(const std::wstring& text) {
  // Matches %ls, %d and %%; sorting makes the comparison count directives regardless of order, so
  // "%d of %ls" and "%ls: %d" both give {"%d", "%ls"}, and a literal percent written %% must
  // appear as often in every language.
  static const std::wregex directive(L"%(ls|d|%)");
  std::vector<std::wstring> found;
  for (auto it = std::wsregex_iterator(text.begin(), text.end(), directive);
       it != std::wsregex_iterator(); ++it)
    found.push_back(it->str());
  std::sort(found.begin(), found.end());
  return found;
}

bool HasCjk(const std::wstring& text) {
  // True when any character lies in U+3000 to U+9FFF (CJK symbols, kana, unified ideographs), the
  // Hangul syllables or the half- and full-width forms; accented Latin letters such as ü or ç fall
  // outside all three ranges.
  return std::any_of(text.begin(), text.end(), [](wchar_t c) {
    return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
  });
}

// The language box's items.
const std::vector<std::wstring> kLanguageNames = {
    L"English", L"简体中文", L"繁體中文",   L"Bahasa Indonesia", L"Türkçe",
    L"Deutsch", L"Français", L"Español",    L"Português",        L"日本語",
    L"한국어",  L"Polski",   L"Nederlands", L"Italiano"};

// Whether text is exactly one of the language box's items.
bool IsLanguageName(const std::wstring& text) {
  return std::find(kLanguageNames.begin(), kLanguageNames.end(), text) != kLanguageNames.end();
}

std::string Narrow(const std::wstring& text) {
  return platform::WideToUtf8(text);
}

class LanguageTable : public testing::Test {
 protected:
  // Resets the skin resources before and after each test, so an archive installed by
  // ShippedLanguageFile does not carry into the next test.
  void SetUp() override { SkinUI::ResetSkinResources(); }
  void TearDown() override { SkinUI::ResetSkinResources(); }

  // The language.json packed into the shipped skin archive.
  static Json::Value ShippedLanguageFile() {
    // The shipped archive is the embedded resource of type ZIPRES with id 147, the same id
    // LanguageSkinWindow passes for its skin archive.
    const auto archive = platform::FindEmbeddedResource("ZIPRES", 147);
    EXPECT_FALSE(archive.empty());
    SkinUI::SetResourceArchive(archive.data(), archive.size());
    std::string bytes;
    std::string error;
    // The read is limited to kMaxLanguageFileSize bytes; a failure marks the test failed and
    // prints the reader's error.
    EXPECT_TRUE(SkinUI::ReadResourceFile(interface_language::kLanguageFile, bytes, error,
                                         interface_language::kMaxLanguageFileSize))
        << error;
    Json::Value root;
    std::string errors;
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // On a parse failure the test is marked failed and the returned root may not be an array,
    // which callers assert before indexing.
    EXPECT_TRUE(reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors)) << errors;
    return root;
  }
};

TEST_F(LanguageTable, TheShippedLanguageFileHoldsEveryTextOfTheTable) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_FALSE(rows.empty());
  // The archive stays installed after this call until TearDown resets it.
  const Json::Value items = ShippedLanguageFile();
  ASSERT_TRUE(items.isArray());
  // The JSON items must follow the table's rows one for one and in the same order, since they are
  // compared by index below.
  ASSERT_EQ(items.size(), rows.size());
  for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
    const Json::Value& item = items[i];
    const Row& row = rows[i];
    ASSERT_TRUE(item["id"].isInt()) << "item " << i;
    EXPECT_EQ(item["id"].asInt(), row.id);
    // Exactly the id and one key per language code: any extra key makes the size differ.
    EXPECT_EQ(item.size(), kCodeCount + 1) << "id " << row.id << ": id and the 14 codes only";
    for (size_t code = 0; code < kCodeCount; ++code) {
      // The JSON keys are the UTF-8 form of the language codes.
      const std::string name = Narrow(std::wstring(interface_language::kLanguageCodes[code]));
      EXPECT_EQ(platform::Utf8ToWide(item[name].asString()), row.texts[code])
          << "id " << row.id << " " << name;
    }
  }
}

TEST_F(LanguageTable, IdsAreUniqueAndTheFixedOnesAreWhereOthersLookForThem) {
  const std::vector<Row> rows = ReadTable();
  std::set<int> ids;
  for (const Row& row : rows)
    EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id << " twice";
  const std::map<int, Row> byId = TableById();
  // The ids other code looks up by number, each with the simplified Chinese text it must keep: 1
  // to 15 and 104.
  const struct {
    int id;
    const wchar_t* chinese;
  } fixed[] = {
      {1, L"已同意"},
      {2, L"《用户许可协议》"},
      {3, L"自定义安装"},
      {4, L"安装路径："},
      {5, L"其他选项："},
      {6, L"创建桌面快捷方式"},
      {7, L"添加到快速启动栏"},
      {8, L"正在安装中:0%，请稍候..."},
      {9, L"安装完成"},
      {10, L"立即安装"},
      {11, L"立即体验"},
      {12, L"更改目录"},
      {13, L"返回"},
      {14, L"请先同意用户协议"},
      {15, L"语言"},
      {104, L"磁盘空间不足，请至少保留1GB可用空间后再安装"},
  };
  for (const auto& f : fixed) {
    ASSERT_TRUE(byId.count(f.id)) << "id " << f.id;
    // Presence is asserted first, so at() never throws for a missing id.
    EXPECT_EQ(byId.at(f.id).texts[kChinese], f.chinese) << "id " << f.id;
  }
  // Column 0 is English.
  EXPECT_EQ(byId.at(15).texts[0], L"Language");
}

TEST_F(LanguageTable, EveryOtherLanguageTranslatesEveryTextKeepingItsDirectives) {
  for (const Row& row : ReadTable()) {
    const std::wstring& chinese = row.texts[kChinese];
    for (size_t code = 0; code < kCodeCount; ++code) {
      const std::string what = "id " + std::to_string(row.id) + " " +
                               Narrow(std::wstring(interface_language::kLanguageCodes[code]));
      // No column may be empty in any row, the Chinese ones included.
      EXPECT_FALSE(row.texts[code].empty()) << what;
      EXPECT_EQ(Directives(row.texts[code]), Directives(chinese)) << what;
      // Only columns other than the two Chinese ones must differ from the Chinese text, which
      // catches an untranslated copy; indexes 9 and 10, Japanese and Korean in the language box's
      // order, may also hold CJK characters.
      if (code != kChinese && code != kTraditional) {
        EXPECT_NE(row.texts[code], chinese) << what;
        EXPECT_FALSE(HasCjk(row.texts[code]) && code != 9 && code != 10)
            << what << ": Chinese left in a language that does not write it";
      }
    }
  }
}

// Every text a shipped skin shows is a "%{N}" token of a row of the table; only the
// product's name may stand as it is. Font faces are names, not texts.
TEST_F(LanguageTable, TheShippedSkinsShowOnlyTokensOfTheTable) {
  const std::map<int, Row> byId = TableById();
  // An element's name and its attribute text up to the closing >, where a quoted value may itself
  // hold >; closing tags never match, since a slash cannot stand for \w.
  static const std::wregex element(LR"(<(\w+)((?:[^>"]|"[^"]*")*)>)");
  static const std::wregex attribute(LR"re((\w+)\s*=\s*"([^"]*)")re");
  static const std::wregex token(LR"(%\{(\d+)\})");
  // Text between one tag's end and the next tag's start; it is checked for CJK only, not for
  // tokens.
  static const std::wregex between(LR"(>([^<]*)<)");
  int files = 0;
  int tokens = 0;
  for (const auto& entry :
       fs::directory_iterator(std::string(QUORVANE_SOURCE_DIR) + "/assets/skin")) {
    if (entry.path().extension() != ".xml")
      continue;
    ++files;
    const std::string file = entry.path().filename().string();
    std::wstring document = platform::Utf8ToWide(test::ReadFile(entry.path().string()));
    // Comments are removed first, so commented-out markup is neither counted nor checked.
    document = std::regex_replace(document, std::wregex(L"<!--[\\s\\S]*?-->"), L"");
    for (auto e = std::wsregex_iterator(document.begin(), document.end(), element);
         e != std::wsregex_iterator(); ++e) {
      const std::wstring name = (*e)[1];
      const std::wstring attributes = (*e)[2];
      for (auto a = std::wsregex_iterator(attributes.begin(), attributes.end(), attribute);
           a != std::wsregex_iterator(); ++a) {
        const std::wstring key = (*a)[1];
        const std::wstring value = (*a)[2];
        const std::string what =
            file + ": <" + Narrow(name) + " " + Narrow(key) + "=\"" + Narrow(value) + "\">";
        // Only text and tooltip attributes carry shown texts; each must be one whole token, so
        // "%{12}" passes and "Go %{12}" fails.
        if (key == L"text" || key == L"tooltip") {
          std::wsmatch match;
          if (value == L"Vaelquist" || (name == L"ListLabelElement" && IsLanguageName(value)))
            continue;  // the product's name; the language box's items, each in its own name
          // ASSERT, so the first value that is not a token stops the test instead of being
          // counted.
          ASSERT_TRUE(std::regex_match(value, match, token)) << what << " is not a token";
          EXPECT_TRUE(byId.count(std::stoi(match[1]))) << what << " has no row in the table";
          ++tokens;
        } else if (!(name == L"Font" && key == L"name")) {
          EXPECT_FALSE(HasCjk(value)) << what;
        }
      }
    }
    for (auto t = std::wsregex_iterator(document.begin(), document.end(), between);
         t != std::wsregex_iterator(); ++t)
      EXPECT_FALSE(HasCjk((*t)[1])) << file << ": text " << Narrow((*t)[1]);
  }
  // Six skin files and 27 tokens: 15 in the main window and 4 in each of the three tip dialogs.
  EXPECT_EQ(files, 6);
  EXPECT_EQ(tokens, 15 + 3 * 4) << "the main window's and the three tip dialogs' texts";
}

TEST_F(LanguageTable, TheCodesBuiltInTextsAreTheChineseColumn) {
  const std::map<int, Row> byId = TableById();
  std::set<int> builtIn;
  // Every built-in id needs a row whose Chinese column is its built-in text, and with no language
  // loaded InterfaceText returns exactly that text.
  for (const auto& [id, text] : BuiltInInterfaceTexts()) {
    builtIn.insert(id);
    ASSERT_TRUE(byId.count(id)) << "id " << id << " has no row";
    EXPECT_EQ(std::wstring(text), byId.at(id).texts[kChinese]) << "id " << id;
    EXPECT_EQ(InterfaceText(id), text) << "with no language loaded";
  }
  for (const auto& [id, row] : byId) {
    // Ids from 100 up are the code's own; each needs a built-in text, the one shown when no
    // language file is loaded.
    if (id >= 100) {
      EXPECT_TRUE(builtIn.count(id)) << "id " << id << " is the code's but has no built-in text";
    }
  }
  // The progress model's default texts are the same built-in ones.
  const ProgressTexts defaults;
  EXPECT_EQ(defaults.pleaseWait, InterfaceText(text_id::kProgressPleaseWait));
  EXPECT_EQ(defaults.pleaseBePatient, InterfaceText(text_id::kProgressPleaseBePatient));
  EXPECT_EQ(defaults.reset, InterfaceText(text_id::kProgressReset));
  // An id known to neither the table nor the code gives an empty string.
  EXPECT_EQ(InterfaceText(99999), L"");
}

TEST_F(LanguageTable, TheCodesTextsFollowTheLoadedLanguage) {
  // Called for its side effect only: it installs the shipped archive from which LoadLanguage reads
  // the language file.
  ShippedLanguageFile();
  const std::map<int, Row> byId = TableById();
  // English, simplified Chinese, German and Japanese; LoadLanguage returns the index it loaded,
  // which must be the one asked for.
  for (const int language : {0, 1, 5, 9}) {
    ASSERT_EQ(interface_language::LoadLanguage(language, L""), language);
    for (const auto& [id, text] : BuiltInInterfaceTexts())
      EXPECT_EQ(InterfaceText(id), byId.at(id).texts[static_cast<size_t>(language)])
          << "id " << id << " in language " << language;
  }
  // After the loop Japanese (9) is still the loaded language.
  EXPECT_EQ(interface_language::LowDiskSpaceText(), byId.at(104).texts[9]);
  // A language file whose item lacks this language's text registers an empty one.
  SkinUI::AddLanguageString(text_id::kInvalidPath, L"");
  // An empty registered text falls back to the built-in Chinese one instead of showing nothing.
  EXPECT_EQ(InterfaceText(text_id::kInvalidPath), L"无效路径");
}

// The table's check, run as the build runs it, on small tables.
TEST_F(LanguageTable, TheGeneratorRefusesATableThatFailsItsCheck) {
  const std::string fixtures = std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/language-table/";
  const std::string script =
      std::string(QUORVANE_SOURCE_DIR) + "/tools/skintexts/make_language_json.py";
  test::TempDir dir;
  const struct {
    const char* table;
    int exitCode;
    const char* says;  // names the line, the row and the column
  } cases[] = {
      {"good.tsv", 0, ""},
      {"missing-column.tsv", 1, "missing-column.tsv:3: row 2, column it-IT: missing"},
      {"mismatched-directive.tsv", 1,
       "mismatched-directive.tsv:3: row 1, column de-DE: directives %d where zh-CN has %% %d"},
  };
  // Each case runs the generator on one fixture table: the good one must exit 0, the others exit 1
  // with a message naming the file, line, row and column.
  for (const auto& c : cases) {
    const std::string output = dir / (std::string(c.table) + ".json");
    const test::ProgramResult result =
        test::RunProgram({QUORVANE_PYTHON, script, fixtures + c.table, output});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.table << ": " << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.table << ": " << result.err;
    // A JSON file is written on success only; a failing table leaves no output behind.
    EXPECT_EQ(fs::exists(output), c.exitCode == 0) << c.table << ": output only when it passes";
  }
  // The good table's JSON holds two items; the expectations show directives kept as written and a
  // line break stored as CR LF, the form Unescape gives the table's own texts.
  Json::Value items;
  std::istringstream(test::ReadFile(dir / "good.tsv.json")) >> items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["tr-TR"].asString(), "Yüzde %%%d");
  EXPECT_EQ(items[1]["id"].asInt(), 2);
  EXPECT_EQ(items[1]["de-DE"].asString(), "Zeilen\r\numbruch");
}

// Every text of every language is drawn with glyphs of an installed font, the way the skins'
// face falls back: none shows as a box.
TEST_F(LanguageTable, EveryTextHasItsGlyphsInTheSkinsFace) {
  // The skins' default face at size 14; Pango substitutes other installed fonts for characters the
  // face lacks and counts as unknown only glyphs that no font provides.
  const SkinUI::TFontInfo font =
      SkinUI::TFontInfo::Make(SkinUI::kDefaultFontFace, 14, false, false, false);
  // A 1 by 1 surface is enough: the layout is only measured, never drawn.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font.description.get());
  // The language box's names plus every text of every row in every language.
  std::vector<std::wstring> texts = kLanguageNames;
  for (const Row& row : ReadTable())
    texts.insert(texts.end(), row.texts.begin(), row.texts.end());
  for (const std::wstring& text : texts) {
    const std::string utf8 = Narrow(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << utf8;
  }
  // Released in the reverse order of creation.
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
