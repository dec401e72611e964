// CMainWnd: the installer's wizard window, drawn from the skin "MainWnd.xml". Four pages:
// quick install (0), custom install (1), progress (2) and finished (3). It has an install
// request checked, hands it to the pipeline, and shows what the pipeline's reports mean;
// the checks (CheckInstallRequest) and the reactions to those reports (progress figure,
// records, analytics, what the package asks for) are the session's, shared with the
// unattended mode. The pages, clicks and notifications are in main_wnd_pages.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/download_installer.h"
#include "session/install_request.h"
#include "session/install_session.h"
#include "session/worker_event_record.h"
#include "skin/window/skin_frame.h"

namespace SkinUI {
class CControlUI;
class CTabLayoutUI;
class COptionUI;
class CProgressUI;
class CComboUI;
}  // namespace SkinUI

namespace Utils {
class Thread;
}

// Message other programs of the product send when their downloader started.
inline constexpr uint32_t WM_DOWNLOADER_STARTED = 1224;  // WM_USER + 200

// What the window takes from the installer's settings.
struct MainWndSettings {
  std::wstring downloadUrl;
  double downloadScale = 0.7;
  bool isCheckNet = false;
  bool installNew = false;  // install even while the product runs
  std::wstring abValue = L"IN";
  // The folder proposed for the installation, used as it stands; empty: the usual one.
  std::wstring installDir;
  int language = -1;  // the interface language asked for, -1: none
  // The user agreement's address; empty: the link opens nothing.
  std::wstring agreementUrl;
  // Told the index of every interface language the window applies.
  std::function<void(int)> languageApplied;
  PipelineOptions pipeline;
};

class CMainWnd : public SkinUI::CSkinFrame {
 public:
  explicit CMainWnd(MainWndSettings settings);
  // Releases the pipeline first (a running package is waited for), then the folder chooser's
  // and the network check's workers.
  ~CMainWnd() override;

  // Creates the window with its title; null when it cannot be made (CreationError says why).
  HWND CreateMainWindow();
  // Why the skin could not serve as the main window; empty when it could.
  const std::wstring& CreationError() const { return creationError_; }

  // Checks an install request and hands it over; true when it was handed to the pipeline.
  bool StartInstall(const std::wstring& path, bool desktopShortcut, bool quickLaunch);
  // The answer to an install request: its checks passed (the network too, when asked).
  void OnInstallChecked(bool ok);

  int CurrentPage() const;
  // The code of the language chosen in the language box (empty when it has no choice), else
  // of the one chosen at start; handed to the package.
  std::wstring SelectedLanguageCode() const;

  void Notify(SkinUI::TSkinNotify& msg) override;
  std::unique_ptr<SkinUI::CControlUI> CreateControl(std::wstring_view element) override;

