/*
 * Classifies a transfer's libcurl code against the system TLS trust and records the failed host
 * only for a trust failure. Report maps a missing store or an untrusted connection to its value
 * and passes the host along.
 */
#include "download/trust_failure.h"

#include "platform/text_encoding.h"

TrustFailureNote TrustFailureNote::Of(CURL* handle, int code) {
  TrustFailureNote note;
  note.kind = platform::TlsTrustFailureOf(code, platform::SystemTlsTrust());
  if (note.kind != platform::TlsTrustFailure::kNone)
    note.host = platform::FailedHost(handle);
  return note;
}

void TrustFailureNote::Report(ReportGate& gate) const {
  if (kind == platform::TlsTrustFailure::kNone)
    return;
  const int value =
      kind == platform::TlsTrustFailure::kNoStore ? DL_TRUST_NO_STORE : DL_TRUST_UNTRUSTED;
  gate.Report(DL_CODE_TRUST_FAILURE, value, platform::Utf8ToWide(host));
}
