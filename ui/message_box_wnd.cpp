#include "ui/message_box_wnd.h"

CMessageBoxWnd::CMessageBoxWnd(const std::wstring& skinFile)
    : CSkinFrame(SkinUI::kResourceZipResource, 147, std::wstring(), skinFile,
                 ClassNameOf(skinFile)) {}

CMessageBoxWnd::~CMessageBoxWnd() = default;

std::wstring CMessageBoxWnd::ClassNameOf(const std::wstring& skinFile) {
  return skinFile.substr(0, skinFile.find(L'.'));
}

void CMessageBoxWnd::InitWindow() {
  CSkinFrame::InitWindow();
}

void CMessageBoxWnd::SetTexts(const wchar_t*, const wchar_t*) {}

void CMessageBoxWnd::OnClick(SkinUI::TSkinNotify& msg) {
  CSkinFrame::OnClick(msg);
}

int ShowMessageBox(HWND, const wchar_t*, const wchar_t*, const wchar_t*) {
  return 1;
}
