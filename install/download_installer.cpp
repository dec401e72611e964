/*
 * Drives a download-then-install pipeline. A downloader fetches the package into the temporary
 * work folder, and its success report triggers the signature check. After that, either the old
 * uninstaller runs first or the package runner starts at once. Each stage's callback forwards the
 * report to the owner and starts the next stage through Advance, which refuses to move on once
 * stopped_ is set and cleans up instead. stageMutex_ guards stopped_, stage_, the downloader
 * pointers and oldVersionRemoved_, and stageChanged_ wakes WaitUntilIdle on every SetStage.
 * Package files are deleted under a process-wide mutex that also remembers the last cleaned path.
 */
#include "install/download_installer.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "download/downloader_factory.h"
#include "download/signature_check.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "utils/debug_log.h"
#include "utils/folders.h"
#include "utils/process_helpers.h"
#include "utils/text.h"

namespace {

constexpr wchar_t kStartTag[] = L"CDownloadInstaller::Start";
constexpr wchar_t kDownloadTag[] = L"CDownloadInstaller::Start::DownloadStage";
constexpr wchar_t kUninstallTag[] = L"CDownloadInstaller::Start::UninstallStage";
constexpr wchar_t kInstallTag[] = L"CDownloadInstaller::Start::InstallStage";
constexpr wchar_t kPackageName[] = L"__Package_Quorvane.exe";

// Shared by every instance. CleanupPackage deletes the remembered path once more on each later
// cleanup, then remembers its own.
std::mutex g_cleanupMutex;
std::wstring g_lastCleanedPackage;

// The options with what the keys ask of the downloader.
PipelineOptions WithPrehash(PipelineOptions options) {
  options.download.prehash = !Utils::Trim(options.publicKeys).empty();
  return options;
}

// kMissing and kNone both end at DL_SIGNATURE_MISSING; CheckSignature returns before calling this
// for kNone.
SignatureFailure FailureOf(Utils::SignatureRefusal refusal) {
  switch (refusal) {
    case Utils::SignatureRefusal::kUnknownKey:
      return DL_SIGNATURE_UNKNOWN_KEY;
    case Utils::SignatureRefusal::kMismatch:
      return DL_SIGNATURE_MISMATCH;
    case Utils::SignatureRefusal::kMalformed:
      return DL_SIGNATURE_MALFORMED;
    case Utils::SignatureRefusal::kMissing:
    case Utils::SignatureRefusal::kNone:
      break;
  }
  return DL_SIGNATURE_MISSING;
}

}  // namespace

CDownloadInstaller::CDownloadInstaller(StageCallback callback, PipelineOptions options,
                                       std::wstring url, std::wstring oldUninstallerPath,
                                       std::wstring installDir, bool desktopShortcut,
                                       bool quickLaunch, bool adminAccount)
    : stageCallback_(std::move(callback)),
      options_(WithPrehash(std::move(options))),
      url_(std::move(url)),
      oldUninstallerPath_(std::move(oldUninstallerPath)),
      installDir_(std::move(installDir)),
      desktopShortcut_(desktopShortcut),
      quickLaunch_(quickLaunch),
      adminAccount_(adminAccount) {
  // Without keys, publisherKeys_ stays empty and CheckSignature accepts every package unchecked.
  if (!options_.download.prehash)
    return;
  std::string error;
  publisherKeys_ = Utils::PublisherKeys::Parse(
      Utils::ToNarrow(options_.publicKeys, platform::kCodePageUtf8), &error);
  // On a parse error an empty key set is put in place instead of none. CheckSignature therefore
  // still runs the check rather than accepting the package.
  if (!publisherKeys_) {
    KT_LOG(kStartTag, __LINE__, L"PublicKey: %hs; every package is refused\r\n", error.c_str());
    publisherKeys_.emplace();
  }
}

// stopped_ is set first, so reports arriving while the stages are released neither advance nor
// restart a stage. signatureStop_ ends a signature fetch in progress.
CDownloadInstaller::~CDownloadInstaller() {
  {
    std::lock_guard lock(stageMutex_);
    stopped_ = true;  // nothing new starts while the stages are released
  }
  signatureStop_ = true;
  // Each stage may start the next from its reports, so they go in the order they run:
  // releasing one waits for a report of its in progress.
  downloader_.reset();
  uninstallRunner_.reset();
  packageRunner_.reset();
}

