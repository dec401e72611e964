/*
 * Turns each stage report of the download-and-install pipeline into a Reaction. Every report first
 * moves the progress model and the detail line; then its code may store a path or delay the
 * package sent, send an analytics event, or decide an Outcome. Trust, signature and checksum
 * failures are kept per download run, cleared at each download start, and read when the
 * download-failed report arrives, so they count only if they come before it. Install records are
 * written at install start and again on success. Every analytics event carries the extras built in
 * the constructor.
 */
#include "session/install_session.h"

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "utils/debug_log.h"
#include "utils/hard_disk_manager.h"
#include "utils/network.h"
#include "utils/stage_reporting.h"

namespace {

constexpr double kBytesPerGiB = 1073741824.0;

// True when the notice contains either the md5 or the sha256 checksum phrase; any other notice
// gives false.
bool IsChecksumMismatch(const std::wstring& notice) {
  return notice.find(L"md5校验失败") != std::wstring::npos ||
         notice.find(L"sha256校验失败") != std::wstring::npos;
}

// The reason of a stage failure or notice: code and text.
std::wstring StageFailureReason(double code, const std::wstring& text) {
  // The code is truncated toward zero: code 404.9 with text "x" gives ":1.code=404；2.msg=x".
  return L":1.code=" + std::to_wstring(static_cast<long>(code)) + L"；2.msg=" + text;
}

// Whether a file can be made at `path`: an existing one is deleted (a file that cannot be
// deleted counts as no permission), otherwise one is created and deleted again.
bool CanWriteFileAt(const std::wstring& path) {
  if (path.empty())
    return false;
  // An existing file is not probed by writing. The result of deleting it is the answer, so after a
  // true result the file is gone.
  if (platform::PathExists(path))
    return platform::DeleteFile(path);
  const std::filesystem::path file(platform::WideToUtf8(path));
  bool created = false;
  {
    std::ofstream probe(file, std::ios::binary | std::ios::trunc);
    created = probe.is_open();
  }
  // The probe file is removed so the check leaves nothing behind; whether that delete succeeds
  // does not change the answer.
  if (created)
    platform::DeleteFile(path);
  return created;
}

// A delay in milliseconds from a package's report: within what the timers take.
unsigned DelayFrom(double value) {
  // The negated comparison makes NaN, zero and negatives all give 0. For example 2500.7 gives
  // 2500, and 5e9 saturates to 0xFFFFFFFF.
  if (!(value > 0.0))
    return 0;
  return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned>(value);
}

// Starts `argv` as a program of its own, each argument passed as it is (never through a
// shell), and leaves it running; logs when it cannot start.
void StartDetached(const std::vector<std::wstring>& argv) {
  platform::Process process;
  // The child is not waited for. Only a nonzero start error is logged, naming the first argument.
  if (int error = process.StartWithArguments(argv, {}); error != 0) {
    KT_LOG(L"InstallSession::LaunchProduct", __LINE__, L"cannot start %ls: %d\r\n",
           argv.front().c_str(), error);
  }
}

}  // namespace

// The extras map holds only the A/B entry, and every event sent through Track or the
// installer-view report carries it.
InstallSession::InstallSession(double downloadScale, std::wstring abValue,
                               std::wstring progressFormat)
    : progress_(downloadScale, std::move(progressFormat)), extras_{{L"AB", std::move(abValue)}} {}

void InstallSession::OnInstallStarting(std::wstring installDir) {
  installDir_ = std::move(installDir);
  trackInstallerView(extras_);
}

