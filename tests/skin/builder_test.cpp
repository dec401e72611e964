/*
 * Tests that CSkinBuilder turns skin markup into control trees. Element names pick control classes
 * regardless of case, and unknown names go to an IDialogBuilderCallback. Default lists, fonts,
 * images, language strings and window attributes reach the manager or the global resources,
 * Include pulls in further files, and a failed load gives null together with an error text. The
 * global resources are reset around each SkinBuilderTest, so an archive, resource path or language
 * string set by one test cannot reach the next. SkinViewTest runs the quorvane-skinview program as
 * a child process and checks its printed tree, exit status, PNG output and source and language
 * options.
 */
#include "skin/markup/skin_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/combo.h"
#include "skin/controls/label.h"
#include "skin/controls/list_label_element.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/attribute_values.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"
#include "skin/layout/tab_layout.h"
#include "tests/skin/build_window.h"
#include "tests/skin/skin_archive_support.h"
#include "tests/skin/skin_program_env.h"
#include "tests/test_util.h"

namespace {

using SkinTest::BuildWindow;
using SkinUI::CContainerUI;
using SkinUI::CControlUI;
using SkinUI::CSkinBuilder;
using SkinUI::CSkinManagerUI;

// Creates the installer's sequence controls and records every name it was offered.
class RecordingCallback : public SkinUI::IDialogBuilderCallback {
 public:
  // Every name is recorded before deciding, so the test can see what reached the callback. The
  // match ignores case, which is why the markup's "sequencelabel" is made. A null return tells the
  // builder to skip the element.
  std::unique_ptr<CControlUI> CreateControl(std::wstring_view element) override {
    offered.emplace_back(element);
    if (SkinUI::EqualsNoCase(element, L"SequenceLabel"))
      return std::make_unique<SkinUI::CSequenceLabelUI>();
    return nullptr;
  }
  std::vector<std::wstring> offered;
};

// "Class:name" of each child of `container`.
std::vector<std::wstring> Children(CControlUI* control) {
  std::vector<std::wstring> names;
  // A null or non-container control gives an empty list, so leaves compare equal to an empty
  // vector.
  CContainerUI* container = control != nullptr ? control->AsContainer() : nullptr;
  for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    names.push_back(std::wstring(child->GetClass()) + L":" + child->GetName());
  }
  return names;
}

class SkinBuilderTest : public ::testing::Test {
 protected:
  // The resource path, archive and language strings are process-wide, so they are cleared both
  // before and after each test. Without this, a SetResourcePath or AddLanguageString from one test
  // would change the next.
  void SetUp() override { SkinUI::ResetSkinResources(); }
  void TearDown() override { SkinUI::ResetSkinResources(); }
};

// The table mixes the case of element names (LABEL, option, HBox) to show that matching ignores
// case. Several names map to one class, for example Combo and ComboBox.
TEST_F(SkinBuilderTest, EveryElementOfTheTableBuildsItsClass) {
  const struct {
    const wchar_t* element;
    const wchar_t* cls;
  } cases[] = {
      {L"Control", L"Control"},
      {L"Container", L"Container"},
      {L"LABEL", L"Label"},
      {L"Button", L"Button"},
      {L"option", L"Option"},
      {L"CheckBox", L"CheckBox"},
      {L"Progress", L"Progress"},
      {L"Combo", L"Combo"},
      {L"ComboBox", L"Combo"},
      {L"VerticalLayout", L"VerticalLayout"},
      {L"vbox", L"VerticalLayout"},
      {L"HorizontalLayout", L"HorizontalLayout"},
      {L"HBox", L"HorizontalLayout"},
      {L"TabLayout", L"TabLayout"},
      {L"ListLabelElement", L"ListLabelElement"},
      {L"Edit", L"Edit"},
      // Classes the skins never use are plain controls that still take their attributes.
      {L"Text", L"Control"},
      {L"Slider", L"Control"},
      {L"RichEdit", L"Control"},
      {L"DateTime", L"Control"},
      {L"ScrollBar", L"Control"},
      {L"TileLayout", L"Control"},
      {L"ChildLayout", L"Control"},
      {L"List", L"Control"},
      {L"ListHeader", L"Control"},
      {L"ListHeaderItem", L"Control"},
      {L"ListTextElement", L"Control"},
      {L"ListHBoxElement", L"Control"},
      {L"ListContainerElement", L"Control"},
      {L"Tree", L"Control"},
      {L"TreeView", L"Control"},
      {L"TreeNode", L"Control"},
      {L"GifAnim", L"Control"},
      {L"ActiveX", L"Control"},
      {L"WebBrowser", L"Control"},
  };
  // A fresh builder and callback per case keep the offered list empty unless that case's element
  // reached the callback. Every element in the table must be built without it, and width 33 shows
  // that attributes are applied even where the class falls back to Control.
  for (const auto& c : cases) {
    RecordingCallback callback;
    CSkinBuilder builder;
    const std::wstring skin =
        std::wstring(L"<Window><") + c.element + L" name=\"it\" width=\"33\"/></Window>";
    std::unique_ptr<CControlUI> root = builder.Create(skin, &callback);
    ASSERT_TRUE(root) << platform::WideToUtf8(c.element);
    EXPECT_EQ(root->GetClass(), c.cls) << platform::WideToUtf8(c.element);
    EXPECT_EQ(root->GetName(), L"it");
    EXPECT_EQ(root->GetFixedWidth(), 33);
    EXPECT_TRUE(callback.offered.empty()) << platform::WideToUtf8(c.element);
  }
}

