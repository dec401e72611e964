// The install pipeline: downloads and checks the package, removes an older version (when
// one is recorded), runs the package, and passes every stage report to the owner's callback
// before reacting to it itself.
//
//   download -> 1003 -> [uninstall -> 5003 ->] install -> 2003 / 2004
//
// With publisher keys set, the checked package must also carry a valid signature by one of
// them (fetched from its final address + ".minisig"); a refused package is reported with
// DL_CODE_SIGNATURE_FAIL, deleted and never run.
//
// The old version is removed only once its replacement is on disk and checked, so a
// download that fails or is cancelled never leaves the user without the product.
//
// The package lives in the private work folder from download to clean-up: no other account
// can replace it between its check and its start, whoever may write to the install folder.
//
// Init, Start and Stop run on the owner's thread; the stages run on the workers' threads,
// one stage at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "download/downloader.h"
#include "download/package_signature.h"
#include "install/installer_runner.h"
#include "install/pipeline_options.h"
#include "install/uninstaller_runner.h"

class CDownloadInstaller {
 public:
  // The product's program, and the name the old version's uninstaller is copied to before it
  // runs; a running process of either name means the product is busy.
  static constexpr wchar_t kProductExe[] = L"Quorvane.exe";
  static constexpr wchar_t kUninstallerCopyName[] = L"Quorvane_un_asa.exe";

  enum class Stage { kIdle, kDownloading, kUninstalling, kInstalling };

  CDownloadInstaller(StageCallback callback, PipelineOptions options, std::wstring url,
                     std::wstring oldUninstallerPath, std::wstring installDir, bool desktopShortcut,
                     bool quickLaunch, bool adminAccount);
  CDownloadInstaller(const CDownloadInstaller&) = delete;
  CDownloadInstaller& operator=(const CDownloadInstaller&) = delete;
  // Starts nothing new and releases the stages in the order they run, so no running worker
  // meets a released object: the downloader (which may start the uninstaller or the
  // package), the uninstaller (which may start the package), then the package runner. A
  // running uninstaller or package is waited for, not killed.
  ~CDownloadInstaller();

  // The choices of one install request. `existingInstallDir` is not used by the pipeline.
  void Init(std::wstring url, std::wstring existingInstallDir, std::wstring oldUninstallerPath,
            std::wstring installDir, bool desktopShortcut, bool quickLaunch, bool adminAccount,
            bool processAdmin, std::wstring installLanguage);

  // Starts (or restarts) the pipeline; returns once the download is under way.
  void Start();

  // Starts no further stage and ends a running download at once (its reports stop; the
  // package is cleaned up as after a failed download). A running uninstaller or package is
  // left to finish. Returns the stage that was running: kUninstalling or kInstalling still
  // report their end; then the pipeline goes idle (WaitUntilIdle).
  Stage Stop();

  // Waits until no stage runs any more and none will start: after a final report, or after
  // Stop() once the running stage has ended. The reports of the stages come first.
  void WaitUntilIdle();

  // How far the running download has come (bytes on disk, the package's size); the default
  // snapshot when no download runs. On the owner's thread, like Start and Stop, which alone
  // release the downloader; no lock of the pipeline is held while the downloader answers,
  // so a downloader that reports under a lock of its own cannot deadlock with it.
  DownloadProgress DownloadedSoFar() const;

  // Whether the old version's uninstaller reported success in the last start: from then on
  // a failure leaves the user without the product.
  bool OldVersionRemoved() const;

  // Where the package is downloaded: <private work folder>/__Package_Quorvane.exe, or ""
  // when there is no private work folder.
  std::wstring GetPackagePath() const;

  // The package file deleted by the last cleanup (shared by every pipeline of the process).
  static std::wstring LastCleanedPackage();

 private:
  void OnDownloadStage(int code, double value, const std::wstring& text);
  void OnUninstallStage(int code, double value, const std::wstring& text);
  void OnInstallStage(int code, double value, const std::wstring& text);
  // The stages after the download; each runs on the thread that reports the stage before.
  void StartUninstaller();
  void RunPackage();
  // Makes the checked package runnable; false when it is no longer the file that was
  // checked (see PreparePackage in the source).
  bool PreparePackage();
  void CleanupPackage();
  // The publisher's signature of the downloaded package, asked of the downloader that
  // reports its success; true when it may run (or no keys are set). A refusal is reported.
  bool CheckSignature();

  // Moves to `next` unless Stop() came first; then the pipeline goes idle instead (and the
  // package is cleaned up) and false is returned.
  bool Advance(Stage next);
  void SetStage(Stage stage);
  bool Stopped() const;

  StageCallback stageCallback_;
  const PipelineOptions options_;
  std::wstring url_;
  std::wstring oldUninstallerPath_;
  std::wstring installDir_;
  std::wstring packageFile_;
  std::wstring installLanguage_;
  bool desktopShortcut_;
  bool quickLaunch_;
  bool adminAccount_;
  bool processAdmin_ = false;
  // The publisher's keys; none when the setting is empty. A setting that names no valid key
  // leaves an empty list: every package is then refused.
  std::optional<Utils::PublisherKeys> publisherKeys_;
  // Ends a signature fetch at once; set by Stop() and the destructor.
  std::atomic<bool> signatureStop_{false};
  // The downloader whose reports arrive (alive while it reports, see Stop()).
  CDownloader* reportingDownloader_ = nullptr;

  // The stage in progress, and whether Stop() was called; guarded, since Stop() runs on the
  // owner's thread while a stage report may be handled on a worker.
  mutable std::mutex stageMutex_;
  std::condition_variable stageChanged_;
  Stage stage_ = Stage::kIdle;
  bool stopped_ = false;
  bool oldVersionRemoved_ = false;

  // Declared in the reverse of the order they run and are released in.
  std::unique_ptr<CInstaller> packageRunner_;
  std::unique_ptr<UnInstaller> uninstallRunner_;
  std::unique_ptr<CDownloader> downloader_;
};
