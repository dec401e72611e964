// The reactions to the install pipeline's stage reports that every front end shares (the
// wizard window and the unattended mode): the progress figure, the records of the
// installation, the analytics reports of the download and install stages, and what the
// package asks for once it has installed (the product to start, the delays of the window).
//
// It shows nothing and runs on the front end's own thread. The front end's stage callback
// only copies a report and hands it over (a window message, a queue); the front end then
// passes it here and shows what the returned reaction tells.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "analytics/installer/installer_analytics.h"
#include "install/download_installer.h"
#include "session/install_records.h"
#include "session/progress_detail.h"
#include "session/progress_model.h"

class InstallSession {
 public:
  // What the reports so far decided.
  enum class Outcome {
    kPending,                    // nothing yet: more reports follow
    kInstalled,                  // installed and recorded
    kInstalledNotRecorded,       // installed; the registry record could not be written
    kInstalledWithoutSetIni,     // installed and recorded; its set.ini could not be written
    kDownloadFailed,             // the download failed (value: its code)
    kIntegrityFailed,            // the download failed; the package's checksum did not match
    kUntrustedCertificate,       // the download failed: a server's certificate is not trusted
    kNoTrustedCertificates,      // the download failed: the system trusts no certificate
    kSignatureRefused,           // the package's publisher signature was refused (value: why)
    kUninstallFailed,            // the earlier version could not be removed (text: why)
    kInstallFailed,              // the package installer failed (text: why, maybe empty)
    kInstallFailedAfterRemoval,  // the same, after the earlier version had been removed
  };

  // What one report changed, for the front end to show.
  struct Reaction {
    std::optional<ProgressDisplay> progress;  // the bar moved or its text changed
    std::optional<std::wstring> detail;       // the detail line's new text ("": none)
    Outcome outcome = Outcome::kPending;
  };

  // `abValue` is the A/B group every analytics report carries; `downloadScale` and
  // `progressFormat` are those of ProgressModel.
  InstallSession(double downloadScale, std::wstring abValue, std::wstring progressFormat = L"");

  InstallRecords& Records() { return records_; }

  // The progress texts in the interface language, used from the next report on.
  void SetProgressTexts(const ProgressTexts& texts) {
    progress_.SetTexts(texts);
    detail_.SetTexts(texts);
  }

  // An install request into `installDir` was accepted; the pipeline starts next.
  void OnInstallStarting(std::wstring installDir);

  // Takes one report of `pipeline`, in the order the pipeline made them.
  Reaction OnStageReport(int code, double value, const std::wstring& text,
                         const CDownloadInstaller& pipeline);

  // Another program said that the downloader started: reported at most once per run,
  // shared with the first download start.
  void OnDownloaderStarted();

  // The pipeline was stopped before it told an outcome. True when the earlier version had
  // been removed by then: Vaelquist is no longer installed, and its record is dropped.
  bool OnStopped(const CDownloadInstaller& pipeline);

  // The analytics reason of a failed download (code, downloader's text): the code and text,
  // the free space and write permission of the package's folder, and the network state.
  static std::wstring DownloadFailureReason(double code, const std::wstring& text,
                                            const std::wstring& packagePath);

  // Starts the product the package named: its start address, then its program.
  void LaunchProduct() const;
  // Whether the package asked for the product to be started right after the install.
  bool LaunchesProductWhenInstalled() const { return startupStyle_ == 1; }
  // Whether the package asked for the product to be started when the user leaves.
  bool LaunchesProductOnLeaving() const { return startupStyle_ == 2; }

  // The folder installed into: the one chosen, or the one the package reported.
  const std::wstring& InstallDir() const { return installDir_; }
  // The stage the reports handled so far tell of.
  CDownloadInstaller::Stage Stage() const { return stage_; }
  // The host of the last download failure that was one of trust ("" when none).
  const std::wstring& TrustFailureHost() const { return trustFailureHost_; }
  // Why the last package's signature was refused (a SignatureFailure, 0 when it was not),
  // and the report's text: the unknown key's id, or what failed.
  int SignatureFailure() const { return signatureFailure_; }
  const std::wstring& SignatureFailureText() const { return signatureFailureText_; }
  // The window's delays after a success, in milliseconds (0: none).
  unsigned TopShowDelayMs() const { return topShowDelayMs_; }
  unsigned AutoCloseDelayMs() const { return autoCloseDelayMs_; }

 private:
  void OnDownloadStart();
  Outcome OnDownloadFailed(double code, const std::wstring& text,
                           const CDownloadInstaller& pipeline);
  void OnTrustFailure(double value, const std::wstring& host);
  Outcome OnSignatureRefused(double value, const std::wstring& text);
  Outcome OnInstalled();
  Outcome OnInstallFailed(double code, const std::wstring& text,
                          const CDownloadInstaller& pipeline);
  void Track(const std::wstring& name, float elapsedSeconds = 0.0f,
             const std::wstring& reason = L"") const;

  ProgressModel progress_;
  ProgressDetail detail_;
  InstallRecords records_;
  InstallerExtras extras_;
  std::wstring installDir_;
  std::wstring productExePath_;
  std::wstring uninstallEntry_;
  std::wstring startUrl_;
  int startupStyle_ = 0;
  unsigned topShowDelayMs_ = 3000;
  unsigned autoCloseDelayMs_ = 0xFFFFFFFFu;
  bool downloaderStartedReported_ = false;
  bool integrityFailed_ = false;  // the last download run's checksum did not match
  int trustFailure_ = 0;          // the last download run's DL_CODE_TRUST_FAILURE value
  std::wstring trustFailureHost_;
  int signatureFailure_ = 0;
  std::wstring signatureFailureText_;
  CDownloadInstaller::Stage stage_ = CDownloadInstaller::Stage::kDownloading;
};
