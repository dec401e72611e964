// The wizard window: creation, install requests, the pipeline's reports, dialogs, language.
#include "ui/main_wnd.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/window_system.h"
#include "session/install_dir_rules.h"
#include "session/install_request.h"
#include "session/progress_text.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/combo.h"
#include "skin/controls/option.h"
#include "skin/controls/progress.h"
#include "skin/controls/sequence_button.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/attribute_values.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"
#include "skin/layout/tab_layout.h"
#include "skin/window/window_styles.h"
#include "ui/interface_language.h"
#include "ui/interface_text.h"
#include "ui/message_box_wnd.h"
#include "utils/debug_log.h"
#include "utils/network.h"
#include "utils/stage_reporting.h"
#include "utils/thread.h"

// Contents (the pages, clicks and notifications are in main_wnd_pages.cpp):
//   1. construction, creation and the controls
//   2. install requests
//   3. the pipeline's reports
//   4. dialogs, the language, closing

namespace {

using SkinUI::CControlUI;
using SkinUI::TSkinNotify;

// The resource number of the skin archive passed to CSkinFrame together with kResourceZipResource;
// the next line holds the window icon's resource number.
constexpr int kSkinResourceId = 147;
constexpr int kIconResourceId = 145;
// Used as the window title, as the text of the fitted title labels and the finished-page label,
// and as the width measured for those labels.
constexpr wchar_t kProductName[] = L"Vaelquist";
// The product's executable, started from the existing installation's folder when the
// installed-path dialog answers "open".
constexpr const wchar_t* kProductExe = CDownloadInstaller::kProductExe;

// Both timers run on the root control; OnTimer accepts only the root as sender and tells the two
// apart by id, so the ids must differ.
constexpr uint32_t kTopShowTimer = 10;
constexpr uint32_t kAutoCloseTimer = 11;

// Dialog skins.
constexpr wchar_t kNoticeSkin[] = L"MessageBox1Wnd.xml";
// ShowDialog returns the pressed button's index; the network and installed-path dialogs act on
// answers 0 and 1.
constexpr wchar_t kMessageSkin[] = L"MessageBox2Wnd.xml";
constexpr wchar_t kNetworkSkin[] = L"NetworkTipWnd.xml";
// In this dialog, answer 0 reinstalls into the recorded folder, 1 starts the installed product,
// and anything else closes the window.
constexpr wchar_t kInstalledSkin[] = L"InstalledPathTipWnd.xml";

// The skin-relative name given to SetForeImage; OnInstalled checks the same file's existence with
// a forward-slash path under the resource folder.
constexpr wchar_t kFullBarImage[] = L"res\\mainWnd\\installPrg3.png";

// What the dialog of a refused request says; the running product has a dialog of its own.
std::wstring RefusalText(InstallVerdict verdict) {
  // Only kTooLittleSpace gets the disk-space text. Every other refusal reaching this point shows
  // the invalid-path text, since the running-product verdicts are handled before it.
  return verdict == InstallVerdict::kTooLittleSpace ? interface_language::LowDiskSpaceText()
                                                    : InterfaceText(text_id::kInvalidPath);
}

// What the dialog of a download refused for want of trust says, with the host in it.
std::wstring TrustFailureText(bool noStore, const std::wstring& host) {
  // noStore picks text 109 over 108; the host fills the single "%ls" in either.
  return FillIn(
      InterfaceText(noStore ? text_id::kNoTrustedCertificates : text_id::kUntrustedCertificate),
      {host});
}

// What the dialog of a package refused for its signature says; an unknown key's text names
// the key.
std::wstring SignatureRefusalText(int failure, const std::wstring& keyId) {
  // Any failure code not listed, including an unset one, falls to the missing-signature text.
  switch (failure) {
    case DL_SIGNATURE_UNKNOWN_KEY:
      return FillIn(InterfaceText(text_id::kSignatureUnknownKey), {keyId});
    case DL_SIGNATURE_MISMATCH:
      return InterfaceText(text_id::kSignatureMismatch);
    case DL_SIGNATURE_MALFORMED:
      return InterfaceText(text_id::kSignatureMalformed);
    default:
      return InterfaceText(text_id::kSignatureMissing);
  }
}

// The progress texts of the loaded language, whose code is `languageCode`.
ProgressTexts LoadedProgressTexts(const std::wstring& languageCode) {
  // The order must match ProgressTexts' members. The texts are read only after a language is
  // loaded, and the decimal separator follows the language code.
  return ProgressTexts{InterfaceText(text_id::kProgressPleaseWait),
                       InterfaceText(text_id::kProgressPleaseBePatient),
                       InterfaceText(text_id::kProgressReset),
                       InterfaceText(text_id::kProgressSizeOfTotal),
                       InterfaceText(text_id::kProgressSizeReceived),
                       InterfaceText(text_id::kProgressSpeed),
                       InterfaceText(text_id::kProgressMinutesLeft),
                       InterfaceText(text_id::kProgressSecondsLeft),
                       InterfaceText(text_id::kProgressInstalling),
                       DecimalSeparatorOf(languageCode)};
}

// Gives nullptr both for a null control and for one of another type; FindControls treats either as
// missing.
template <typename Control>
Control* As(CControlUI* control) {
  return dynamic_cast<Control*>(control);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// 1. Construction, creation and the controls

CMainWnd::CMainWnd(MainWndSettings settings)
    : CSkinFrame(SkinUI::kResourceZipResource, kSkinResourceId, L"", L"MainWnd.xml", L"MainWnd"),
      settings_(std::move(settings)) {}

// The installer goes first. Both threads are joined before any member is destroyed, since the
// network check thread holds raw pointers to this window's manager and root control.
CMainWnd::~CMainWnd() {
  installer_.reset();
  if (folderThread_)
    folderThread_->Join();
  if (netCheckThread_) {
    netCheckThread_->Join();
    netCheckThread_.reset();
  }
}

// Uses the default position and size; InitWindow centres the window afterwards.
HWND CMainWnd::CreateMainWindow() {
  return Create(nullptr, kProductName, SkinUI::kWsVisible | SkinUI::kWsOverlappedWindow, 0,
                SkinUI::kCwUseDefault, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                SkinUI::kCwUseDefault);
}

// A nonzero result from the base class passes straight through. If mainTab_ is still null with no
// recorded error, the skin produced no controls at all.
intptr_t CMainWnd::OnCreate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  const intptr_t result = CSkinFrame::OnCreate(message, wParam, lParam, handled);
  if (result != 0)
    return result;
  if (mainTab_ == nullptr && creationError_.empty())
    creationError_ = L"the skin MainWnd.xml could not be loaded";
  if (!creationError_.empty()) {
    KT_LOG(L"CMainWnd::OnCreate", __LINE__, L"%ls\r\n", creationError_.c_str());
    // -1 from the create handler refuses the window, so a broken skin never reaches the user half
    // built.
    return -1;  // the window is not made
  }
  return 0;
}

void CMainWnd::InitWindow() {
  CSkinFrame::InitWindow();
  // Removes the caption and maximize box, because the skin draws its own title area, and adds
  // clipping of child windows.
  SetWindowStyle((GetWindowStyle() & ~(SkinUI::kWsCaption | SkinUI::kWsMaximizeBox)) |
                 SkinUI::kWsClipSiblings | SkinUI::kWsClipChildren);
  SetWindowExStyle(GetWindowExStyle() & ~SkinUI::kWsExTopmost);
  SetIcon(kIconResourceId);
  // On failure FindControls leaves creationError_ set for OnCreate to report; nothing after this
  // line may run without the required controls.
  if (!FindControls())
    return;
  // Lets this message reach the window from outside; HandleMessage then passes it to the session.
  platform::AllowExternalMessage(GetHWND(), WM_DOWNLOADER_STARTED);

  FitProductName(L"softNameLbl");
  for (const wchar_t* name : {L"bTitleLbl1", L"bTitleLbl2", L"bTitleLbl3"})
    FitProductName(name);

  const HWND window = GetHWND();
  // The callback captures only the window handle and the shared event records, not this. A report
  // from the worker thread therefore posts a record that HandleCustomMessage later adopts on the
  // window's thread.
  std::shared_ptr<WorkerEventRecords> records = workerEvents_;
  installer_ = std::make_unique<CDownloadInstaller>(
      [window, records](int code, double value, const std::wstring& text) {
        records->Post(window, code, value, text);
      },
      settings_.pipeline, L"", L"", L"", true, true, true);
  // Reads progressLb_, which FindControls requires, so it is non-null here.
  session_ = std::make_unique<InstallSession>(settings_.downloadScale, settings_.abValue,
                                              progressLb_->GetUserData());

  InstallRecords& installRecords = session_->Records();
  // The record is read before the language is chosen, because an existing installation's folder
  // can supply the language.
  installRecords.ReadInstallRecord();
  hasExistingInstall_ = installRecords.HasExistingInstall();
  InitLanguage(hasExistingInstall_ ? installRecords.ExistingInstallDir() : std::wstring());
  // Set only after the language is applied, so that the proposed folder is computed once the
  // session and records exist.
  installDirEdit_->SetText(DefaultInstallDir());
  // Enter installs as soon as the window shows.
  FocusPageAction();
  CenterWindow();
  // Runs last, once every control, the installer and the language are ready, because this flow may
  // start an install or close the window at once.
  if (hasExistingInstall_)
    RunExistingInstallationFlow();
}

// Each required control that is absent, or of the wrong type for findAs, is appended to a
// comma-separated list. An empty list means success.
bool CMainWnd::FindControls() {
  SkinUI::CSkinManagerUI& manager = GetManager();
  std::wstring missing;
  auto find = [&](const wchar_t* name, bool required) {
    CControlUI* control = manager.FindControl(name);
    if (control == nullptr && required)
      missing += (missing.empty() ? L"" : L", ") + std::wstring(name);
    return control;
  };
  // A required control of the wrong kind counts as missing too.
  auto findAs = [&]<typename Control>(Control*& field, const wchar_t* name, bool required) {
    // Looks up with required false so a missing control is listed once, by the check below, rather
    // than twice.
    field = As<Control>(find(name, false));
    if (field == nullptr && required)
      missing += (missing.empty() ? L"" : L", ") + std::wstring(name);
  };
  findAs(mainTab_, L"mainTabLt", true);
  findAs(titleTab_, L"titleTabLt", false);
  defaultInstallBtn_ = find(L"defaultInstallBtn", true);
  customeInstallBtn_ = find(L"customeInstallBtn", true);
  customeBtn_ = find(L"customeBtn", true);
  findAs(treatyBtn_, L"treatyBtn", true);
  backBtn_ = find(L"backBtn", false);
  openProduceBtn_ = find(L"openProduceBtn", false);
  findAs(treatyCb_, L"treatyCb", true);
  findAs(serviceCb_, L"serviceCb", false);
  chDirBtn_ = find(L"chDirBtn", false);
  installDirEdit_ = find(L"installDirEdit", true);
  progressLb_ = find(L"progressLb", true);
  progressDetailLb_ = find(L"progressDetailLb", false);
  titleGrpCtn_ = find(L"titleGrpCtn", false);
  winCtn_ = find(L"winCtn", false);
  findAs(createDSCb_, L"createDSCb", true);
  findAs(createQSCb_, L"createQSCb", true);
  progressAnLb_ = find(L"progressAnLb", false);
  finishedLbl_ = find(L"finishedLbl", false);
  softNameLbl_ = find(L"softNameLbl", false);
  installLogo_ = find(L"installLogo", false);
  findAs(languageCombo_, L"languageCombo", false);
  tipLbl_ = find(L"tipLbl", false);
  findAs(installPrg_, L"installPrg", true);
  if (missing.empty())
    return true;
  creationError_ = L"the skin MainWnd.xml lacks the controls " + missing;
  // Clearing mainTab_ keeps the window from looking usable after a failed lookup.
  mainTab_ = nullptr;
  return false;
}

// The product's name at the width of its text.
void CMainWnd::FitProductName(std::wstring_view name) {
  // Sizes the label to the product name's width in the label's own font, or font -1 for a control
  // that is not a label, before setting the text.
  CControlUI* label = GetManager().FindControl(name);
  if (label == nullptr)
    return;
  auto* textLabel = As<SkinUI::CLabelUI>(label);
  const int font = textLabel != nullptr ? textLabel->GetFont() : -1;
  label->SetFixedWidth(GetManager().GetTextSize(kProductName, font).cx);
  label->SetText(kProductName);
}

// The skin's two custom element names, compared without case; any other element name gives
// nullptr.
std::unique_ptr<CControlUI> CMainWnd::CreateControl(std::wstring_view element) {
  if (SkinUI::EqualsNoCase(element, L"SequenceButton"))
    return std::make_unique<SkinUI::CSequenceButtonUI>();
  if (SkinUI::EqualsNoCase(element, L"SequenceLabel"))
    return std::make_unique<SkinUI::CSequenceLabelUI>();
  return nullptr;
}

// argv must not be empty, since its first item names the program in the log. A failure to start is
// only logged and is not reported to the caller.
void CMainWnd::StartProgram(const std::vector<std::wstring>& argv,
                            std::wstring_view workingFolder) {
  platform::Process process;
  if (int error = process.StartWithArguments(argv, {}, workingFolder); error != 0)
    KT_LOG(L"CMainWnd::StartProgram", __LINE__, L"cannot start %ls: %d\r\n", argv.front().c_str(),
           error);
}

void CMainWnd::RunExistingInstallationFlow() {
  const std::wstring existingDir = session_->Records().ExistingInstallDir();
  // With installNew set, the dialog is skipped and the existing folder is reinstalled with both
  // shortcuts.
  if (settings_.installNew) {
    StartInstall(existingDir, true, true);
    return;
  }
  // A running product cannot be replaced, so the user is told and the window closes.
  if (ProductRuns()) {
    ShowProductRunning();
    CloseWindow();
    return;
  }
  switch (ShowDialog(kInstalledSkin)) {
    case 0:
      StartInstall(existingDir, true, true);
      break;
    case 1:
      StartProgram({platform::JoinPath(existingDir, kProductExe)}, existingDir);
      CloseWindow();
      break;
    default:
      CloseWindow();
      break;
  }
}

// ---------------------------------------------------------------------------------------
// 2. Install requests

std::wstring CMainWnd::DefaultInstallDir() {
  // Asked every time: it also finds out anew who runs the installer.
  std::wstring proposed = session_->Records().GetDefaultInstallDir();
  // GetDefaultInstallDir is called even when the command line names a folder, because it refreshes
  // the admin flags that StartInstall passes to the installer.
  return settings_.installDir.empty() ? proposed : settings_.installDir;
}

// The proposed folder as it stands, any other gets a folder of the product's own.
std::wstring CMainWnd::ChosenCustomInstallDir() {
  // Combines the edit box's current text with the proposed default folder through
  // CustomInstallDir.
  return CustomInstallDir(installDirEdit_->GetText(), DefaultInstallDir());
}

void CMainWnd::SendInstallNotify(bool ok, bool async) {
  // Sends an "install" notification to the root with 1 for go and 0 for refused; async chooses
  // between queueing and immediate delivery.
  GetManager().SendNotify(GetManager().GetRoot(), L"install", ok ? 1 : 0, 0, async);
}

void CMainWnd::OnCheckNet(uint32_t network) {
  // Only the high 16 bits decide. For example, 0x00010000 counts as unusable and shows the
  // poor-network dialog, while 0x0000FFFF counts as usable.
  const bool usable = (network >> 16) == 0;
  if (!usable)
    ShowDialog(kMessageSkin, InterfaceText(text_id::kPoorNetwork).c_str(),
               InterfaceText(text_id::kTipCaption).c_str());
  SendInstallNotify(usable, false);
}

// The running-product verdicts leave the window as it is. Every other path disables the
// custom-install button; OnInstallChecked re-enables it.
bool CMainWnd::StartInstall(const std::wstring& path, bool desktopShortcut, bool quickLaunch) {
  const InstallVerdict verdict =
      CheckInstallRequest({.folder = path, .installNew = settings_.installNew});
  if (RefuseWhileProductRuns(verdict))
    return false;
  customeInstallBtn_->SetEnabled(false);
  if (verdict != InstallVerdict::kGo) {
    ShowDialog(kMessageSkin, RefusalText(verdict).c_str(),
               InterfaceText(text_id::kTipCaption).c_str());
    SendInstallNotify(false, false);
    return false;
  }
  // Kept for OnInstallChecked, which tells the session where the install is starting.
  installDir_ = path;
  InstallRecords& records = session_->Records();
  // The old uninstaller is passed only when the chosen folder does not keep the previous version
  // and the recorded uninstaller file exists.
  installer_->Init(settings_.downloadUrl, records.ExistingInstallDir(),
                   records.OldUninstallerFor(path), path, desktopShortcut, quickLaunch,
                   records.ConsoleUserIsAdmin(), records.ProcessIsAdmin(), SelectedLanguageCode());
  // Either way the go notification arrives later, from the check thread or from the queue.
  if (settings_.isCheckNet)
    StartNetworkCheck();
  else
    SendInstallNotify(true, true);
  return true;
}

// A running product or uninstaller of the earlier version is said; the window closes then,
// except for the uninstaller when no earlier installation is recorded.
bool CMainWnd::RefuseWhileProductRuns(InstallVerdict verdict) {
  // Only the two running verdicts are handled here. For example, kOldUninstallerRuns with no
  // existing installation shows the dialog but keeps the window open.
  if (verdict != InstallVerdict::kOldUninstallerRuns && verdict != InstallVerdict::kProductRuns)
    return false;
  ShowProductRunning();
  if (verdict == InstallVerdict::kProductRuns || hasExistingInstall_)
    CloseWindow();
  return true;
}

void CMainWnd::StartNetworkCheck() {
  // Joins any earlier check first, so at most one check thread runs and its pointers never outlive
  // a replaced thread object.
  if (netCheckThread_) {
    netCheckThread_->Join();
    netCheckThread_.reset();
  }
  SkinUI::CSkinManagerUI* manager = &GetManager();
  CControlUI* root = manager->GetRoot();
  netCheckThread_ = std::make_unique<Utils::Thread>(
      [manager, root](void*) {
        // CheckNetwork blocks on this thread, not on the window's thread.
        const uint32_t network = Utils::CheckNetwork();
        // The notification queue is the one part of the window other threads may fill.
        manager->SendNotify(root, L"checknet", network, 0, true);
        return 0;
      },
      nullptr, L"ABDEF");
  netCheckThread_->Resume();
}

void CMainWnd::OnInstallChecked(bool ok) {
  if (ok) {
    // The page is remembered for retries and for returning after a failure. The progress page then
    // blocks WM_CLOSE until the install ends.
    pageBeforeInstall_ = CurrentPage();
    SelectPage(kProgressPage);
    session_->OnInstallStarting(installDir_);
    installer_->Start();
  }
  customeInstallBtn_->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------
// 3. The pipeline's reports

intptr_t CMainWnd::HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                       bool& handled) {
  // Before InitWindow creates the session, worker records are not adopted. The message always goes
  // on to the base class.
  if (message == WM_WORKER_EVENT && session_ != nullptr) {
    if (std::unique_ptr<WorkerEventRecord> record = workerEvents_->Adopt(lParam))
      OnWorkerEvent(*record);
  }
  return CSkinFrame::HandleCustomMessage(message, wParam, lParam, handled);
}

void CMainWnd::OnWorkerEvent(const WorkerEventRecord& record) {
  using Outcome = InstallSession::Outcome;
  const InstallSession::Reaction reaction =
      session_->OnStageReport(record.code, record.value, record.text, *installer_);
  if (reaction.detail && progressDetailLb_ != nullptr)
    progressDetailLb_->SetText(*reaction.detail);
  switch (reaction.outcome) {
    case Outcome::kPending:
      if (reaction.progress)
        ShowProgress(*reaction.progress);
      // A pending message report shows the worker's own text in a notice dialog.
      if (record.code == IST_CODE_MESSAGE)
        ShowDialog(kNoticeSkin, record.text.c_str(),
                   InterfaceText(text_id::kInstallerMessageCaption).c_str());
      break;
    case Outcome::kInstalled:
    // All three installed outcomes finish the same way here.
    case Outcome::kInstalledNotRecorded:
    case Outcome::kInstalledWithoutSetIni:
      if (reaction.progress)
        ShowProgress(*reaction.progress);
      OnInstalled();
      break;
    case Outcome::kDownloadFailed:
    case Outcome::kIntegrityFailed:
      OnDownloadFailed();
      break;
    case Outcome::kUntrustedCertificate:
    case Outcome::kNoTrustedCertificates:
      OnTrustFailed(reaction.outcome == Outcome::kNoTrustedCertificates);
      break;
    case Outcome::kSignatureRefused:
      OnSignatureRefused();
      break;
    case Outcome::kUninstallFailed:
      OnUninstallFailed();
      break;
    case Outcome::kInstallFailed:
    case Outcome::kInstallFailedAfterRemoval:
      OnInstallFailed(record, reaction.outcome == Outcome::kInstallFailedAfterRemoval,
                      reaction.progress);
      break;
  }
}

void CMainWnd::ShowProgress(const ProgressDisplay& display) {
  installPrg_->SetValue(display.barValue);
  if (display.text)
    progressLb_->SetText(*display.text);
}

// The bar is forced to 100 whatever the last report said. The full-bar image is swapped in only
// when that file exists in the skin's resources.
void CMainWnd::OnInstalled() {
  installPrg_->SetValue(100);
  const std::wstring fullBar = SkinUI::GetResourcePath() + L"res/mainWnd/installPrg3.png";
  if (platform::PathExists(fullBar)) {
    installPrg_->SetForeImage(kFullBarImage);
    installPrg_->Invalidate();
  }
  if (softNameLbl_ != nullptr) {
    softNameLbl_->SetText(kProductName);
    softNameLbl_->SetVisible(true);
  }
  SelectPage(kFinishedPage);
  if (session_->LaunchesProductWhenInstalled())
    session_->LaunchProduct();
  SkinUI::CSkinManagerUI& manager = GetManager();
  // A delay of 0 means the timer is not set.
  if (session_->TopShowDelayMs() != 0)
    manager.SetTimer(manager.GetRoot(), kTopShowTimer, session_->TopShowDelayMs());
  if (session_->AutoCloseDelayMs() != 0)
    manager.SetTimer(manager.GetRoot(), kAutoCloseTimer, session_->AutoCloseDelayMs());
}

void CMainWnd::OnTimer(TSkinNotify& msg) {
  CControlUI* root = GetManager().GetRoot();
  if (msg.sender != root)
    return;
  // Each timer is killed on its first firing, so both act once.
  if (msg.wParam == kTopShowTimer) {
    platform::SetForegroundWindow(GetHWND());
    GetManager().KillTimer(root, kTopShowTimer);
  } else if (msg.wParam == kAutoCloseTimer) {
    GetManager().KillTimer(root, kAutoCloseTimer);
    CloseWindow();
  }
}

void CMainWnd::OnDownloadFailed() {
  const int answer = ShowDialog(kNetworkSkin);
  // Answer 1 closes only when an earlier installation exists; 0 retries. The page below is
  // restored before the retry's queued notification can switch to the progress page.
  if (answer == 1 && hasExistingInstall_)
    CloseWindow();
  else if (answer == 0)
    RetryInstall();
  SelectPage(pageBeforeInstall_);
}

// A retry would meet the same certificates: the dialog only tells why.
void CMainWnd::OnTrustFailed(bool noStore) {
  const std::wstring text = TrustFailureText(noStore, session_->TrustFailureHost());
  ShowDialog(kMessageSkin, text.c_str(), InterfaceText(text_id::kTipCaption).c_str());
  SelectPage(pageBeforeInstall_);
}

// A retry would fetch the same package and signature: the dialog only tells why.
void CMainWnd::OnSignatureRefused() {
  const std::wstring text =
      SignatureRefusalText(session_->SignatureFailure(), session_->SignatureFailureText());
  ShowDialog(kMessageSkin, text.c_str(), InterfaceText(text_id::kTipCaption).c_str());
  SelectPage(pageBeforeInstall_);
}

// The request again, from the page it was made on, with that page's current choices.
void CMainWnd::RetryInstall() {
  // Pages other than the quick and custom pages have no request to repeat, so nothing happens.
  if (pageBeforeInstall_ == kQuickPage)
    StartInstall(DefaultInstallDir(), true, true);
  else if (pageBeforeInstall_ == kCustomPage)
    StartInstall(ChosenCustomInstallDir(), IsSelected(createDSCb_), IsSelected(createQSCb_));
}

void CMainWnd::OnUninstallFailed() {
  // A failed uninstall is shown as the running-product dialog. With an earlier installation, the
  // window closes.
  ShowProductRunning();
  SelectPage(pageBeforeInstall_);
  if (hasExistingInstall_)
    CloseWindow();
}

void CMainWnd::OnInstallFailed(const WorkerEventRecord& record, bool earlierVersionRemoved,
                               const std::optional<ProgressDisplay>& progress) {
  // The worker's text wins. The generic failure text is used only when the report carried none.
  std::wstring text = record.text.empty() ? InterfaceText(text_id::kInstallFailed) : record.text;
  if (earlierVersionRemoved) {
    text += InterfaceText(text_id::kEarlierVersionRemoved);
    // The record of the removed version was dropped: there is nothing left to update.
    hasExistingInstall_ = session_->Records().HasExistingInstall();
  }
  ShowDialog(kMessageSkin, text.c_str(), InterfaceText(text_id::kTipCaption).c_str());
  if (progress) {
    ShowProgress(*progress);
    // A progress display without text would leave the old percentage showing, so the reset text
    // replaces it.
    if (!progress->text)
      progressLb_->SetText(InterfaceText(text_id::kProgressReset));
  }
  // Always returns to the quick page, whatever page the request came from.
  SelectPage(kQuickPage);
}

// ---------------------------------------------------------------------------------------
// 4. Dialogs, the language, closing

int CMainWnd::ShowDialog(const wchar_t* skinFile, const wchar_t* text, const wchar_t* caption) {
  // Every dialog is logged with its skin and text; a null text is logged as empty.
  KT_LOG(L"CMainWnd::ShowDialog", __LINE__, L"%ls: %ls\r\n", skinFile,
         text != nullptr ? text : L"");
  return ShowMessageBox(GetHWND(), skinFile, text, caption);
}

void CMainWnd::ShowProductRunning() {
  ShowDialog(kNoticeSkin, InterfaceText(text_id::kProductRunning).c_str(),
             InterfaceText(text_id::kTipCaption).c_str());
}

// The language asked for on the command line, else the earlier installation's, else the
// desktop's; the language box, when the skin has one, shows it.
void CMainWnd::InitLanguage(const std::wstring& existingInstallDir) {
  const int index = interface_language::ChooseLanguage(settings_.language, existingInstallDir);
  if (languageCombo_ != nullptr)
    languageCombo_->SelectItem(index);  // its "itemselect" applies it
  ApplyLanguage(index);
}

void CMainWnd::ApplyLanguage(int index) {
  // Out-of-table indexes are clamped to 0, matching LoadLanguage's own fallback.
  chosenLanguage_ = interface_language::InTable(index) ? index : 0;
  // Returns the index actually loaded, 0 when the archive has no usable language file. That index,
  // not the requested one, is stored and reported below.
  const int applied = interface_language::LoadLanguage(index, L"");
  GetManager().GetRoot()->NeedUpdate();
  // Widths are fitted after the root is marked for update, so each control is measured with the
  // new language's text.
  interface_language::FitControls(GetManager());
  // Rebuilt after every load, because InterfaceText reads the strings just registered.
  session_->SetProgressTexts(LoadedProgressTexts(interface_language::LanguageCodeAt(applied)));
  settings_.language = applied;
  if (settings_.languageApplied)
    settings_.languageApplied(applied);
}

// What the package is told: the language box's choice, else the language chosen at start.
std::wstring CMainWnd::SelectedLanguageCode() const {
  // The language box's current selection wins over the language chosen at start, because the user
  // may change it after starting.
  return interface_language::LanguageCodeAt(languageCombo_ != nullptr ? languageCombo_->GetCurSel()
                                                                      : chosenLanguage_);
}

void CMainWnd::CloseWindow() {
  // Every close decided in this file goes through here with code 1.
  Close(1);
}

intptr_t CMainWnd::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Returning 0 swallows WM_CLOSE while the progress page shows, including closes requested by
  // this window's own code.
  if (message == platform::kWmClose && CurrentPage() == kProgressPage)
    return 0;  // the install runs on: nothing closes the window meanwhile
  // The session is told the downloader started; the message still goes on to the base class.
  if (message == WM_DOWNLOADER_STARTED && session_ != nullptr)
    session_->OnDownloaderStarted();
  return CSkinFrame::HandleMessage(message, wParam, lParam);
}
