// CMainWnd's pages, clicks and notifications (the rest of the window is in main_wnd.cpp).
#include "ui/main_wnd.h"

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "analytics/installer/installer_analytics.h"
#include "platform/folder_browser.h"
#include "platform/window_system.h"
#include "skin/controls/combo.h"
#include "skin/controls/option.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"
#include "skin/layout/tab_layout.h"
#include "ui/interface_text.h"
#include "utils/debug_log.h"
#include "utils/thread.h"

namespace {

using SkinUI::CControlUI;
using SkinUI::TSkinNotify;

// Wakes the window's loop once the folder chooser has answered.
constexpr uint32_t kWmFolderChosen = platform::kWmUser + 202;

constexpr wchar_t kExitSkin[] = L"ExitTipWnd.xml";

// Page appearance: the background of each page.
constexpr const wchar_t* kPageBackgrounds[] = {L"res\\mainWnd\\bg1.png", L"res\\mainWnd\\bg2.png",
                                               L"res\\mainWnd\\bg3.png", L"res\\mainWnd\\bg4.png"};

InstallerExtras Extras(const std::wstring& abValue) {
  return {{L"AB", abValue}};
}

void SetVisible(CControlUI* control, bool visible) {
  if (control != nullptr)
    control->SetVisible(visible);
}

// Frame-sequence labels only: another kind of control under the name stays as it is.
void StartAnimation(CControlUI* control) {
  if (auto* label = dynamic_cast<SkinUI::CSequenceLabelUI*>(control))
    label->Start();
}

void StopAnimation(CControlUI* control) {
  if (auto* label = dynamic_cast<SkinUI::CSequenceLabelUI*>(control))
    label->Stop();
}

}  // namespace

int CMainWnd::CurrentPage() const {
  return mainTab_ != nullptr ? mainTab_->GetCurSel() : -1;
}

void CMainWnd::SelectPage(int page) {
  mainTab_->SelectItem(page, true);
}

void CMainWnd::Notify(TSkinNotify& msg) {
  if (mainTab_ != nullptr) {
    if (msg.type == L"selectchanged")
      OnSelectChanged(msg.sender);
    else if (msg.type == L"tabselect")
      OnTabSelect();
    else if (msg.type == L"checknet")
      OnCheckNet(static_cast<uint32_t>(msg.wParam));
    else if (msg.type == L"install")
      OnInstallChecked(msg.wParam != 0);
    else if (msg.type == L"timer")
      OnTimer(msg);
    else if (msg.type == L"itemselect" && msg.sender == languageCombo_)
      ApplyLanguage(languageCombo_->GetCurSel());
  }
  CSkinFrame::Notify(msg);
}

void CMainWnd::OnTabSelect() {
  struct Appearance {
    const wchar_t* background;
    int titleItem;  // -1: unchanged
    bool titleButtons;
    bool logo;
    bool back;
  };
  const int page = CurrentPage();
  Appearance look{kPageBackgrounds[0], 0, true, false, false};
  switch (page) {
    case kQuickPage:
      look = {kPageBackgrounds[0], 1, true, false, false};
      break;
    case kCustomPage:
      look = {kPageBackgrounds[1], 1, true, false, true};
      break;
    case kProgressPage:
      look = {kPageBackgrounds[2], -1, false, true, false};
      StartAnimation(progressAnLb_);
      break;
    case kFinishedPage:
      look = {kPageBackgrounds[3], 2, true, false, false};
      StopAnimation(progressAnLb_);
      StartAnimation(finishedLbl_);
      break;
    default:
      break;
  }
  if (winCtn_ != nullptr) {
    winCtn_->SetBkImage(look.background);
    winCtn_->Invalidate();
  }
  if (titleTab_ != nullptr && look.titleItem >= 0)
    titleTab_->SelectItem(look.titleItem, true);
  SetVisible(titleGrpCtn_, look.titleButtons);
  SetVisible(installLogo_, look.logo);
  SetVisible(backBtn_, look.back);
  FocusPageAction();
}

// Each page's main button has the focus when the page shows, so Enter does what the page
// is for.
void CMainWnd::FocusPageAction() {
  CControlUI* action = nullptr;
  switch (CurrentPage()) {
    case kQuickPage:
      action = defaultInstallBtn_;
      break;
    case kCustomPage:
      action = customeInstallBtn_;
      break;
    case kFinishedPage:
      action = openProduceBtn_;
      break;
    default:
      break;
  }
  if (action != nullptr && action->IsVisible() && action->IsEnabled())
    action->SetFocus();
}

bool CMainWnd::IsSelected(CControlUI* control) const {
  auto* option = dynamic_cast<SkinUI::COptionUI*>(control);
  return option != nullptr && option->IsSelected();
}

void CMainWnd::ShowTip(bool show) {
  SetVisible(tipLbl_, show);
}