TEST_F(SkinBuilderTest, UnknownElementsGoToTheCallbackAndAreSkippedWithTheirSubtree) {
  RecordingCallback callback;
  CSkinBuilder builder;
  // Fancy is unknown: the callback returns null, so neither its Label nor its Widget is offered.
  // sequencelabel is made by the callback and still receives its sequencecount and sequencespan
  // attributes.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window><VerticalLayout name=\"page\">"
      L"<Fancy name=\"fancy\"><Label name=\"inside\"/><Widget/></Fancy>"
      L"<sequencelabel name=\"anim\" sequencecount=\"25\" sequencespan=\"24\"/>"
      L"<Label name=\"after\"/>"
      L"</VerticalLayout></Window>",
      &callback);
  ASSERT_TRUE(root);
  EXPECT_EQ(Children(root.get()),
            (std::vector<std::wstring>{L"SequenceLabel:anim", L"Label:after"}));
  // The subtree of an element nobody makes is never looked at.
  EXPECT_EQ(callback.offered, (std::vector<std::wstring>{L"Fancy", L"sequencelabel"}));
  // Index 0 is the animation because the Fancy subtree added no child.
  auto* anim = dynamic_cast<SkinUI::CSequenceLabelUI*>(root->AsContainer()->GetItemAt(0));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->GetSequenceCount(), 25);
  EXPECT_EQ(anim->GetSequenceSpan(), 24);
}

TEST_F(SkinBuilderTest, TheFirstControlOfTheTopLevelIsTheResult) {
  // Without a parent only the first top-level control has an owner.
  CSkinBuilder builder;
  // The Font element makes no control, so Label "one" is the first control and becomes the result.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window><Font id=\"1\" name=\"A\"/><Label name=\"one\"/>"
      L"<Label name=\"two\"/></Window>");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), L"one");

  // With one, every top-level control goes to it.
  CContainerUI parent;
  // With a parent, the result is a raw pointer to the first control, while the parent holds both
  // top-level controls in document order and is set as their parent.
  CControlUI* first = builder.Create(
      L"<Window><Label name=\"one\"/><Button name=\"two\"/></Window>", nullptr, nullptr, &parent);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, parent.GetItemAt(0));
  EXPECT_EQ(Children(&parent), (std::vector<std::wstring>{L"Label:one", L"Button:two"}));
  EXPECT_EQ(first->GetParent(), &parent);
}

TEST_F(SkinBuilderTest, ChildrenAreBuiltIntoContainersOnly) {
  CSkinBuilder builder;
  // The result's children show that the button inside the label never became a child anywhere in
  // the layout, and that the combo kept only its list row.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window><HorizontalLayout>"
      // A label holds no children: its level ends and the label itself stays.
      L"<Label name=\"label\"><Button name=\"lost\"/></Label>"
      // A combo takes only list rows; the refused label is destroyed, not configured.
      L"<Combo name=\"combo\"><Label name=\"refused\" text=\"x\"/>"
      L"<ListLabelElement name=\"row\" text=\"first\"/></Combo>"
      L"</HorizontalLayout></Window>");
  ASSERT_TRUE(root);
  EXPECT_EQ(Children(root.get()), (std::vector<std::wstring>{L"Label:label", L"Combo:combo"}));
  // Index 1 is the combo: the layout holds just the label and the combo.
  CControlUI* combo = root->AsContainer()->GetItemAt(1);
  EXPECT_EQ(Children(combo), (std::vector<std::wstring>{L"ListLabelElement:row"}));
  EXPECT_EQ(combo->AsContainer()->GetItemAt(0)->GetParent(), combo);
}

