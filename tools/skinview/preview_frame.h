// The previewer's real window: a skin opened as the installer opens its windows (a
// CSkinFrame), printing one line per notification, `<type> <sender name> <wParam> <lParam>`,
// and closed by a click on "okBtn" (code 0), "cancelBtn" (1) or "closebtn" (1, as the frame
// closes it).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "skin/window/skin_frame.h"

namespace SkinView {

class CPreviewFrame : public SkinUI::CSkinFrame {
 public:
  // `skin`: a skin file name or the document itself. Lines go to `out`.
  CPreviewFrame(std::wstring skin, std::ostream& out);

  void Notify(SkinUI::TSkinNotify& msg) override;
  std::unique_ptr<SkinUI::CControlUI> CreateControl(std::wstring_view element) override;

 protected:
  void OnClick(SkinUI::TSkinNotify& msg) override;

 private:
  std::ostream& out_;
};

}  // namespace SkinView