void CMainWnd::OnSelectChanged(CControlUI* sender) {
  if (sender == nullptr)
    return;
  if (sender == treatyCb_) {
    treatyBtn_->Selected(treatyCb_->IsSelected(), true);
    const bool agreed =
        treatyCb_->IsSelected() && (serviceCb_ == nullptr || IsSelected(serviceCb_));
    customeBtn_->SetEnabled(agreed);
    if (agreed)
      ShowTip(false);
  } else if (sender == serviceCb_) {
    const bool agreed = serviceCb_->IsSelected();
    customeBtn_->SetEnabled(agreed && treatyCb_->IsSelected());
    defaultInstallBtn_->SetEnabled(agreed);
  } else if (sender == treatyBtn_) {
    // The link shows the agreement's state; clicking it does not change that.
    treatyBtn_->Selected(treatyCb_->IsSelected(), true);
  }
}

void CMainWnd::OnClick(TSkinNotify& msg) {
  CControlUI* sender = msg.sender;
  if (sender == nullptr || mainTab_ == nullptr) {
    CSkinFrame::OnClick(msg);
    return;
  }
  const InstallerExtras extras = Extras(settings_.abValue);
  if (sender == defaultInstallBtn_) {
    trackInstallerClick(L"立即安装", extras);
    if (treatyCb_->IsSelected())
      StartInstall(DefaultInstallDir(), true, true);
    else
      ShowTip(true);
  } else if (sender == customeBtn_) {
    trackInstallerClick(L"自定义安装", extras);
    SelectPage(kCustomPage);
    customeInstallBtn_->SetFocus();
  } else if (sender == treatyBtn_) {
    if (!settings_.agreementUrl.empty())
      StartProgram({L"xdg-open", settings_.agreementUrl});
  } else if (sender == backBtn_) {
    SelectPage(kQuickPage);
  } else if (sender == chDirBtn_) {
    BrowseForInstallDir();
  } else if (sender == customeInstallBtn_) {
    trackInstallerClick(L"自定义安装_立即安装", extras);
    StartInstall(ChosenCustomInstallDir(), IsSelected(createDSCb_), IsSelected(createQSCb_));
  } else if (sender == openProduceBtn_) {
    trackInstallerClick(L"立即体验", extras);
    if (session_->LaunchesProductOnLeaving())
      session_->LaunchProduct();
    CloseWindow();
  } else if (sender->GetName() == L"closebtn") {
    if (CurrentPage() == kFinishedPage || ShowDialog(kExitSkin) == 0)
      CloseWindow();
  } else {
    CSkinFrame::OnClick(msg);
  }
}

// The chooser is a program of its own that may stay open for long: it runs on a worker that
// only hands back its answer, while the window, disabled as under a dialog, keeps painting
// and handling its timers and the pipeline's reports.
void CMainWnd::BrowseForInstallDir() {
  if (folderThread_)
    return;  // one chooser at a time
  const HWND window = GetHWND();
  using Answer = std::optional<std::wstring>;
  const std::wstring title = InterfaceText(text_id::kFolderChooserTitle);
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> chosen = answer->get_future();
  folderThread_ = std::make_unique<Utils::Thread>(
      [window, answer, title](void*) {
        answer->set_value(platform::BrowseForFolder(title));
        platform::PostMessage(window, kWmFolderChosen, 0, 0);
        return 0;
      },
      nullptr, L"FolderChooser");
  if (folderThread_->ThreadId() == -1) {
    folderThread_.reset();
    KT_LOG(L"CMainWnd::BrowseForInstallDir", __LINE__, L"no worker: the chooser blocks\r\n");
    if (Answer folder = platform::BrowseForFolder(title))
      installDirEdit_->SetText(*folder);
    return;
  }
  platform::EnableWindow(window, false);
  folderThread_->Resume();
  const bool answered = RunUntilReady(window, chosen);
  if (!platform::IsWindow(window))
    return;  // the worker is joined when the object goes
  platform::EnableWindow(window, true);
  platform::SetFocus(window);
  if (!answered)
    return;  // the quit message came: the chooser is waited for when the object goes
  folderThread_->Join();
  folderThread_.reset();
  if (Answer folder = chosen.get())
    installDirEdit_->SetText(*folder);
}

// A modal loop, as a dialog's: true once `chosen` holds the answer; false when the window
// went or the quit message came (posted again for the outer loop).
bool CMainWnd::RunUntilReady(HWND window, const std::future<std::optional<std::wstring>>& chosen) {
  platform::Message msg;
  while (chosen.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (!platform::IsWindow(window))
      return false;
    if (!platform::GetMessage(msg)) {
      platform::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (!SkinUI::CSkinManagerUI::TranslateMessage(msg))
      platform::DispatchMessage(msg);
  }
  return true;
}