TEST_F(SkinBuilderTest, CoverBecomesTheParentsCoverControl) {
  CSkinBuilder builder;
  // Only cover="TRUE" makes a cover; "yes" does not, so "plain" stays an ordinary child. The lid
  // leaves the child list, becomes the container's cover with the container as its parent, and
  // still takes its bkcolor.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window><Container name=\"box\"><Label name=\"under\"/>"
      L"<Control name=\"lid\" cover=\"TRUE\" bkcolor=\"#FF00FF00\"/>"
      L"<Control name=\"plain\" cover=\"yes\"/></Container></Window>");
  ASSERT_TRUE(root);
  EXPECT_EQ(Children(root.get()), (std::vector<std::wstring>{L"Label:under", L"Control:plain"}));
  ASSERT_NE(root->GetCover(), nullptr);
  EXPECT_EQ(root->GetCover()->GetName(), L"lid");
  EXPECT_EQ(root->GetCover()->GetBkColor(), 0xFF00FF00u);
  EXPECT_EQ(root->GetCover()->GetParent(), root.get());
}

TEST_F(SkinBuilderTest, AttributesComeAfterTheDefaultListInDocumentOrder) {
  BuildWindow window;
  CSkinBuilder builder;
  // DEFAULT's VALUE holds an escaped attribute list for every Label, applied before the element's
  // own attributes. For "a", width 40 comes from the list and the second text wins over the first.
  // "b" overrides only the width to 77 and keeps height 20 and the default text. The Button "c"
  // gets nothing from it.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window><DEFAULT NAME=\"label\" VALUE=\"width=&quot;40&quot; height=&quot;20&quot; "
      L"text=&quot;default&quot;\"/>"
      L"<VerticalLayout><Label name=\"a\" text=\"first\" text=\"second\"/>"
      L"<Label name=\"b\" width=\"77\"/><Button name=\"c\"/></VerticalLayout></Window>",
      nullptr, &window.manager());
  ASSERT_TRUE(root);
  CContainerUI* layout = root->AsContainer();
  CControlUI* a = layout->GetItemAt(0);
  CControlUI* b = layout->GetItemAt(1);
  CControlUI* c = layout->GetItemAt(2);
  EXPECT_EQ(a->GetText(), L"second");
  EXPECT_EQ(a->GetFixedWidth(), 40);
  EXPECT_EQ(b->GetText(), L"default");
  EXPECT_EQ(b->GetFixedWidth(), 77);
  EXPECT_EQ(b->GetFixedHeight(), 20);
  // The list belongs to the element name, not to the classes derived from it.
  EXPECT_EQ(c->GetFixedWidth(), 0);
  EXPECT_EQ(c->GetText(), L"");
  // The tree is not attached until the window takes it.
  EXPECT_EQ(a->GetManager(), nullptr);
  EXPECT_EQ(root->GetManager(), nullptr);
}