InstallSession::Reaction InstallSession::OnStageReport(int code, double value,
                                                       const std::wstring& text,
                                                       const CDownloadInstaller& pipeline) {
  Reaction reaction;
  const ProgressModel::Clock::time_point now = ProgressModel::Clock::now();
  // Both progress models see every report before the switch, whatever its code, so their state
  // stays in step. Reading the clock once gives both the same instant.
  reaction.progress = progress_.OnStageReport(code, value, now);
  reaction.detail = detail_.OnStageReport(code, now, pipeline.DownloadedSoFar());
  switch (code) {
    case DL_CODE_START:
      OnDownloadStart();
      break;
    case DL_CODE_SUCCESS:
      // Elapsed time runs from the DL_CODE_START the progress model saw; it is 0 when none was
      // seen.
      Track(L"大包下载完毕",
            static_cast<float>(progress_.DownloadElapsedSeconds(ProgressModel::Clock::now())));
      break;
    case DL_CODE_NOTICE:
      // The flag is assigned, not combined: a later notice without a checksum phrase clears it
      // before the failure report reads it.
      integrityFailed_ = IsChecksumMismatch(text);
      Track(L"下载失败原因", 0.0f, StageFailureReason(value, text));
      break;
    case DL_CODE_TRUST_FAILURE:
      OnTrustFailure(value, text);
      break;
    case DL_CODE_FAIL:
      reaction.outcome = OnDownloadFailed(value, text, pipeline);
      break;
    case DL_CODE_SIGNATURE_FAIL:
      reaction.outcome = OnSignatureRefused(value, text);
      break;
    case UNIST_CODE_PROGRESS:
      stage_ = CDownloadInstaller::Stage::kUninstalling;
      break;
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
      reaction.outcome = Outcome::kUninstallFailed;
      break;
    case IST_CODE_START:
      stage_ = CDownloadInstaller::Stage::kInstalling;
      // Install info is written with the directory known at this point. IST_CODE_INSTALL_PATH may
      // replace installDir_ later, and OnInstalled writes the info again with the final value.
      records_.WriteInstallInfo(installDir_);
      break;
    case IST_CODE_INSTALL_PATH:
      installDir_ = text;
      break;
    case IST_CODE_EXE_PATH:
      productExePath_ = text;
      break;
    case IST_CODE_UNINSTALL_ENTRY:
      uninstallEntry_ = text;
      break;
    case IST_CODE_START_URL:
      startUrl_ = text;
      break;
    case IST_CODE_STARTUP_STYLE:
      // Non-finite values read as style 0, which neither launch query accepts, since they test for
      // 1 and 2.
      startupStyle_ = std::isfinite(value) ? static_cast<int>(value) : 0;
      break;
    case IST_CODE_TOP_SHOW_DETENTION:
      topShowDelayMs_ = DelayFrom(value);
      break;
    case IST_CODE_FINISH_CLOSE_DETENTION:
      autoCloseDelayMs_ = DelayFrom(value);
      break;
    case IST_CODE_SUCCESS:
      Track(L"安装成功");
      // The success event is sent before the records are written, so it goes out even when
      // recording fails.
      reaction.outcome = OnInstalled();
      break;
    case IST_CODE_FAIL:
      reaction.outcome = OnInstallFailed(value, text, pipeline);
      break;
    default:
      break;
  }
  return reaction;
}

void InstallSession::OnDownloaderStarted() {
  // Sends this report only once per session. OnDownloadStart also calls this, so whichever comes
  // first sends it.
  if (downloaderStartedReported_)
    return;
  downloaderStartedReported_ = true;
  Track(L"下载器启动");
}

bool InstallSession::OnStopped(const CDownloadInstaller& pipeline) {
  // When nothing had been removed, this returns false and leaves the records untouched.
  if (!pipeline.OldVersionRemoved())
    return false;
  // The record must not send a later run to an uninstaller that is gone.
  records_.ForgetRemovedInstallation();
  return true;
}

std::wstring InstallSession::DownloadFailureReason(double code, const std::wstring& text,
                                                   const std::wstring& packagePath) {
  // The network is probed first, then the write check, which deletes any file already at
  // packagePath.
  const uint32_t network = Utils::CheckNetwork();
  const bool writable = CanWriteFileAt(packagePath);
  Utils::HardDiskManager disk;
  // With no package path, the free space stays whatever a fresh HardDiskManager reports.
  if (!packagePath.empty())
    disk.CheckFreeSpace(platform::FolderOf(packagePath));  // 0 when unreadable
  wchar_t freeGiB[64];
  // Free bytes are shown in GiB with two decimals: 5368709120 bytes gives "5.00".
  std::swprintf(freeGiB, std::size(freeGiB), L"%.2f",
                static_cast<double>(disk.GetFreeBytesAvailableToCaller()) / kBytesPerGiB);
  return L"1.code=" + std::to_wstring(static_cast<long>(code)) + L"；2.msg=" + text +
         L"；3.缓存磁盘容量=" + freeGiB + L"G；4.缓存读写权限=" + (writable ? L"可读" : L"无权限") +
         L"；5.服务器连接状态code=" + std::to_wstring(static_cast<int>(network));
}

