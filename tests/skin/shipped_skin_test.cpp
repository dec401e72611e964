// The skin the installer ships (assets/skin, packed by the build): every window's skin file
// parses and holds the controls the windows look up, every image a skin or a window names
// is in the archive and decodes, and the images the layouts are sized around have those
// sizes.
#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "skin/archive/skin_archive.h"
#include "skin/controls/sequence_player.h"
#include "skin/core/attribute_values.h"
#include "skin/core/draw_info.h"
#include "skin/core/render_engine.h"
#include "skin/markup/skin_markup.h"
#include "skin/markup/skin_markup_node.h"
#include "tests/test_util.h"

namespace {

using SkinUI::SkinArchive;

// Lower case, "/" between folders: how an archive entry is found (case and slash blind).
std::wstring Key(std::wstring name) {
  for (wchar_t& c : name)
    c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
  return name;
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view end) {
  return text.size() >= end.size() &&
         SkinUI::EqualsNoCase(text.substr(text.size() - end.size()), end);
}

// What one skin file holds: the names of its controls and the image files it refers to.
struct SkinContents {
  std::set<std::wstring> controls;
  std::set<std::wstring> images;  // as keys
};

void Collect(const SkinUI::CSkinMarkupNode& node, SkinContents& contents) {
  for (size_t i = 0; i < node.GetAttributeCount(); ++i) {
    const std::wstring_view name = node.GetAttributeName(i);
    const std::wstring_view value = node.GetAttributeValue(i);
    if (name == L"name") {
      contents.controls.emplace(value);
    } else if (name == L"sequencebkimage") {
      const int count = std::stoi(std::wstring(node.GetAttributeValue(L"sequencecount")));
      for (int frame = 0; frame < count; ++frame)
        contents.images.insert(Key(SkinUI::CSequencePlayer::FormatFrame(value, frame).value()));
    } else if (EndsWithNoCase(name, L"image") && !value.empty()) {
      SkinUI::TDrawInfo info(value);
      info.Parse();
      contents.images.insert(Key(info.file));
    }
  }
  for (auto child = node.GetChild(); child.IsValid(); child = child.GetSibling())
    Collect(child, contents);
}

class ShippedSkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::string(test::ReadFile(QUORVANE_SKIN_ARCHIVE));
    archive_ = SkinArchive::Open(bytes_->data(), bytes_->size()).release();
  }
  static void TearDownTestSuite() {
    delete archive_;
    delete bytes_;
  }

  static std::string Read(std::wstring_view name) {
    std::string content;
    if (const auto found = archive_->Find(name))
      archive_->Extract(found->index, content);
    return content;
  }

  static std::unique_ptr<SkinUI::TImageInfo> Decode(std::wstring_view name) {
    const std::string content = Read(name);
    return content.empty() ? nullptr : SkinUI::CRenderEngine::LoadImage(content);
  }

  static inline std::string* bytes_ = nullptr;
  static inline const SkinArchive* archive_ = nullptr;
};

