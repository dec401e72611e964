/*
 * Fetches a package's detached signature file with libcurl and turns the outcome into a refusal or
 * an accepted package. FetchSignatureFile repeats FetchOnce on one easy handle while attempts
 * fail, spending the shared retry budget and pausing between tries. OnBody caps the body and
 * OnProgress aborts on the stop flag; both reach the same Receiver through their user pointers.
 * CheckPackageSignature appends the suffix to the final address and maps each fetch status to a
 * refusal. It then parses and verifies the file against the publisher keys and, when the trusted
 * comment names a file, compares that name with the address's last segment.
 */
#include "download/signature_check.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>

#include "download/transfer_limits.h"
#include "platform/curl_handles.h"
#include "platform/tls_trust.h"
#include "utils/debug_log.h"

namespace Utils {

namespace {

constexpr wchar_t kTag[] = L"CheckPackageSignature";
constexpr long kConnectTimeoutSeconds = 60;
constexpr std::string_view kSignatureSuffix = ".minisig";

// Shared by both callbacks of one transfer; `stop` must point at a live flag before any transfer
// starts, because OnProgress reads it without a null check.
struct Receiver {
  std::string body;
  bool tooLarge = false;
  const std::atomic<bool>* stop = nullptr;
};

// The cap is tested before appending, so `body` never grows past kMaxSignatureFileBytes. Returning
// fewer bytes than offered makes libcurl end with a write error, which FetchOnce reads as too
// large through `tooLarge`.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  const size_t bytes = size * count;
  if (receiver->body.size() + bytes > kMaxSignatureFileBytes) {
    receiver->tooLarge = true;
    return 0;  // ends the transfer: the rest is never read
  }
  receiver->body.append(data, bytes);
  return bytes;
}

// A nonzero return makes libcurl abort the transfer. FetchOnce then tests the stop flag before any
// other outcome, so the abort is reported as stopped, not as a failure.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Receiver*>(user)->stop->load() ? 1 : 0;
}

// One attempt; fills `result` and returns it.
void FetchOnce(CURL* handle, const std::string& address, Receiver& receiver,
               SignatureFetch& result) {
  // The reset drops every option of the previous attempt, and the receiver is cleared so a retry
  // never keeps bytes or the size flag of an earlier try.
  curl_easy_reset(handle);
  receiver.body.clear();
  receiver.tooLarge = false;
  // Option codes are ORed. When any is nonzero, perform is skipped and the OR itself becomes the
  // attempt's code, so curlCode need not be one libcurl value.
  int codes = 0;
  codes |= curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  codes |= FollowRedirects(handle);
  // "identity" asks for the body without content encoding, so the bytes counted against the cap
  // and parsed are the file as served.
  codes |= curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "identity");
  // HTTP statuses of 400 and above become transfer errors, so an error page is never taken as a
  // signature body.
  codes |= curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  codes |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // An announced length beyond the cap is refused before the body.
  codes |= curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                            static_cast<curl_off_t>(kMaxSignatureFileBytes));
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);
  codes |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &receiver);
  codes |= ApplyStallLimit(handle);
  codes |= platform::ApplyTlsTrust(handle);
  const int code = codes != 0 ? codes : curl_easy_perform(handle);
  long status = 0;
  // Stays 0 when no response arrived, for example after a failed connection; the refusal detail
  // then leaves out the HTTP part.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  result.curlCode = code;
  result.httpStatus = status;
  // Order matters: stop wins over every other outcome, and size wins over success. Only 404, 410
  // or an unreadable local file count as not found, which is not retried; for example, an HTTP 503
  // falls to kFailed and is retried.
  if (receiver.stop->load()) {
    result.status = SignatureFetch::Status::kStopped;
  } else if (receiver.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.status = SignatureFetch::Status::kTooLarge;
  } else if (code == CURLE_OK) {
    result.status = SignatureFetch::Status::kFetched;
    result.body = std::move(receiver.body);
  } else if (status == 404 || status == 410 || code == CURLE_FILE_COULDNT_READ_FILE) {
    result.status = SignatureFetch::Status::kNotFound;
  } else {
    result.status = SignatureFetch::Status::kFailed;
  }
}

}  // namespace

