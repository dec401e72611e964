/*
 * Runs the combo's drop-down as a self-owned pop-up window with its own manager, whose root list
 * holds copies of the combo's items as rows sharing one copied item style. Open builds the list,
 * sizes and places the window under or above the box, shows it and takes the pointer capture.
 * Pointer and wheel messages are handled here; other messages go to the manager. The combo drives
 * the keyboard through MoveHot and ChooseHot, and learns the outcome through OnDropRowChosen or
 * OnDropWindowGone. Close only hides the window; destruction and deletion wait until no
 * HandleMessage call is running, tracked by depth_.
 */
#include "skin/controls/combo_drop_window.h"

#include <algorithm>
#include <memory>

#include "skin/controls/combo.h"
#include "skin/controls/combo_list.h"
#include "skin/controls/list_label_element.h"

namespace SkinUI {
namespace {

// The list's body unless the combo's "dropbox" says otherwise.
constexpr std::wstring_view kDefaultBody =
    L"bkcolor=\"#FFFFFFFF\" bordersize=\"1\" bordercolor=\"#FF8C8C8C\" inset=\"1,1,1,1\"";

// One wheel notch of this delta scrolls one row step: a delta of +120 with 20-pixel rows scrolls
// by -20, towards the first row.
constexpr int kWheelStep = 120;

}  // namespace

CComboDropWindow::CComboDropWindow(CComboUI* combo)
    : combo_(combo), style_(combo->GetItemStyle()) {}

CComboDropWindow::~CComboDropWindow() = default;

CComboDropWindow* CComboDropWindow::Open(CComboUI* combo) {
  CSkinManagerUI* owner = combo->GetManager();
  if (owner == nullptr || owner->GetPaintWindow() == nullptr)
    return nullptr;
  // Until its window exists the object is this function's.
  auto destroy = [](CComboDropWindow* object) { delete object; };
  // The deleter is a lambda written inside this member function, so it may call the private
  // destructor; any early return below deletes the object, with whatever Build attached to its
  // manager.
  std::unique_ptr<CComboDropWindow, decltype(destroy)> drop(new CComboDropWindow(combo), destroy);
  const Rect rect = drop->Build();
  // Empty means no visible item or a non-positive size, and no window is made.
  if (rect.IsEmpty())
    return nullptr;
  platform::WindowOptions options;
  options.kind = platform::WindowKind::kPopup;
  options.owner = owner->GetPaintWindow();
  options.className = L"SkinComboDrop";
  options.rect = rect;
  if (platform::CreateWindow(drop.get(), options) == nullptr)
    return nullptr;
  // From here the window owns the object.
  CComboDropWindow* self = drop.release();
  platform::ShowWindow(self->window_, true, false);
  // The capture sends every press here, including presses outside the window, which OnPointer
  // turns into a close.
  platform::SetCapture(self->window_);
  return self;
}

Rect CComboDropWindow::Build() {
  CopyFonts();
  auto list = std::make_unique<CComboListUI>();
  // The default body goes first so that each attribute in the combo's "dropbox" overrides it.
  list->ApplyAttributeList(kDefaultBody);
  list->ApplyAttributeList(combo_->GetDropBoxAttributes());
  int visibleRows = 0;
  for (int i = 0; i < combo_->GetCount(); ++i) {
    CControlUI* item = combo_->GetItemAt(i);
    auto row = std::make_unique<CListLabelElementUI>();
    // Every row points at style_, the window's own copy, so the pointer lasts as long as the rows
    // do.
    row->SetStyle(&style_);
    row->SetText(item->GetText());
    row->SetFixedHeight(item->GetFixedHeight());
    row->SetVisible(item->IsVisible());
    row->SetEnabled(item->IsEnabled());
    row->Select(i == combo_->GetCurSel());
    visibleRows += item->IsVisible() ? 1 : 0;
    list->Add(std::move(row));
  }
  if (visibleRows == 0)
    return {};
  list_ = list.get();
  manager_.AttachDialog(std::move(list));

  const Rect box = combo_->GetPos();
  const Size limit = combo_->GetDropBoxSize();
  const int width = limit.cx > 0 ? limit.cx : box.Width();
  const int maxHeight = limit.cy > 0 ? limit.cy : CComboUI::kDefaultDropHeight;
  // With "dropboxsize" 0,200 and rows needing 350 pixels, the width is the box's and the height is
  // 200, and the list scrolls the remaining 150.
  const int height = std::min(list_->GetContentHeight(), maxHeight);
  if (width <= 0 || height <= 0)
    return {};
  list_->SetPos({0, 0, width, height});
  list_->EnsureVisible(combo_->GetCurSel());
  const HWND owner = combo_->GetManager()->GetPaintWindow();
  const Rect ownerRect = platform::GetWindowRect(owner);
  Rect rect{box.left, box.bottom, box.left + width, box.bottom + height};
  rect.Offset(ownerRect.left, ownerRect.top);
  // Above the box when the screen has no room below it.
  const Rect work = platform::GetWorkArea(owner);
  // Moving up by height plus the box's height puts the list's bottom edge on the box's top edge;
  // it moves only when that top is still inside the work area.
  if (rect.bottom > work.bottom && ownerRect.top + box.top - height >= work.top)
    rect.Offset(0, -(height + box.Height()));
  return rect;
}

void CComboDropWindow::CopyFonts() {
  // Font ids and the default colours are the owner window's.
  const CSkinManagerUI& owner = *combo_->GetManager();
  const TFontInfo& base = owner.GetDefaultFont();
  // Rows use font ids that belong to the owner window's manager, so the one id in the style is
  // registered here under the same number.
  manager_.SetDefaultFont(base.face, base.size, base.bold, base.underline, base.italic);
  if (style_.font >= 0) {
    const TFontInfo& font = owner.GetFont(style_.font);
    manager_.AddFont(style_.font, font.face, font.size, font.bold, font.underline, font.italic);
  }
  manager_.SetDefaultFontColor(owner.GetDefaultFontColor());
  manager_.SetDefaultDisabledColor(owner.GetDefaultDisabledColor());
  manager_.SetDefaultSelectedBkColor(owner.GetDefaultSelectedBkColor());
}

void CComboDropWindow::Close() {
  if (closing_)
    return;
  closing_ = true;
  // Clearing combo_ first means the capture-change and destroy messages sent below no longer call
  // back into the combo.
  combo_ = nullptr;
  // The messages these calls send must not end the object under this call.
  ++depth_;
  if (platform::GetCapture() == window_)
    platform::ReleaseCapture();
  platform::ShowWindow(window_, false, false);
  --depth_;
  // When Close runs inside HandleMessage, depth_ stays above zero here, and the outermost
  // HandleMessage destroys the window once it unwinds.
  if (depth_ == 0)
    DestroyNow();
}

void CComboDropWindow::DestroyNow() {
  destroying_ = true;
  platform::DestroyWindow(window_);  // deletes this on kWmNcDestroy
}

bool CComboDropWindow::IsUsableRow(int index) const {
  const CControlUI* row = list_ != nullptr ? list_->GetItemAt(index) : nullptr;
  return row != nullptr && row->IsVisible() && row->IsEnabled();
}

int CComboDropWindow::RowStep() const {
  for (int i = 0; i < list_->GetCount(); ++i) {
    CControlUI* row = list_->GetItemAt(i);
    if (row->IsVisible() && row->GetHeight() > 0)
      return row->GetHeight();
  }
  return 1;
}

void CComboDropWindow::SetHot(int index) {
  if (index == hot_)
    return;
  if (auto* old = dynamic_cast<CListLabelElementUI*>(list_->GetItemAt(hot_)))
    old->SetHot(false);
  // An index that is not a visible, enabled row clears the highlight instead.
  hot_ = IsUsableRow(index) ? index : -1;
  if (auto* row = dynamic_cast<CListLabelElementUI*>(list_->GetItemAt(hot_)))
    row->SetHot(true);
}

void CComboDropWindow::MoveHot(int step) {
  if (list_ == nullptr || step == 0)
    return;
  // With no highlight yet, the search starts from the combo's selection, or from -1 so that a
  // forward step begins at row 0.
  const int from = hot_ >= 0 ? hot_ : (combo_ != nullptr ? combo_->GetCurSel() : -1);
  const int direction = step > 0 ? 1 : -1;
  for (int i = from + direction; i >= 0 && i < list_->GetCount(); i += direction) {
    if (IsUsableRow(i)) {
      SetHot(i);
      list_->EnsureVisible(i);
      return;
    }
  }
  // Nothing further: the first move still lands on the row it started from.
  if (hot_ < 0 && IsUsableRow(from))
    SetHot(from);
}

bool CComboDropWindow::ChooseHot() {
  if (hot_ < 0)
    return false;
  Choose(hot_);
  return true;
}

void CComboDropWindow::Choose(int index) {
  if (combo_ != nullptr && IsUsableRow(index))
    combo_->OnDropRowChosen(index);
}

intptr_t CComboDropWindow::HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam) {
  if (message == platform::kWmCreate) {
    window_ = window;
    manager_.Init(window);
  }
  ++depth_;
  const intptr_t result = Dispatch(message, wParam, lParam);
  --depth_;
  // Only the outermost call may delete: an inner message such as kWmNcDestroy only sets
  // destroyed_.
  if (depth_ > 0)
    return result;
  if (destroyed_)
    delete this;
  else if (closing_ && !destroying_)
    DestroyNow();
  return result;
}

