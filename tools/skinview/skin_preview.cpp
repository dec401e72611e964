/*
 * Builds a skin into a headless window and reports on it. The constructor makes the window at a
 * default size. Build parses the skin with this object as the builder callback, resizes the window
 * to the skin's initial size and attaches the root control. Paint invalidates the window and runs
 * the headless loop until idle, so that WritePng has a painted frame to write. WriteTree lists the
 * attached tree.
 */
#include "tools/skinview/skin_preview.h"

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "skin/controls/combo.h"
#include "skin/controls/sequence_button.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/attribute_values.h"
#include "skin/core/control.h"
#include "skin/layout/tab_layout.h"
#include "skin/markup/skin_builder.h"

namespace SkinView {

namespace {

// The window's size until the skin gives its own.
constexpr platform::Size kDefaultSize = {600, 400};

// Counts the parents up to the root, so the root is 0 and its children are 1; WriteTree indents
// two spaces per level.
int Depth(const SkinUI::CControlUI* control) {
  int depth = 0;
  for (const SkinUI::CControlUI* p = control->GetParent(); p != nullptr; p = p->GetParent())
    ++depth;
  return depth;
}

}  // namespace

CSkinPreview::CSkinPreview() : window_(L"SkinPreview") {
  window_.Create(nullptr, L"", 0, 0, platform::Rect{0, 0, kDefaultSize.cx, kDefaultSize.cy});
}

bool CSkinPreview::Build(std::wstring_view skin, std::wstring& error) {
  SkinUI::CSkinBuilder builder;
  std::unique_ptr<SkinUI::CControlUI> root = builder.Create(skin, this, &manager());
  if (!root) {
    error = builder.GetLastErrorMessage();
    // An empty message is replaced by a fixed one, and a location is added only to a non-empty
    // message: for example, skin "Main.xml" with message "bad value" at "size" gives: Main.xml:
    // bad value at "size".
    if (error.empty())
      error = L"the skin makes no control";
    else if (!builder.GetLastErrorLocation().empty())
      error += L" at \"" + builder.GetLastErrorLocation() + L"\"";
    // A skin file is named; a document given as text is the command line itself.
    if (!skin.starts_with(L'<'))
      error = std::wstring(skin) + L": " + error;
    return false;
  }
  const platform::Size size = manager().GetInitSize();
  // A skin with no size, or with a zero or negative side, keeps the 600x400 window.
  if (size.cx > 0 && size.cy > 0)
    platform::MoveWindow(window(), {0, 0, size.cx, size.cy});
  // The window is resized before the root is attached, so the first layout of the tree uses the
  // skin's own size.
  manager().AttachDialog(std::move(root));
  window_.ShowWindow(true, true);
  return true;
}

SelectResult SelectPage(SkinUI::CSkinManagerUI& manager, std::wstring_view name, int index) {
  SkinUI::CControlUI* control = manager.FindControl(name);
  // Tab layouts are tried before combo boxes; an unknown name, or a control of neither kind, gives
  // kUnknownName rather than kBadIndex.
  if (auto* tab = dynamic_cast<SkinUI::CTabLayoutUI*>(control))
    return tab->SelectItem(index) ? SelectResult::kSelected : SelectResult::kBadIndex;
  if (auto* combo = dynamic_cast<SkinUI::CComboUI*>(control))
    return combo->SelectItem(index) ? SelectResult::kSelected : SelectResult::kBadIndex;
  return SelectResult::kUnknownName;
}

SelectResult CSkinPreview::Select(std::wstring_view name, int index) {
  return SelectPage(manager(), name, index);
}

void CSkinPreview::Paint() {
  platform::InvalidateRect(window(), nullptr);
  platform::headless::RunUntilIdle();
}

bool CSkinPreview::WritePng(const std::string& path) const {
  return platform::headless::WriteFramePng(window(), path);
}

void CSkinPreview::WriteTree(std::ostream& out) const {
  SkinUI::CControlUI* root = manager().GetRoot();
  if (root == nullptr)
    return;
  root->ForEachControl([&out](SkinUI::CControlUI* control) {
    const SkinUI::Rect& rc = control->GetPos();
    const std::wstring& name = control->GetName();
    out << std::string(2 * static_cast<size_t>(Depth(control)), ' ')
        << platform::WideToUtf8(control->GetClass()) << "UI "
        << (name.empty() ? std::string("-") : platform::WideToUtf8(name)) << ' ' << rc.left << ','
        << rc.top << ',' << rc.right << ',' << rc.bottom << (control->IsVisible() ? "" : " hidden")
        << '\n';
    return false;
  });
}

// Only the same two elements as in CPreviewFrame get a control here; every other element name gets
// null.
std::unique_ptr<SkinUI::CControlUI> CSkinPreview::CreateControl(std::wstring_view element) {
  if (SkinUI::EqualsNoCase(element, L"SequenceLabel"))
    return std::make_unique<SkinUI::CSequenceLabelUI>();
  if (SkinUI::EqualsNoCase(element, L"SequenceButton"))
    return std::make_unique<SkinUI::CSequenceButtonUI>();
  return nullptr;
}

}  // namespace SkinView