// A row's "selected" attribute comes after the row is in its combo, and still makes it the
// combo's selection; the first selected row wins, as for rows added selected.
TEST_F(SkinBuilderTest, SelectedItemsInMarkupBecomeTheComboSelection) {
  // Each case gives the combo's expected selection and, per row, whether it ends up marked
  // selected.
  const struct {
    const wchar_t* items;
    int selection;
    std::vector<bool> marked;
  } cases[] = {
      {L"<ListLabelElement/><ListLabelElement selected=\"true\"/><ListLabelElement/>",
       1,
       {false, true, false}},
      {L"<ListLabelElement selected=\"true\"/><ListLabelElement selected=\"true\"/>",
       0,
       {true, false}},
      {L"<ListLabelElement selected=\"true\" selected=\"false\"/><ListLabelElement/>",
       -1,
       {false, false}},
      {L"<ListLabelElement/><ListLabelElement/>", -1, {false, false}},
  };
  // The third case shows that a later selected="false" on the same row undoes the earlier true,
  // leaving no selection (-1). The second case shows the second selected row losing its mark to
  // the first.
  for (const auto& c : cases) {
    BuildWindow window;
    CSkinBuilder builder;
    std::unique_ptr<CControlUI> root = builder.Create(
        std::wstring(L"<Window><Combo name=\"box\">") + c.items + L"</Combo></Window>", nullptr,
        &window.manager());
    ASSERT_TRUE(root);
    // The combo is the first top-level control, so it is the root itself.
    auto* combo = dynamic_cast<SkinUI::CComboUI*>(root.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCurSel(), c.selection) << platform::WideToUtf8(c.items);
    std::vector<bool> marked;
    // The cast assumes every item is a ListLabelElement, which holds because each case's markup
    // contains only those.
    for (int i = 0; i < combo->GetCount(); ++i)
      marked.push_back(
          dynamic_cast<SkinUI::CListLabelElementUI*>(combo->GetItemAt(i))->IsSelected());
    EXPECT_EQ(marked, c.marked) << platform::WideToUtf8(c.items);
  }
}

TEST_F(SkinBuilderTest, FontsImagesAndLanguageStringsAreRegistered) {
  // The render fixture archive supplies res\mask.png for the Image element below.
  SkinUI::SetResourceArchive(test::FixtureArchive("render").data(),
                             test::FixtureArchive("render").size());
  // String 5 already exists, so the MultiLanguage element must overwrite it with "new".
  SkinUI::AddLanguageString(5, L"old");
  BuildWindow window;
  CSkinBuilder builder;
  // Font id 3 is a plain font. The uppercase FONT with id 0 and DEFAULT True becomes the default
  // font. Font id -1 is ignored despite default="true", so the default face stays Sans. Font id 4
  // has no name. MultiLanguage id 6 stores an empty string, while id -2 stores nothing.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window>"
      L"<Font id=\"3\" name=\"Serif\" size=\"18\" bold=\"TRUE\" underline=\"true\"/>"
      L"<FONT ID=\"0\" NAME=\"Sans\" SIZE=\"14\" DEFAULT=\"True\" italic=\"true\"/>"
      L"<Font id=\"-1\" name=\"Ignored\" default=\"true\"/>"
      L"<Font id=\"4\" size=\"30\"/>"
      L"<Image name=\"res\\mask.png\" mask=\"#FFFF00FF\"/>"
      L"<multilanguage id=\"5\" value=\"new\"/>"
      L"<MultiLanguage id=\"6\" value=\"\"/>"
      L"<MultiLanguage id=\"-2\" value=\"never\"/>"
      L"<Label text=\"%{5}\"/></Window>",
      nullptr, &window.manager());
  ASSERT_TRUE(root);
  CSkinManagerUI& manager = window.manager();
  EXPECT_EQ(manager.GetFont(3).face, L"Serif");
  EXPECT_EQ(manager.GetFont(3).size, 18);
  EXPECT_TRUE(manager.GetFont(3).bold);
  EXPECT_TRUE(manager.GetFont(3).underline);
  EXPECT_FALSE(manager.GetFont(3).italic);
  EXPECT_EQ(manager.GetDefaultFont().face, L"Sans");
  EXPECT_EQ(manager.GetDefaultFont().size, 14);
  EXPECT_TRUE(manager.GetDefaultFont().italic);
  // A font without a face is not made: its id falls back to the default font.
  EXPECT_EQ(manager.GetFont(4).face, L"Sans");
  // Loaded with its mask, the magenta pixels are transparent (without it the image would
  // be opaque).
  const SkinUI::TImageInfo* image = manager.GetImage(L"res\\mask.png");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->alpha);
  EXPECT_EQ(SkinUI::GetLanguageString(5), L"new");
  EXPECT_EQ(SkinUI::GetLanguageString(6), L"");
  EXPECT_EQ(SkinUI::GetLanguageString(-2), std::nullopt);
}