void InstallSession::LaunchProduct() const {
  // Only a start address longer than five characters is opened. The program below is started as
  // well, independently of it.
  if (startUrl_.size() > 5)
    StartDetached({L"xdg-open", startUrl_});
  if (!productExePath_.empty() && platform::PathExists(productExePath_) &&
      !platform::IsDirectory(productExePath_)) {
    // A bare name would be looked up on PATH instead of the file just checked.
    const bool bare = productExePath_.find(L'/') == std::wstring::npos;
    // For example "game" becomes "./game", while "/opt/x/game" is passed unchanged.
    StartDetached({bare ? L"./" + productExePath_ : productExePath_});
  }
}

void InstallSession::OnDownloadStart() {
  // Resets the per-run failure state so that reports from an earlier download run cannot decide
  // this run's outcome.
  stage_ = CDownloadInstaller::Stage::kDownloading;
  integrityFailed_ = false;
  trustFailure_ = 0;
  trustFailureHost_.clear();
  signatureFailure_ = 0;
  signatureFailureText_.clear();
  OnDownloaderStarted();
  Track(L"开始下载大包");
}

InstallSession::Outcome InstallSession::OnDownloadFailed(double code, const std::wstring& text,
                                                         const CDownloadInstaller& pipeline) {
  Track(L"下载失败原因", 0.0f, DownloadFailureReason(code, text, pipeline.GetPackagePath()));
  // The analytics reason is sent first. Trust failures then take precedence over a checksum
  // mismatch in choosing the outcome.
  if (trustFailure_ == DL_TRUST_UNTRUSTED)
    return Outcome::kUntrustedCertificate;
  if (trustFailure_ == DL_TRUST_NO_STORE)
    return Outcome::kNoTrustedCertificates;
  return integrityFailed_ ? Outcome::kIntegrityFailed : Outcome::kDownloadFailed;
}

void InstallSession::OnTrustFailure(double value, const std::wstring& host) {
  // The value is kept for OnDownloadFailed. Any value other than DL_TRUST_NO_STORE is labelled as
  // an untrusted certificate.
  trustFailure_ = std::isfinite(value) ? static_cast<int>(value) : 0;
  trustFailureHost_ = host;
  const wchar_t* what = trustFailure_ == DL_TRUST_NO_STORE ? L"没有可信证书:" : L"证书不受信任:";
  Track(L"下载失败原因", 0.0f, StageFailureReason(value, what + host));
}

InstallSession::Outcome InstallSession::OnSignatureRefused(double value, const std::wstring& text) {
  signatureFailure_ = std::isfinite(value) ? static_cast<int>(value) : 0;
  signatureFailureText_ = text;
  const wchar_t* what = L"签名缺失:";
  // Values that match no case, including 0, keep the missing-signature label.
  switch (signatureFailure_) {
    case DL_SIGNATURE_UNKNOWN_KEY:
      what = L"签名密钥未知:";
      break;
    case DL_SIGNATURE_MISMATCH:
      what = L"签名不匹配:";
      break;
    case DL_SIGNATURE_MALFORMED:
      what = L"签名文件无效:";
      break;
    default:
      break;
  }
  Track(L"下载失败原因", 0.0f, StageFailureReason(value, what + text));
  return Outcome::kSignatureRefused;
}

InstallSession::Outcome InstallSession::OnInstalled() {
  // Both writes are attempted even when the first fails. A failed record outweighs a missing
  // set.ini in the outcome.
  const bool recorded = records_.WriteInstallRecord(installDir_, uninstallEntry_);
  const bool setIniWritten = records_.WriteInstallInfo(installDir_).setIniWritten;
  if (!recorded)
    return Outcome::kInstalledNotRecorded;
  return setIniWritten ? Outcome::kInstalled : Outcome::kInstalledWithoutSetIni;
}

InstallSession::Outcome InstallSession::OnInstallFailed(double code, const std::wstring& text,
                                                        const CDownloadInstaller& pipeline) {
  Track(L"安装失败原因", 0.0f, StageFailureReason(code, text));
  // OnStopped drops the record when the earlier version had already been removed, and its answer
  // picks between the two outcomes.
  return OnStopped(pipeline) ? Outcome::kInstallFailedAfterRemoval : Outcome::kInstallFailed;
}

void InstallSession::Track(const std::wstring& name, float elapsedSeconds,
                           const std::wstring& reason) const {
  // Every event carries extras_, so all reports share the A/B group.
  trackInstallerTask(name, elapsedSeconds, reason, extras_);
}