TEST_F(ShippedSkinTest, EverySkinParsesHoldsItsControlsAndNamesOnlyImagesItShips) {
  ASSERT_NE(archive_, nullptr);
  // The skin files as the windows ask for them, and the controls each window looks up
  // without a presence check, or that decide its answers.
  const struct {
    std::wstring file;
    std::vector<std::wstring> controls;
  } skins[] = {
      {L"MainWnd.xml",
       {L"winCtn",     L"titleTabLt",     L"mainTabLt",  L"defaultInstallBtn", L"customeInstallBtn",
        L"customeBtn", L"treatyBtn",      L"backBtn",    L"openProduceBtn",    L"treatyCb",
        L"chDirBtn",   L"installDirEdit", L"progressLb", L"titleGrpCtn",       L"createDSCb",
        L"createQSCb", L"progressAnLb",   L"tipLbl",     L"installPrg",        L"minbtn",
        L"closebtn",   L"languageCombo"}},
      {L"MessageBox1Wnd.xml", {L"captionLbl", L"textLbl", L"closebtn"}},
      {L"MessageBox2Wnd.xml", {L"captionLbl", L"textLbl", L"closebtn"}},
      {L"ExitTipWnd.xml", {L"okBtn", L"cancelBtn", L"closebtn"}},
      {L"NetworkTipWnd.xml", {L"okBtn", L"cancelBtn", L"closebtn"}},
      {L"InstalledPathTipWnd.xml", {L"okBtn", L"cancelBtn", L"closebtn"}},
  };
  // Images the window code names itself: the page backgrounds and the finished bar.
  std::set<std::wstring> named = {Key(L"res\\mainWnd\\bg2.png"), Key(L"res\\mainWnd\\bg3.png"),
                                  Key(L"res\\mainWnd\\bg4.png"),
                                  Key(L"res\\mainWnd\\installPrg3.png")};
  for (const auto& skin : skins) {
    SCOPED_TRACE(platform::WideToUtf8(skin.file));
    const std::string text = Read(skin.file);
    SkinUI::CSkinMarkup markup;
    ASSERT_TRUE(markup.LoadFromMemory(text.data(), text.size(), SkinUI::MarkupEncoding::Utf8))
        << platform::WideToUtf8(markup.GetLastErrorMessage());
    SkinContents contents;
    Collect(markup.GetRoot(), contents);
    for (const std::wstring& control : skin.controls)
      EXPECT_TRUE(contents.controls.contains(control)) << platform::WideToUtf8(control);
    named.insert(contents.images.begin(), contents.images.end());
  }

  for (const std::wstring& image : named) {
    const auto decoded = Decode(image);
    EXPECT_TRUE(decoded && decoded->width > 0) << platform::WideToUtf8(image);
  }
  // Nothing in the archive that no one shows: it is embedded and decoded at every start. The
  // window's texts are the one file besides skins and images.
  for (const SkinArchive::Entry& entry : archive_->Entries()) {
    if (!EndsWithNoCase(entry.name, L".xml") && entry.name != L"language.json") {
      EXPECT_TRUE(named.contains(Key(entry.name))) << platform::WideToUtf8(entry.name);
    }
  }
  EXPECT_LT(bytes_->size(), 1u << 20);
}

TEST_F(ShippedSkinTest, ImagesHaveTheSizesTheLayoutsAreBuiltAround) {
  ASSERT_NE(archive_, nullptr);
  const struct {
    std::wstring pattern;  // one integer conversion for numbered images
    int first;
    int last;
    int width;
    int height;
  } images[] = {
      {L"res\\mainWnd\\bg%d.png", 1, 4, 600, 400},
      {L"res\\mainWnd\\installBtnAnimate\\%.3d.png", 0, 24, 160, 160},
      {L"res\\mainWnd\\installBtn%d.png", 1, 3, 200, 46},
      {L"res\\mainWnd\\experienceBtn%d.png", 1, 3, 200, 46},
      {L"res\\common\\minbtn%d.png", 1, 4, 24, 24},
      {L"res\\common\\closebtn%d.png", 1, 4, 24, 24},
      {L"res\\mainWnd\\backBtn%d.png", 1, 3, 64, 30},
      {L"res\\mainWnd\\chDirBtn%d.png", 1, 3, 81, 36},
      {L"res\\mainWnd\\languageCombo%d.png", 1, 3, 150, 26},
      {L"res\\mainWnd\\Cb%d.png", 1, 2, 14, 14},
      {L"res\\mainWnd\\logo.png", 0, 0, 229, 50},
      {L"res\\mainWnd\\tipLbl.png", 0, 0, 116, 32},
      {L"res\\mainWnd\\installDirEdit.png", 0, 0, 340, 36},
      {L"res\\mainWnd\\finished.png", 0, 0, 80, 80},
  };
  for (const auto& row : images) {
    for (int n = row.first; n <= row.last; ++n) {
      const std::wstring name = row.pattern.find(L'%') == std::wstring::npos
                                    ? row.pattern
                                    : SkinUI::CSequencePlayer::FormatFrame(row.pattern, n).value();
      SCOPED_TRACE(platform::WideToUtf8(name));
      const auto image = Decode(name);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, row.width);
      EXPECT_EQ(image->height, row.height);
    }
  }
}

}  // namespace
