#include "ui/message_box_wnd.h"

#include "skin/core/control.h"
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
    result_ = kResultOk;
  } else if (msg.sender == cancelBtn_) {
    Close(1);
    result_ = kResultCancel;
  } else {
    CSkinFrame::OnClick(msg);
    result_ = kResultOther;
  }
}

std::unique_ptr<CMessageBoxWnd> CMessageBoxWnd::Open(HWND owner, const wchar_t* skinFile,
                                                     const wchar_t* text, const wchar_t* caption) {
  auto dialog = std::make_unique<CMessageBoxWnd>(skinFile != nullptr ? skinFile : L"");
  if (dialog->Create(owner, kDialogWindowName, SkinUI::kWsVisible | SkinUI::kWsOverlappedWindow, 0,
                     SkinUI::kCwUseDefault, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                     SkinUI::kCwUseDefault) == nullptr)
    return nullptr;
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
  return dialog->GetResult();
}