TEST_F(SkinBuilderTest, WindowAttributesGoToTheManagerInDocumentOrder) {
  BuildWindow window;
  CSkinBuilder builder;
  // SIZE comes after size, and the later 320,240 wins, so attribute names ignore case and apply in
  // document order. showshadow and shadowsize are kept as custom attributes, and the later lookup
  // of "ShowShadow" finds the stored "showshadow".
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<window size=\"10,10\" SIZE=\"320,240\" Caption=\"0,0,0,35\" roundcorner=\"4,4\" "
      L"mininfo=\"200,100\" showshadow=\"true\" shadowsize=\"6\" opacity=\"200\" "
      L"defaultfontcolor=\"#FF123456\"><Label/></window>",
      nullptr, &window.manager());
  ASSERT_TRUE(root);
  CSkinManagerUI& manager = window.manager();
  EXPECT_EQ(manager.GetInitSize(), (platform::Size{320, 240}));
  // The window without controls takes the size at once.
  EXPECT_EQ(platform::GetClientSize(window.window()), (platform::Size{320, 240}));
  EXPECT_EQ(manager.GetCaptionRect(), (platform::Rect{0, 0, 0, 35}));
  EXPECT_EQ(manager.GetRoundCorner(), (platform::Size{4, 4}));
  EXPECT_EQ(manager.GetMinInfo(), (platform::Size{200, 100}));
  EXPECT_EQ(manager.GetOpacity(), 200);
  EXPECT_EQ(manager.GetDefaultFontColor(), 0xFF123456u);
  ASSERT_NE(manager.GetCustomAttribute(L"ShowShadow"), nullptr);
  EXPECT_EQ(*manager.GetCustomAttribute(L"showshadow"), L"true");
  ASSERT_NE(manager.GetCustomAttribute(L"shadowsize"), nullptr);
  EXPECT_EQ(*manager.GetCustomAttribute(L"shadowsize"), L"6");
}

TEST_F(SkinBuilderTest, OnlyAWindowRootWithAWindowSetsWindowAttributes) {
  // Another root element: its attributes are nobody's.
  BuildWindow window;
  CSkinBuilder builder;
  // A root named Dialog applies no window attributes, so the initial size stays 0,0.
  EXPECT_TRUE(
      builder.Create(L"<Dialog size=\"320,240\"><Label/></Dialog>", nullptr, &window.manager()));
  EXPECT_EQ(window.manager().GetInitSize(), (platform::Size{0, 0}));
  // A manager without a window.
  CSkinManagerUI manager;
  // Without a window behind the manager, the same size attribute on a Window root is also not
  // applied.
  EXPECT_TRUE(builder.Create(L"<Window size=\"320,240\"><Label/></Window>", nullptr, &manager));
  EXPECT_EQ(manager.GetInitSize(), (platform::Size{0, 0}));
}

TEST_F(SkinBuilderTest, IncludeBuildsAFileIntoTheParentCountTimes) {
  test::TempDir dir;
  // row.xml holds a Font and two controls; self.xml includes itself, to check that the recursion
  // ends.
  test::WriteFile(dir / "row.xml",
                  "<Window><Font id=\"7\" name=\"Mono\"/><Label name=\"row\"/>"
                  "<Button name=\"go\"/></Window>");
  test::WriteFile(dir / "self.xml",
                  "<Window><Label name=\"self\"/><Include source=\"self.xml\"/>"
                  "</Window>");
  SkinUI::SetResourcePath(platform::Utf8ToWide(dir.Path()));
  BuildWindow window;
  CSkinBuilder builder;
  // count="2" builds row.xml twice and missing.xml contributes nothing without failing the build.
  // self.xml adds its Label once: its own nested self-include adds no further copy.
  std::unique_ptr<CControlUI> root = builder.Create(
      L"<Window><VerticalLayout>"
      L"<Include source=\"row.xml\" count=\"2\"/>"
      L"<Include source=\"missing.xml\"/>"
      L"<Include source=\"self.xml\"/>"
      L"<Label name=\"last\"/></VerticalLayout></Window>",
      nullptr, &window.manager());
  ASSERT_TRUE(root);
  EXPECT_EQ(Children(root.get()),
            (std::vector<std::wstring>{L"Label:row", L"Button:go", L"Label:row", L"Button:go",
                                       L"Label:self", L"Label:last"}));
  // An included file registers its resources like the main one.
  EXPECT_EQ(window.manager().GetFont(7).face, L"Mono");

  // At the top level without a parent, an included control can be the root.
  std::unique_ptr<CControlUI> included =
      builder.Create(L"<Window><Include source=\"row.xml\"/><Label name=\"mine\"/></Window>");
  ASSERT_TRUE(included);
  EXPECT_EQ(included->GetName(), L"row");
}

