// Why a download's connection could not be trusted, kept by a downloader from its last
// attempt and told to the owner (DL_CODE_TRUST_FAILURE) just before its final failure.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/tls_trust.h"
#include "utils/stage_reporting.h"

struct TrustFailureNote {
  platform::TlsTrustFailure kind = platform::TlsTrustFailure::kNone;
  std::string host;

  // What the transfer on `handle` that ended with `code` says; read before the handle is
  // reset. The process's store is the one the handle was made with.
  static TrustFailureNote Of(CURL* handle, int code);

  // Reports the note through `gate`, unless it is of no trust failure.
  void Report(ReportGate& gate) const;
};
