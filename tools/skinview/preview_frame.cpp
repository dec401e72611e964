/*
 * Makes the skin frame the previewer's window. Each notification is printed as one line and then
 * handed on to the frame. A click on okBtn or cancelBtn closes the window with code 0 or 1, and
 * any other click goes to the frame. The two sequence controls are made for element names that
 * match without regard to case.
 */
#include "tools/skinview/preview_frame.h"

#include "platform/text_encoding.h"
#include "skin/controls/sequence_button.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/attribute_values.h"
#include "skin/core/control.h"

namespace SkinView {

CPreviewFrame::CPreviewFrame(std::wstring skin, std::ostream& out)
    : CSkinFrame(SkinUI::kResourceFile, 0, L"", std::move(skin), L"SkinPreview"), out_(out) {}

void CPreviewFrame::Notify(SkinUI::TSkinNotify& msg) {
  // A missing sender and a sender with an empty name both print as "-".
  const std::wstring name = msg.sender != nullptr ? msg.sender->GetName() : std::wstring();
  // Flushed at once: whoever reads the lines may be waiting for the next one.
  out_ << platform::WideToUtf8(msg.type) << ' '
       << (name.empty() ? std::string("-") : platform::WideToUtf8(name)) << ' ' << msg.wParam << ' '
       << msg.lParam << std::endl;
  CSkinFrame::Notify(msg);
}

void CPreviewFrame::OnClick(SkinUI::TSkinNotify& msg) {
  const std::wstring& name = msg.sender->GetName();
  if (name == L"okBtn")
    Close(0);
  else if (name == L"cancelBtn")
    Close(1);
  else
    CSkinFrame::OnClick(msg);
}

std::unique_ptr<SkinUI::CControlUI> CPreviewFrame::CreateControl(std::wstring_view element) {
  if (SkinUI::EqualsNoCase(element, L"SequenceLabel"))
    return std::make_unique<SkinUI::CSequenceLabelUI>();
  if (SkinUI::EqualsNoCase(element, L"SequenceButton"))
    return std::make_unique<SkinUI::CSequenceButtonUI>();
  return nullptr;
}

}  // namespace SkinView