TEST_F(SkinBuilderTest, ALoadFailureGivesNullAndTheMarkupsError) {
  test::TempDir dir;
  // Names without markup are read as files from this resource path, so "nothing.xml" is missing
  // and "empty.xml" has no content.
  SkinUI::SetResourcePath(platform::Utf8ToWide(dir.Path()));
  test::WriteFile(dir / "empty.xml", "");
  const struct {
    const wchar_t* skin;
    const wchar_t* error;
  } cases[] = {
      {L"<Window><Label></Button></Window>", L"Unmatched closing tag"},
      {L"<Window><Label text='x'/></Window>", L"Expected attribute value"},
      {L"nothing.xml", L"Error opening file"},
      {L"empty.xml", L"File is empty"},
      // A document that loads but makes no control has no error to show.
      {L"<Window><Font id=\"1\" name=\"A\"/></Window>", L""},
  };
  for (const auto& c : cases) {
    BuildWindow window;
    CSkinBuilder builder;
    // Each failure gives null both with a manager and with a parent, and the parent receives no
    // children, so a failed load leaves nothing attached.
    EXPECT_FALSE(builder.Create(c.skin, nullptr, &window.manager()))
        << platform::WideToUtf8(c.skin);
    EXPECT_EQ(builder.GetLastErrorMessage(), c.error) << platform::WideToUtf8(c.skin);
    CContainerUI parent;
    EXPECT_EQ(builder.Create(c.skin, nullptr, nullptr, &parent), nullptr);
    EXPECT_EQ(parent.GetCount(), 0);
  }
}

TEST_F(SkinBuilderTest, ASkinFileIsReadFromTheArchive) {
  const std::string archive = test::FixtureArchive("render");
  SkinUI::SetResourceArchive(archive.data(), archive.size());
  BuildWindow window;
  CSkinBuilder builder;
  // The upper-case RENDER.XML still finds the file that the program tests name render.xml.
  std::unique_ptr<CControlUI> root = builder.Create(L"RENDER.XML", nullptr, &window.manager());
  ASSERT_TRUE(root) << platform::WideToUtf8(builder.GetLastErrorMessage());
  EXPECT_EQ(root->GetClass(), L"VerticalLayout");
}

// quorvane-skinview, the real program.
class SkinViewTest : public ::testing::Test {
 protected:
  // The skinview binary's path is put before the arguments, and the program runs with the
  // environment from SkinProgramEnvironment; its exit code, stdout and stderr come back.
  test::ProgramResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {test::BinPath("quorvane-skinview")};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv, SkinTest::SkinProgramEnvironment());
  }
};

TEST_F(SkinViewTest, PrintsTheTreeWithPlacesAndVisibility) {
  // Each printed line gives the class with a UI suffix, the name or "-", the rect as
  // left,top,right,bottom, and "hidden" for an invisible control. In a 200 by 100 window, title
  // takes 0..20, anim takes the last 10 (90..100), and the tab layout fills 20..90. Page 0 shows
  // by default, so the HBox and its button are hidden with empty rects.
  const std::string skin =
      "<Window size=\"200,100\"><VerticalLayout name=\"root\">"
      "<Label name=\"title\" height=\"20\"/>"
      "<TabLayout name=\"pages\"><Control name=\"p0\"/><HBox><Button/></HBox></TabLayout>"
      "<SequenceLabel name=\"anim\" height=\"10\"/>"
      "</VerticalLayout></Window>";
  test::ProgramResult shown = Run({skin});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "VerticalLayoutUI root 0,0,200,100\n"
            "  LabelUI title 0,0,200,20\n"
            "  TabLayoutUI pages 0,20,200,90\n"
            "    ControlUI p0 0,20,200,90\n"
            "    HorizontalLayoutUI - 0,0,0,0 hidden\n"
            "      ButtonUI - 0,0,0,0 hidden\n"
            "  SequenceLabelUI anim 0,90,200,100\n");

  test::TempDir dir;
  // Selecting page 1 hides p0 and gives the HBox the page rect, which its button fills. Bytes 1 to
  // 3 of a PNG file read "PNG".
  test::ProgramResult selected = Run({skin, "-select=pages:1", "-png=" + (dir / "out.png")});
  ASSERT_EQ(selected.exitCode, 0) << selected.err;
  EXPECT_EQ(selected.out,
            "VerticalLayoutUI root 0,0,200,100\n"
            "  LabelUI title 0,0,200,20\n"
            "  TabLayoutUI pages 0,20,200,90\n"
            "    ControlUI p0 0,0,0,0 hidden\n"
            "    HorizontalLayoutUI - 0,20,200,90\n"
            "      ButtonUI - 0,20,200,90\n"
            "  SequenceLabelUI anim 0,90,200,100\n");
  EXPECT_EQ(test::ReadFile(dir / "out.png").substr(1, 3), "PNG");
}