intptr_t CComboDropWindow::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const Point pt{platform::LParamX(lParam), platform::LParamY(lParam)};
  switch (message) {
    case platform::kWmMouseMove:
    case platform::kWmLButtonDown:
    case platform::kWmLButtonDblClk:
    case platform::kWmRButtonDown:
    case platform::kWmLButtonUp:
      if (!closing_)
        OnPointer(message, pt);
      return 0;
    case platform::kWmMouseWheel:
      if (list_ != nullptr && !closing_) {
        // The signed wheel delta sits in the high 16 bits of wParam.
        const int delta = static_cast<int16_t>(static_cast<uint16_t>(wParam >> 16));
        list_->Scroll(-delta * RowStep() / kWheelStep);
      }
      return 0;
    case platform::kWmCaptureChanged:
      // Someone else took the pointer: the list is done.
      if (!closing_ && reinterpret_cast<HWND>(lParam) != window_ && combo_ != nullptr)
        combo_->CloseDropDown();
      return 0;
    case platform::kWmNcDestroy:
      if (combo_ != nullptr) {
        CComboUI* combo = combo_;
        combo_ = nullptr;
        combo->OnDropWindowGone();
      }
      closing_ = true;
      destroyed_ = true;
      return 0;
    default: {
      intptr_t result = 0;
      if (manager_.MessageHandler(message, wParam, lParam, result))
        return result;
      return platform::DefWindowProc(window_, message, wParam, lParam);
    }
  }
}

void CComboDropWindow::OnPointer(uint32_t message, Point pt) {
  const Size client = platform::GetClientSize(window_);
  const bool inside = Rect{0, 0, client.cx, client.cy}.Contains(pt);
  const int row = inside && list_ != nullptr ? list_->RowAt(pt) : -1;
  switch (message) {
    case platform::kWmMouseMove:
      if (row >= 0)
        SetHot(row);
      return;
    case platform::kWmLButtonUp:
      // A click chooses only when press and release land on the same row; pressed_ resets after
      // every release.
      if (row >= 0 && row == pressed_)
        Choose(row);
      pressed_ = -1;
      return;
    default:  // a press
      if (!inside) {
        if (combo_ != nullptr)
          combo_->CloseDropDown();
        return;
      }
      // A press inside but not on a row (the inset) stores -1 and clears the highlight.
      pressed_ = row;
      SetHot(row);
      return;
  }
}

}  // namespace SkinUI