// url_ reaches only a downloader created after this call, at the first Start or at a Start after
// Stop. The runner's settings, by contrast, are copied onto the existing runner on every Start.
void CDownloadInstaller::Init(std::wstring url, std::wstring /*existingInstallDir*/,
                              std::wstring oldUninstallerPath, std::wstring installDir,
                              bool desktopShortcut, bool quickLaunch, bool adminAccount,
                              bool processAdmin, std::wstring installLanguage) {
  url_ = std::move(url);
  oldUninstallerPath_ = std::move(oldUninstallerPath);
  installDir_ = std::move(installDir);
  desktopShortcut_ = desktopShortcut;
  quickLaunch_ = quickLaunch;
  adminAccount_ = adminAccount;
  processAdmin_ = processAdmin;
  installLanguage_ = std::move(installLanguage);
}

// "" when there is no work folder; the downloader and runner then get an empty path.
std::wstring CDownloadInstaller::GetPackagePath() const {
  std::wstring workDir = Utils::GetTempWorkDir();
  return workDir.empty() ? L"" : platform::JoinPath(workDir, kPackageName);
}

bool CDownloadInstaller::OldVersionRemoved() const {
  std::lock_guard lock(stageMutex_);
  return oldVersionRemoved_;
}

// The pointer is taken under stageMutex_ and queried after the lock is released; a default
// DownloadProgress is returned when there is no downloader.
DownloadProgress CDownloadInstaller::DownloadedSoFar() const {
  CDownloader* downloader = nullptr;
  {
    std::lock_guard lock(stageMutex_);
    downloader = downloader_.get();
  }
  return downloader ? downloader->Progress() : DownloadProgress{};
}

std::wstring CDownloadInstaller::LastCleanedPackage() {
  std::lock_guard lock(g_cleanupMutex);
  return g_lastCleanedPackage;
}

void CDownloadInstaller::Start() {
  // The downloader and the package runner keep the path of the first start, so that is
  // the file to make runnable and to clean up.
  if (!downloader_)
    packageFile_ = GetPackagePath();
  KT_LOG(kStartTag, 189, L"DL_TYPE=%d\r\n", options_.download.type);
  {
    // Clears the stop left by an earlier Stop, so a Start after Stop runs the pipeline again.
    std::lock_guard lock(stageMutex_);
    stopped_ = false;
    oldVersionRemoved_ = false;
    stage_ = Stage::kDownloading;
  }
  signatureStop_ = false;
  if (!downloader_) {
    std::unique_ptr<CDownloader> downloader = CreateDownloader(
        options_.download,
        [this](int code, double value, const std::wstring& text) {
          OnDownloadStage(code, value, text);
        },
        url_, packageFile_);
    // reportingDownloader_ is the pointer CheckSignature reads from inside the success report,
    // where Stop may already have moved downloader_ out.
    std::lock_guard lock(stageMutex_);
    reportingDownloader_ = downloader.get();
    downloader_ = std::move(downloader);
  }
  if (!packageRunner_) {
    // A path the command line cannot carry becomes "", which the runner reports as a
    // package it cannot start.
    packageRunner_ = std::make_unique<CInstaller>(
        [this](int code, double value, const std::wstring& text) {
          OnInstallStage(code, value, text);
        },
        platform::QuoteProgram(packageFile_), installDir_, desktopShortcut_, quickLaunch_,
        adminAccount_);
  }
  // Copied on every Start, so settings from Init reach a runner made by an earlier Start; its
  // program path stays that of the first start.
  packageRunner_->InstallDir = installDir_;
  packageRunner_->CreateDesktopShortcut = desktopShortcut_;
  packageRunner_->CreateQuickLaunch = quickLaunch_;
  packageRunner_->AdminAccount = adminAccount_;
  packageRunner_->ProcessAdmin = processAdmin_;
  packageRunner_->InstallLanguage = installLanguage_;
  packageRunner_->ExtraSwitches = options_.packageSwitches;
  downloader_->start();
}

// The downloader is moved out under the lock, so a retry report sees none and restarts nothing. It
// is released outside the lock, because its reports take stageMutex_.
CDownloadInstaller::Stage CDownloadInstaller::Stop() {
  std::unique_ptr<CDownloader> downloader;
  {
    std::lock_guard lock(stageMutex_);
    stopped_ = true;
    downloader = std::move(downloader_);
  }
  signatureStop_ = true;
  // Ends a running transfer; waits for a report in progress, which may have started the
  // next stage before it saw the stop.
  downloader.reset();
  Stage stage;
  {
    std::lock_guard lock(stageMutex_);
    stage = stage_;
  }
  // Only a stop during the download cleans up here. An uninstall or install already running goes
  // on, and its next Advance sees stopped_, cleans up and goes idle.
  if (stage == Stage::kDownloading) {
    CleanupPackage();
    SetStage(Stage::kIdle);
  }
  return stage;
}