 protected:
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  intptr_t OnCreate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
  void InitWindow() override;
  void OnClick(SkinUI::TSkinNotify& msg) override;
  intptr_t HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                               bool& handled) override;

 private:
  static constexpr int kQuickPage = 0;
  static constexpr int kCustomPage = 1;
  static constexpr int kProgressPage = 2;
  static constexpr int kFinishedPage = 3;

  // Starts `argv` as a program of its own, left running; never through a shell.
  static void StartProgram(const std::vector<std::wstring>& argv,
                           std::wstring_view workingFolder = {});

  // --- Start-up.
  bool FindControls();
  void FitProductName(std::wstring_view name);
  void RunExistingInstallationFlow();

  // --- Pages and clicks (main_wnd_pages.cpp).
  void OnTabSelect();
  void FocusPageAction();
  void OnSelectChanged(SkinUI::CControlUI* sender);
  void SelectPage(int page);
  void ShowTip(bool show);
  void BrowseForInstallDir();
  bool RunUntilReady(HWND window, const std::future<std::optional<std::wstring>>& chosen);
  bool IsSelected(SkinUI::CControlUI* control) const;

  // --- Install requests and the pipeline's reports.
  std::wstring DefaultInstallDir();
  std::wstring ChosenCustomInstallDir();
  void SendInstallNotify(bool ok, bool async);
  void OnCheckNet(uint32_t network);
  bool RefuseWhileProductRuns(InstallVerdict verdict);
  void StartNetworkCheck();
  void OnWorkerEvent(const WorkerEventRecord& record);
  void ShowProgress(const ProgressDisplay& display);
  void OnInstalled();
  void OnTimer(SkinUI::TSkinNotify& msg);
  void OnDownloadFailed();
  // The download was refused: the server's certificate is not trusted, or (`noStore`) the
  // system trusts no certificate at all.
  void OnTrustFailed(bool noStore);
  void OnSignatureRefused();
  void OnUninstallFailed();
  void OnInstallFailed(const WorkerEventRecord& record, bool earlierVersionRemoved,
                       const std::optional<ProgressDisplay>& progress);
  void RetryInstall();

  // --- Dialogs and the language.
  int ShowDialog(const wchar_t* skinFile, const wchar_t* text = nullptr,
                 const wchar_t* caption = nullptr);
  void ShowProductRunning();
  void InitLanguage(const std::wstring& existingInstallDir);
  void ApplyLanguage(int index);
  void CloseWindow();

  MainWndSettings settings_;
  std::wstring creationError_;

  // Controls of the skin; the optional ones may be null.
  SkinUI::CTabLayoutUI* mainTab_ = nullptr;
  SkinUI::CTabLayoutUI* titleTab_ = nullptr;
  SkinUI::CControlUI* defaultInstallBtn_ = nullptr;
  SkinUI::CControlUI* customeInstallBtn_ = nullptr;
  SkinUI::CControlUI* customeBtn_ = nullptr;
  SkinUI::COptionUI* treatyBtn_ = nullptr;
  SkinUI::CControlUI* backBtn_ = nullptr;
  SkinUI::CControlUI* openProduceBtn_ = nullptr;
  SkinUI::COptionUI* treatyCb_ = nullptr;
  SkinUI::COptionUI* serviceCb_ = nullptr;
  SkinUI::CControlUI* chDirBtn_ = nullptr;
  SkinUI::CControlUI* installDirEdit_ = nullptr;
  SkinUI::CControlUI* progressLb_ = nullptr;
  SkinUI::CControlUI* progressDetailLb_ = nullptr;  // the line under the bar
  SkinUI::CControlUI* titleGrpCtn_ = nullptr;
  SkinUI::CControlUI* winCtn_ = nullptr;
  SkinUI::COptionUI* createDSCb_ = nullptr;
  SkinUI::COptionUI* createQSCb_ = nullptr;
  SkinUI::CControlUI* progressAnLb_ = nullptr;
  SkinUI::CControlUI* finishedLbl_ = nullptr;
  SkinUI::CControlUI* softNameLbl_ = nullptr;
  SkinUI::CControlUI* installLogo_ = nullptr;
  SkinUI::CComboUI* languageCombo_ = nullptr;
  int chosenLanguage_ = 0;  // the interface language's index
  SkinUI::CControlUI* tipLbl_ = nullptr;
  SkinUI::CProgressUI* installPrg_ = nullptr;

  std::wstring installDir_;
  bool hasExistingInstall_ = false;
  int pageBeforeInstall_ = 0;

  // Reports travel from the pipeline's workers in these records; the pipeline's callback
  // holds them too, so none is lost whoever goes first.
  std::shared_ptr<WorkerEventRecords> workerEvents_ = std::make_shared<WorkerEventRecords>();
  std::unique_ptr<InstallSession> session_;
  std::unique_ptr<CDownloadInstaller> installer_;
  std::unique_ptr<Utils::Thread> netCheckThread_;
  // Runs the folder chooser; it only hands back the chooser's answer.
  std::unique_ptr<Utils::Thread> folderThread_;
};
