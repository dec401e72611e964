// The single-stream downloader: one HTTP(S) transfer through CurlClient on a control thread
// of its own, retried with resumption, then checked against the digest (MD5 or SHA-256)
// the final address carries. Retries that bring new bytes do not spend the retry budget.
// A part left by an earlier run is resumed when its resume record vouches for it.
//
// Reports, in order: DL_CODE_START, DL_CODE_PROGRESS while bytes arrive, a DL_CODE_NOTICE
// about the checksum when there is one, and last exactly one of DL_CODE_SUCCESS,
// DL_CODE_FAIL (after a DL_CODE_TRUST_FAILURE when the last attempt was refused for want of
// trust) or DL_CODE_RETRY (at most once per object, after a checksum mismatch). The
// owner answers DL_CODE_RETRY by calling start() again, from inside the callback if it
// likes: the next run resumes the client's state.
//
// Destroying the downloader closes its report gate first (no report reaches the owner
// afterwards), stops a running transfer at its next progress evaluation and waits for the
// control thread. What the thread uses lives in a shared state, so a downloader destroyed
// from inside its own callback is safe too.
#pragma once

#include <memory>
#include <string>

#include "download/downloader.h"

namespace Utils {
class Thread;
}

class CCurlDownloader : public CDownloader {
 public:
  // `prehash`: also compute the package's BLAKE2b-512 as it arrives (StreamedPrehash).
  CCurlDownloader(StageCallback callback, std::wstring url, std::wstring savePath,
                  bool prehash = false);
  ~CCurlDownloader() override;
  CCurlDownloader(const CCurlDownloader&) = delete;
  CCurlDownloader& operator=(const CCurlDownloader&) = delete;

  // Starts a run on a new control thread named "ABDEF" and returns at once. Waits for the
  // previous run's thread first, unless called on that very thread (the retry restart):
  // then that run ends on its own.
  void start() override;
  // The bytes of the package on disk (a part resumed from an earlier run included).
  DownloadProgress Progress() const override;
  std::string FinalUrl() const override;
  std::string StreamedPrehash() const override;

 private:
  struct Shared;

  static void RunControl(Shared& shared);
  static void FinishWithChecksum(Shared& shared);
  static void ForwardProgress(void* user, double speed, double reserved, double percent);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Utils::Thread> current_;
};