// For example, after a stop during the uninstall, the uninstaller's success calls
// Advance(kInstalling), which returns false, deletes the package and sets kIdle.
bool CDownloadInstaller::Advance(Stage next) {
  if (!Stopped()) {
    SetStage(next);
    return true;
  }
  CleanupPackage();
  SetStage(Stage::kIdle);
  return false;
}

void CDownloadInstaller::SetStage(Stage stage) {
  {
    std::lock_guard lock(stageMutex_);
    stage_ = stage;
  }
  stageChanged_.notify_all();
}

bool CDownloadInstaller::Stopped() const {
  std::lock_guard lock(stageMutex_);
  return stopped_;
}

// Returns at once when the stage is already idle.
void CDownloadInstaller::WaitUntilIdle() {
  std::unique_lock lock(stageMutex_);
  stageChanged_.wait(lock, [this] { return stage_ == Stage::kIdle; });
}

bool CDownloadInstaller::PreparePackage() {
  // The work folder is private, so only this process wrote the file; still, refuse to run
  // anything but the regular file it wrote there.
  if (platform::MakeOwnerExecutable(packageFile_))
    return true;
  KT_LOG(kDownloadTag, __LINE__, L"package not runnable: %ls\r\n", packageFile_.c_str());
  return false;
}

// A package that cannot be made runnable ends the pipeline here without the runner.
void CDownloadInstaller::RunPackage() {
  if (!PreparePackage()) {
    // Reported as the runner reports a package it cannot start.
    stageCallback_(IST_CODE_FAIL, 2.0, L"");
    CleanupPackage();
    SetStage(Stage::kIdle);
    return;
  }
  packageRunner_->Run();
}