// Load failures exit with 1 and argument errors with 2 plus a usage text. A language must be given
// as lower-case language and upper-case region, so "de" and "de-de" are refused. A well-formed
// language fails with 1 when the archive has no language.json.
TEST_F(SkinViewTest, ExitStatusTellsWhatWentWrong) {
  const std::string skin = "<Window><TabLayout name=\"pages\"><Control/></TabLayout></Window>";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"<Window><Label></Button></Window>"}, 1, "Unmatched closing tag"},
      {{"NoSuchSkin.xml"}, 1, "Could not find ziped file"},
      {{skin, "-select=nobody:0"}, 2, "nobody"},
      {{skin, "-select=pages:1"}, 2, "pages has no page 1"},
      {{skin, "-select=pages"}, 2, "usage:"},
      {{skin, "-bogus"}, 2, "usage:"},
      {{skin, "-language=de"}, 2, "usage:"},
      {{skin, "-language=de-de"}, 2, "usage:"},
      {{"render.xml", "-archive=" + std::string(QUORVANE_FIXTURES_DIR) + "/render.7z",
        "-language=de-DE"},
       1,
       "no language.json"},
      {{}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    // Only a substring of stderr is checked, so the messages may carry more text around it.
    test::ProgramResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

// The installer's skin painted in a language of its language.json: the same layout, other
// texts; without -language it shows Chinese, as the installer starts.
TEST_F(SkinViewTest, PaintsTheTextsOfTheLanguageAskedFor) {
  test::TempDir dir;
  std::map<std::string, std::string> frames;
  std::map<std::string, std::string> trees;
  // The empty entry passes no -language argument, so its frame shows the default language.
  for (const std::string language : {"", "zh-CN", "de-DE", "ja-JP"}) {
    const std::string png = dir / ("page0-" + language + ".png");
    std::vector<std::string> args = {"MainWnd.xml", "-select=mainTabLt:0", "-png=" + png};
    if (!language.empty())
      args.push_back("-language=" + language);
    test::ProgramResult result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << language << ": " << result.err;
    frames[language] = test::ReadFile(png);
    trees[language] = result.out;
  }
  // The default frame matches zh-CN; other languages paint other texts, yet the printed trees stay
  // the same.
  EXPECT_EQ(frames[""], frames["zh-CN"]);
  EXPECT_NE(frames["zh-CN"], frames["de-DE"]);
  EXPECT_NE(frames["de-DE"], frames["ja-JP"]);
  EXPECT_EQ(trees["zh-CN"], trees["de-DE"]) << "texts do not move the controls";
}

TEST_F(SkinViewTest, ReadsSkinsFromAFolderOrAnArchiveFile) {
  const std::string folder = std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/skins/render";
  // The same skin read from the source folder and from the fixture archive must print identical
  // trees.
  test::ProgramResult fromFolder = Run({"render.xml", "-folder=" + folder});
  ASSERT_EQ(fromFolder.exitCode, 0) << fromFolder.err;
  test::ProgramResult fromArchive =
      Run({"render.xml", "-archive=" + std::string(QUORVANE_FIXTURES_DIR) + "/render.7z"});
  ASSERT_EQ(fromArchive.exitCode, 0) << fromArchive.err;
  EXPECT_EQ(fromFolder.out, fromArchive.out);
  // The built-in archive is the installer's skin.
  test::ProgramResult builtIn = Run({"MainWnd.xml"});
  ASSERT_EQ(builtIn.exitCode, 0) << builtIn.err;
  EXPECT_EQ(builtIn.out.substr(0, 35), "VerticalLayoutUI winCtn 0,0,600,400");
}

}  // namespace
