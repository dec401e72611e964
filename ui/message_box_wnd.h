// CMessageBoxWnd: the installer's one kind of dialog, a small skinned modal window over
// the main window. The caller names one of the dialog skins and may give a text and a
// caption; the dialog answers 0 (okBtn clicked), 1 (cancelBtn clicked, or closed without
// a click, e.g. Alt+F4 or Escape) or 2 (any other control clicked, in practice "closebtn").
//
// Keys: the first of its answer buttons has the focus when it opens (a notice's only
// button is its "closebtn"), Tab moves between the buttons, Enter and Space press the
// focused one, Escape answers as cancelBtn does.
#pragma once

#include <memory>
#include <string>

#include "platform/win_defs.h"
#include "skin/window/skin_frame.h"

namespace SkinUI {
class CControlUI;
}

class CMessageBoxWnd : public SkinUI::CSkinFrame {
 public:
  // The dialog's skin file, read from the archive built into the executable.
  explicit CMessageBoxWnd(const std::wstring& skinFile);
  ~CMessageBoxWnd() override;

  void InitWindow() override;
  // Escape answers 1; every other message goes to the frame.
  intptr_t MessageHandler(uint32_t message, uintptr_t wParam, intptr_t lParam,
                          bool& handled) override;

  // Creates the dialog of `skinFile` owned by `owner`, shows `text` and `caption` (each may be
  // null) in the skin's "textLbl" and "captionLbl" where it has them, and centres it over the
  // owner; null when the window could not be made. The dialog is not modal yet (ShowModal).
  static std::unique_ptr<CMessageBoxWnd> Open(HWND owner, const wchar_t* skinFile,
                                              const wchar_t* text, const wchar_t* caption);

  // 0: okBtn was clicked; 1: cancelBtn, or no click (the initial value); 2: another control.
  int GetResult() const { return result_; }

  // The window class name of a skin file: its name up to the first dot.
  static std::wstring ClassNameOf(const std::wstring& skinFile);

 protected:
  void OnClick(SkinUI::TSkinNotify& msg) override;

 private:
  void SetTexts(const wchar_t* text, const wchar_t* caption);
  void FocusFirstButton();

  int result_ = 1;
  SkinUI::CControlUI* okBtn_ = nullptr;
  SkinUI::CControlUI* cancelBtn_ = nullptr;
  SkinUI::CControlUI* textLbl_ = nullptr;
  SkinUI::CControlUI* captionLbl_ = nullptr;
};

// Shows the dialog of `skinFile` modally over `owner` (disabled meanwhile, enabled and
// focused again after) and returns its result; 1 when the dialog could not be created.
// `text` and `caption` may be null.
int ShowMessageBox(HWND owner, const wchar_t* skinFile, const wchar_t* text,
                   const wchar_t* caption);