// The old uninstaller is copied into the work folder and that copy is run, with the old folder
// passed on its own; copyPath is "" when there is no work folder.
void CDownloadInstaller::StartUninstaller() {
  std::wstring workDir = Utils::GetTempWorkDir();
  std::wstring copyPath = workDir.empty() ? L"" : platform::JoinPath(workDir, kUninstallerCopyName);
  std::wstring oldFolder = platform::FolderOf(oldUninstallerPath_);
  if (!copyPath.empty())
    platform::CopyFileOver(oldUninstallerPath_, copyPath);
  // Waiting first ensures the assignment below never destroys a runner whose run is still going.
  if (uninstallRunner_)
    uninstallRunner_->Wait();  // an earlier run is released once it ended
  uninstallRunner_ = std::make_unique<UnInstaller>(
      [this](int code, double value, const std::wstring& text) {
        OnUninstallStage(code, value, text);
      },
      copyPath, oldFolder);
  // Polls every 100 ms until the product's process is gone or a stop arrives.
  if (options_.waitForProductToQuit) {
    while (Utils::FindProcessByName(kProductExe) != 0 && !Stopped()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Re-checked after the wait: a stop meanwhile leaves the old version in place.
  if (Advance(Stage::kUninstalling))
    uninstallRunner_->Start();
}

// The owner hears every report before this object acts on it.
void CDownloadInstaller::OnDownloadStage(int code, double value, const std::wstring& text) {
  stageCallback_(code, value, text);
  switch (code) {
    case DL_CODE_START:
      KT_LOG(kDownloadTag, 74, L"DL_CODE_START\r\n");
      Utils::CreateDirectoryTree(installDir_);
      break;
    case DL_CODE_PROGRESS:
      KT_LOG(kDownloadTag, 79, L"DL_CODE_PROGRESS\r\n");
      break;
    case DL_CODE_SUCCESS:
      KT_LOG(kDownloadTag, 84, L"DOWNLOAD_SUCCESS\r\n");
      // On refusal or stop, CheckSignature has already cleaned up and set kIdle, so nothing more
      // happens here.
      if (!CheckSignature())
        break;
      // Only now that its replacement is here and checked does the old version go.
      if (!oldUninstallerPath_.empty() && platform::PathExists(oldUninstallerPath_)) {
        if (Advance(Stage::kUninstalling))
          StartUninstaller();
      } else if (Advance(Stage::kInstalling)) {
        RunPackage();
      }
      KT_LOG(kDownloadTag, 109, L"DL_CODE_SUCCESS\r\n");
      break;
    case DL_CODE_FAIL:
      KT_LOG(kDownloadTag, 95, L"DL_CODE_FAIL\r\n");
      CleanupPackage();
      SetStage(Stage::kIdle);
      break;
    case DL_CODE_RETRY: {
      KT_LOG(kDownloadTag, 101, L"DL_CODE_RETRY\r\n");
      // Stop() may be releasing the downloader; it waits for this report to end first.
      CDownloader* downloader = nullptr;
      {
        std::lock_guard lock(stageMutex_);
        if (!stopped_)
          downloader = downloader_.get();
      }
      // start is called after the lock is released, because the downloader's reports come back
      // into this object and take stageMutex_.
      if (downloader)
        downloader->start();
      break;
    }
    default:
      break;
  }
}

// Set before forwarding, so an owner calling OldVersionRemoved from inside the success report
// already sees true.
void CDownloadInstaller::OnUninstallStage(int code, double value, const std::wstring& text) {
  if (code == UNIST_CODE_SUCCESS) {
    std::lock_guard lock(stageMutex_);
    oldVersionRemoved_ = true;  // before the owner hears of it
  }
  stageCallback_(code, value, text);
  switch (code) {
    case UNIST_CODE_PROGRESS:
      KT_LOG(kUninstallTag, 124, L"UNIST_CODE_PROGRESS\r\n");
      break;
    case UNIST_CODE_SUCCESS:
      KT_LOG(kUninstallTag, 129, L"UNIST_CODE_SUCCESS\r\n");
      if (Advance(Stage::kInstalling))
        RunPackage();
      break;
    case UNIST_CODE_FAIL:
      KT_LOG(kUninstallTag, 136, L"UNIST_CODE_FAIL\r\n");
      CleanupPackage();
      SetStage(Stage::kIdle);
      break;
    // Handled exactly like UNIST_CODE_FAIL.
    case UNIST_CODE_ERROR:
      KT_LOG(kUninstallTag, 142, L"UNIST_CODE_ERROR\r\n");
      CleanupPackage();
      SetStage(Stage::kIdle);
      break;
    default:
      break;
  }
}

void CDownloadInstaller::OnInstallStage(int code, double value, const std::wstring& text) {
  stageCallback_(code, value, text);
  switch (code) {
    case IST_CODE_START:
      KT_LOG(kInstallTag, 155, L"IST_CODE_START\r\n");
      break;
    case IST_CODE_PROGRESS:
      KT_LOG(kInstallTag, 160, L"IST_CODE_PROGRESS %.3f\r\n", value);
      break;
    case IST_CODE_SUCCESS:
      KT_LOG(kInstallTag, 171, L"INSTALL_SUCCESS\r\n");
      CleanupPackage();
      SetStage(Stage::kIdle);
      break;
    case IST_CODE_FAIL:
      KT_LOG(kInstallTag, 183, L"IST_CODE_FAIL\r\n");
      CleanupPackage();
      SetStage(Stage::kIdle);
      break;
    default:
      break;
  }
}

// With no key set, every package passes. The final address falls back to url_ in UTF-8 when the
// downloader has none. An empty streamed prehash is passed as no prehash.
bool CDownloadInstaller::CheckSignature() {
  if (!publisherKeys_)
    return true;
  // Called from within the downloader's success report: Stop() waits for it before it
  // releases the downloader.
  std::string finalUrl = reportingDownloader_->FinalUrl();
  if (finalUrl.empty())
    finalUrl = Utils::ToNarrow(url_, platform::kCodePageUtf8);
  const std::string streamed = reportingDownloader_->StreamedPrehash();
  const Utils::SignatureCheck check = Utils::CheckPackageSignature(
      *publisherKeys_, finalUrl, Utils::ToNarrow(packageFile_, platform::kCodePageAnsi),
      streamed.empty() ? std::nullopt : Utils::PrehashFromHex(streamed), signatureStop_);
  // Stopped() is tested too, so a stop that arrives after the fetch finished still discards the
  // package.
  if (check.stopped || Stopped()) {
    CleanupPackage();
    SetStage(Stage::kIdle);
    return false;
  }
  if (check.refusal == Utils::SignatureRefusal::kNone) {
    KT_LOG(kDownloadTag, __LINE__, L"signature valid\r\n");
    return true;
  }
  KT_LOG(kDownloadTag, __LINE__, L"SIGNATURE_FAIL %d: %hs\r\n", static_cast<int>(check.refusal),
         check.detail.c_str());
  // The package goes before the owner hears of it: nothing of it is left to run.
  CleanupPackage();
  // The value is the SignatureFailure from FailureOf, passed as the report's number.
  stageCallback_(DL_CODE_SIGNATURE_FAIL, FailureOf(check.refusal),
                 Utils::ToWide(check.detail, platform::kCodePageUtf8));
  SetStage(Stage::kIdle);
  return false;
}

// For example, if instance A cleans P and instance B later cleans Q, B deletes Q, deletes P again
// and then remembers Q. Cleaning the same path twice in a row deletes it twice.
void CDownloadInstaller::CleanupPackage() {
  std::lock_guard lock(g_cleanupMutex);
  platform::DeleteFile(packageFile_);
  if (!g_lastCleanedPackage.empty())
    platform::DeleteFile(g_lastCleanedPackage);
  g_lastCleanedPackage = packageFile_;
}