// When no handle can be made, the default result (kFailed, code 0) is returned, which the check
// reports as a missing signature.
SignatureFetch FetchSignatureFile(const std::string& address, const std::atomic<bool>& stop) {
  SignatureFetch result;
  platform::CurlEasyHandle handle(curl_easy_init());
  if (!handle)
    return result;
  Receiver receiver;
  receiver.stop = &stop;
  // With a budget of 12 and a cost of 2, at most six attempts run, with five pauses of kRetryPause
  // between them.
  for (int budget = kRetryBudget;;) {
    FetchOnce(handle.get(), address, receiver, result);
    if (result.status != SignatureFetch::Status::kFailed)
      return result;
    KT_LOG(kTag, __LINE__, L"signature fetch failed: %d (HTTP %ld)\r\n", result.curlCode,
           result.httpStatus);
    budget -= kFailedAttemptCost;
    if (budget <= 0)
      return result;
    // Sleeps in short steps so that a stop is seen soon.
    const auto until = std::chrono::steady_clock::now() + kRetryPause;
    // The pause is slept in 20 ms steps, so a stop is seen within about one step and reported as
    // kStopped.
    while (std::chrono::steady_clock::now() < until) {
      if (stop.load()) {
        result.status = SignatureFetch::Status::kStopped;
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

SignatureCheck CheckPackageSignature(const PublisherKeys& keys, const std::string& finalUrl,
                                     const std::string& packagePath,
                                     const std::optional<Prehash>& prehash,
                                     const std::atomic<bool>& stop) {
  SignatureCheck check;
  // An address ending in "a.exe" yields one ending in "a.exe.minisig".
  const std::string address = finalUrl + std::string(kSignatureSuffix);
  const SignatureFetch fetch = FetchSignatureFile(address, stop);
  switch (fetch.status) {
    case SignatureFetch::Status::kStopped:
      check.stopped = true;
      return check;
    // Both outcomes count as a missing signature; the detail carries the last attempt's libcurl
    // code and the HTTP status when there was one.
    case SignatureFetch::Status::kNotFound:
    case SignatureFetch::Status::kFailed:
      check.refusal = SignatureRefusal::kMissing;
      check.detail = address + " could not be fetched (code " + std::to_string(fetch.curlCode) +
                     (fetch.httpStatus != 0 ? ", HTTP " + std::to_string(fetch.httpStatus) : "") +
                     ")";
      return check;
    case SignatureFetch::Status::kTooLarge:
      check.refusal = SignatureRefusal::kMalformed;
      check.detail = "larger than " + std::to_string(kMaxSignatureFileBytes) + " bytes";
      return check;
    case SignatureFetch::Status::kFetched:
      break;
  }
  std::string error;
  const std::optional<SignatureFile> file = SignatureFile::Parse(fetch.body, &error);
  if (!file) {
    check.refusal = SignatureRefusal::kMalformed;
    check.detail = error;
    return check;
  }
  // Copied before verification, so the caller gets the comment even when the signature is refused.
  check.trustedComment = file->trustedComment;
  // Logged before it is verified, so as a line of its own whatever it holds.
  std::string shown = file->trustedComment;
  // Every control byte except tab, and DEL, becomes '?', so a CR or LF in the comment cannot start
  // a log line of its own; bytes from 0x80 up are kept.
  for (char& c : shown) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
      c = '?';
  }
  KT_LOG(kTag, __LINE__, L"trusted comment: %hs\r\n", shown.c_str());
  std::string detail;
  // kUnreadable is reported the same way as kMismatch, with VerifySignature's own detail.
  switch (VerifySignature(*file, keys, packagePath, prehash, &detail)) {
    case SignatureVerdict::kValid:
      break;
    case SignatureVerdict::kUnknownKey:
      check.refusal = SignatureRefusal::kUnknownKey;
      check.detail = KeyIdText(file->keyId);
      return check;
    case SignatureVerdict::kMismatch:
    case SignatureVerdict::kUnreadable:
      check.refusal = SignatureRefusal::kMismatch;
      check.detail = detail;
      return check;
  }
  // The comment is covered by the signature: a file it names is the one that was signed.
  if (const std::optional<std::string> name = file->SignedFileName()) {
    const std::string segment = LastPathSegment(finalUrl);
    if (*name != segment) {
      check.refusal = SignatureRefusal::kMismatch;
      check.detail = "signed as \"" + *name + "\", downloaded as \"" + segment + "\"";
      return check;
    }
  }
  // Reaching here leaves refusal at kNone and stopped false: the package is accepted.
  return check;
}

}  // namespace Utils
