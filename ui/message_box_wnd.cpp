/*
 * Builds a dialog window from a skin file in the executable's skin archive, finds its answer
 * buttons and text labels by name, and records the answer in result_. Open creates the window,
 * fills the labels and centres it; ShowMessageBox then runs it modally and reads the result once
 * it has closed. InitWindow must have found the controls before SetTexts, FocusFirstButton or
 * OnClick can use them; any control the skin lacks stays null and is skipped.
 */
#include "ui/message_box_wnd.h"

#include "platform/window_system.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"
#include "skin/window/window_styles.h"

namespace {

// Where the dialog skins are: the skin archive built into the executable.
constexpr int kSkinArchiveId = 147;
constexpr wchar_t kDialogWindowName[] = L"消息框";

constexpr int kResultOk = 0;
constexpr int kResultCancel = 1;
constexpr int kResultOther = 2;

}  // namespace

CMessageBoxWnd::CMessageBoxWnd(const std::wstring& skinFile)
    : CSkinFrame(SkinUI::kResourceZipResource, kSkinArchiveId, std::wstring(), skinFile,
                 ClassNameOf(skinFile)) {}

CMessageBoxWnd::~CMessageBoxWnd() = default;

std::wstring CMessageBoxWnd::ClassNameOf(const std::wstring& skinFile) {
  // find gives npos when there is no dot, so the whole name is kept: "ExitTipWnd.xml" gives
  // "ExitTipWnd", "Notice" stays "Notice", and an empty name gives an empty class name.
  return skinFile.substr(0, skinFile.find(L'.'));
}

void CMessageBoxWnd::InitWindow() {
  CSkinFrame::InitWindow();
  SetWindowStyle((GetWindowStyle() & ~(SkinUI::kWsCaption | SkinUI::kWsMaximizeBox)) |
                 SkinUI::kWsClipSiblings | SkinUI::kWsClipChildren);
  SetWindowExStyle(GetWindowExStyle() & ~SkinUI::kWsExTopmost);
  SkinUI::CSkinManagerUI& manager = GetManager();
  okBtn_ = manager.FindControl(L"okBtn");
  cancelBtn_ = manager.FindControl(L"cancelBtn");
  textLbl_ = manager.FindControl(L"textLbl");
  captionLbl_ = manager.FindControl(L"captionLbl");
  // Runs last because its test compares against okBtn_ and cancelBtn_, which are only set just
  // above.
  FocusFirstButton();
}

void CMessageBoxWnd::FocusFirstButton() {
  SkinUI::CSkinManagerUI& manager = GetManager();
  SkinUI::CControlUI* root = manager.GetRoot();
  if (root == nullptr)
    return;
  // The answers come before the title bar's buttons; a notice has only those.
  SkinUI::CControlUI* first = root->ForEachControl([this](SkinUI::CControlUI* c) {
    return (c == okBtn_ || c == cancelBtn_) && c->IsVisible() && c->IsEnabled();
  });
  // With no visible, enabled answer button, the focus moves along the tab order instead.
  if (first != nullptr)
    first->SetFocus();
  else
    manager.SetNextTabControl(true);
}

intptr_t CMessageBoxWnd::MessageHandler(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                        bool& handled) {
  // Escape is ignored while the dialog is disabled, so it passes to the frame.
  if (message == platform::kWmKeyDown && wParam == platform::kVkEscape && GetHWND() != nullptr &&
      platform::IsWindowEnabled(GetHWND())) {
    handled = true;
    // Escape gives the same answer as cancelBtn.
    result_ = kResultCancel;
    Close(1);
    return 0;
  }
  return CSkinFrame::MessageHandler(message, wParam, lParam, handled);
}

void CMessageBoxWnd::SetTexts(const wchar_t* text, const wchar_t* caption) {
  if (text != nullptr && textLbl_ != nullptr)
    textLbl_->SetText(text);
  if (caption != nullptr && captionLbl_ != nullptr)
    captionLbl_->SetText(caption);
}

void CMessageBoxWnd::OnClick(SkinUI::TSkinNotify& msg) {
  if (msg.sender == nullptr)
    return;
  if (msg.sender == okBtn_) {
    Close(1);
    // result_ keeps its initial 1 until a click sets it, so a close without a click reads as
    // cancel.
    result_ = kResultOk;
  } else if (msg.sender == cancelBtn_) {
    Close(1);
    result_ = kResultCancel;
  } else {
    CSkinFrame::OnClick(msg);
    // Any other control, closebtn included, answers 2, even though the frame handles the click.
    result_ = kResultOther;
  }
}

std::unique_ptr<CMessageBoxWnd> CMessageBoxWnd::Open(HWND owner, const wchar_t* skinFile,
                                                     const wchar_t* text, const wchar_t* caption) {
  // A null skin name becomes an empty one.
  auto dialog = std::make_unique<CMessageBoxWnd>(skinFile != nullptr ? skinFile : L"");
  if (dialog->Create(owner, kDialogWindowName, SkinUI::kWsVisible | SkinUI::kWsOverlappedWindow, 0,
                     SkinUI::kCwUseDefault, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                     SkinUI::kCwUseDefault) == nullptr)
    return nullptr;
  // A dialog opened from the keyboard goes on showing where the focus is.
  if (SkinUI::CSkinManagerUI* ownerManager = SkinUI::CSkinManagerUI::FromWindow(owner))
    dialog->GetManager().ShowFocusMark(ownerManager->IsFocusMarkShown());
  dialog->SetTexts(text, caption);
  dialog->CenterWindow();
  return dialog;
}

int ShowMessageBox(HWND owner, const wchar_t* skinFile, const wchar_t* text,
                   const wchar_t* caption) {
  const std::unique_ptr<CMessageBoxWnd> dialog =
      CMessageBoxWnd::Open(owner, skinFile, text, caption);
  if (!dialog)
    return kResultCancel;  // the result a dialog has before any click
  dialog->ShowModal();
  // Read only after ShowModal has returned, when the dialog has been closed.
  return dialog->GetResult();
}
