// The install pipeline's report vocabulary: the callback every stage reports through, the
// gate between a stage's workers and that callback, and every code a stage reports with.
//
// The downloaders, the runners and the pipeline speak it; the front ends (the wizard window,
// the unattended mode) listen to it. It sits below them all so that none of them depends on
// another to name a report.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// (code, value, text): the one way downloaders, runners and the pipeline report.
using StageCallback = std::function<void(int code, double value, const std::wstring& text)>;

// The downloaders' reports: DL_CODE_START first, then progress, and last exactly one of
// DL_CODE_SUCCESS, DL_CODE_FAIL or DL_CODE_RETRY.
enum DownloadCode : int {
  DL_CODE_START = 1001,     // value 1.0
  DL_CODE_PROGRESS = 1002,  // value: fraction done, 0.0 to 1.0
  DL_CODE_SUCCESS = 1003,   // text: "LibCurl" or "URLDownloadToFile"
  DL_CODE_FAIL = 1004,      // value: the last error code
  DL_CODE_RETRY = 1005,     // value: the last error code; 0.0 after a checksum mismatch
  DL_CODE_NOTICE = 1006,    // text: an integrity-check notice; another report follows
  // Just before a DL_CODE_FAIL whose last attempt failed for want of trust. Value: a
  // TrustFailure; text: the host whose certificate was to be checked.
  DL_CODE_TRUST_FAILURE = 1007,
  // The install pipeline's own, after DL_CODE_SUCCESS when publisher keys are set: the
  // package was refused for its signature and is not run. Value: a SignatureFailure; text:
  // the key id (16 upper-case hexadecimal digits) for DL_SIGNATURE_UNKNOWN_KEY, else what
  // failed. The pipeline's last report.
  DL_CODE_SIGNATURE_FAIL = 1008,
};

// The values of DL_CODE_SIGNATURE_FAIL.
enum SignatureFailure : int {
  DL_SIGNATURE_MISSING = 1,      // no signature found beside the package
  DL_SIGNATURE_UNKNOWN_KEY = 2,  // signed by a key that is not configured
  DL_SIGNATURE_MISMATCH = 3,     // the signature does not match the package
  DL_SIGNATURE_MALFORMED = 4,    // the signature file is not a signature file
};

// The values of DL_CODE_TRUST_FAILURE.
enum TrustFailure : int {
  DL_TRUST_UNTRUSTED = 1,  // the server's certificate is not trusted
  DL_TRUST_NO_STORE = 2,   // there are no trusted certificates to check it with
};

// The package runner's reports (install/installer_runner.h tells their values).
enum InstallCode : int {
  IST_CODE_START = 2001,
  IST_CODE_PROGRESS = 2002,
  IST_CODE_SUCCESS = 2003,
  IST_CODE_FAIL = 2004,
  IST_CODE_INSTALL_PATH = 3000,
  IST_CODE_EXE_PATH = 3001,
  IST_CODE_UNINSTALL_EXE = 3002,
  IST_CODE_UNINSTALL_ENTRY = 3003,
  IST_CODE_START_URL = 3004,
  IST_CODE_STARTUP_STYLE = 3005,
  IST_CODE_TOP_SHOW_DETENTION = 3007,
  IST_CODE_FINISH_CLOSE_DETENTION = 3008,
  IST_CODE_MESSAGE = 3009,
};

// The old version's uninstaller runner's reports (install/uninstaller_runner.h tells their
// values).
enum UninstallCode : int {
  UNIST_CODE_PROGRESS = 5002,
  UNIST_CODE_SUCCESS = 5003,
  UNIST_CODE_FAIL = 5004,
  UNIST_CODE_ERROR = 5005,
};

// The door between a stage's worker threads and its owner's callback. Workers report
// through it; the owner's side closes it when the stage is destroyed, and from then on no
// report gets through. Closing waits for a report in progress on another thread, so once
// Close returns the owner's callback is never entered again.
class ReportGate {
 public:
  explicit ReportGate(StageCallback callback)
      : callback_(std::make_shared<const StageCallback>(std::move(callback))) {}

  void Report(int code, double value, const std::wstring& text) {
    std::lock_guard lock(mutex_);
    // A copy of the pointer keeps the function alive through a Close made from inside it.
    std::shared_ptr<const StageCallback> callback = callback_;
    if (callback && *callback)
      (*callback)(code, value, text);
  }

  void Close() {
    std::lock_guard lock(mutex_);
    callback_.reset();
  }

 private:
  // Recursive, so a callback may call start() or report again on the same thread.
  std::recursive_mutex mutex_;
  std::shared_ptr<const StageCallback> callback_;
};
