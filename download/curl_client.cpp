#include "download/curl_client.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <string_view>
#include <system_error>

#include "download/checksum.h"
#include "download/part_file.h"
#include "download/transfer_limits.h"
#include "platform/text_encoding.h"
#include "platform/tls_trust.h"
#include "utils/debug_log.h"
#include "utils/text.h"

namespace {

// Set once at start-up, read by every transfer's thread.
std::atomic<CurlClient::ReportHook> g_reportHook{nullptr};

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kReceiveBufferBytes = 512 * 1024;
// Fewer write calls than libcurl's pieces would make, and little lost when the process is
// killed: what a buffer held is asked for again by the next run.
constexpr size_t kWriteBufferBytes = 128 * 1024;
constexpr long kKeepAliveSeconds = 10;
constexpr size_t kMaxErrorTextLength = 200;

// libcurl's text for a code; the negative codes of Start get its text for an unknown code.
const char* CurlText(int code) {
  if (code < 0 || code >= CURL_LAST)
    return "Unknown error";
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

bool IsHttp(const std::string& address) {
  auto starts = [&](const char* scheme) {
    const std::string_view prefix(scheme);
    return address.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), address.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return starts("http://") || starts("https://");
}

// The size of the whole entity an answer carries (part of); -1 when it does not say.
int64_t EntityLength(const ResponseCheck::Answer& answer) {
  if (answer.status != 206)
    return answer.contentLength;
  const auto range = ResponseCheck::ParseContentRange(answer.contentRange);
  return range ? range->total : -1;
}

}  // namespace

CurlClient::CurlClient(std::wstring url, std::wstring savePath, void* user, ProgressHook hook)
    : url_(std::move(url)),
      savePath_(std::move(savePath)),
      user_(user),
      hook_(hook),
      recordFile_(SavePath()) {}

CurlClient::~CurlClient() {
  Stop();
  if (!record_ && !savePath_.empty()) {
    std::remove(PartPath().c_str());
    recordFile_.Remove();
  }
}

void CurlClient::Stop() {
  stop_ = true;
}

std::string CurlClient::LibraryAddress() const {
  if (url_.rfind(L"file:///", 0) == 0)
    return Utils::ToNarrow(url_, platform::kCodePageAnsi);
  return Utils::ToNarrow(url_, platform::kCodePageUtf8);
}

std::string CurlClient::SavePath() const {
  return Utils::ToNarrow(savePath_, platform::kCodePageAnsi);
}

std::string CurlClient::PartPath() const {
  return Utils::ToNarrow(savePath_ + L".part", platform::kCodePageAnsi);
}

void CurlClient::AdoptEarlierPart() {
  const std::optional<ResumeRecord::Entity> entity = recordFile_.Load();
  const PartFile part = PartFile::OpenForReading(PartPath());
  if (entity && part.IsOpen() && part.Size() > 0 && part.Size() < entity->length) {
    record_ = entity;
    received_ = part.Size();
    return;
  }
  DiscardPart();
}

void CurlClient::DiscardPart() {
  std::remove(PartPath().c_str());
  record_.reset();
  recordFile_.Remove();
  received_ = 0;
  bestPartSize_ = 0;
}

int CurlClient::Start() {
  KT_LOG(L"CurlClient::Start", __LINE__, L"start download\r\n");
  progressed_ = false;
  streamedDigest_.clear();
  streamedPrehash_.clear();
  trustFailure_ = {};
  int result = EnsureHandle() ? Fetch() : kNoEasyHandle;
  KT_LOG(L"CurlClient::Start", __LINE__, L"error:%d:%hs\r\n", result, CurlText(result));
  // The rename replaces whatever name is at the save path (a link too) instead of writing
  // through it. A complete package that cannot be put in its place is a failed transfer,
  // never a success without a package; the part file stays for the next attempt.
  if (result == 0 && std::rename(PartPath().c_str(), SavePath().c_str()) != 0)
    result = CURLE_WRITE_ERROR;
  if (result == 0) {
    record_.reset();
    recordFile_.Remove();
    bestPartSize_ = 0;  // a retry after a checksum mismatch starts a new part
  }
  KT_LOG(L"CurlClient::Start", __LINE__, L"end download\r\n");
  return result;
}

int CurlClient::Fetch() {
  const std::string address = LibraryAddress();
  // Other schemes give no status line to judge the answer by: the probes learn the size.
  if (!IsHttp(address) && !Known()) {
    if (const int result = Probe(address))
      return result;
  }
  const bool firstContact = !Known();
  int result = Transfer(firstContact);
  if (firstContact && refusal_ == Refusal::kNoLength) {
    // The answer named no length; the separate probes may still learn one.
    result = Probe(address);
    if (result == 0)
      result = Transfer(false);
  }
  if (result == 0 && digest_ && digest_->Length() == partSize_)
    streamedDigest_ = digest_->Finish();
  if (result == 0 && prehashDigest_ && prehashDigest_->Length() == partSize_)
    streamedPrehash_ = prehashDigest_->Finish();
  return result;
}

int CurlClient::Probe(const std::string& address) {
  // A probe that stalled ends the attempt with the time-out code: the next probe would only
  // stall as long again.
  auto stalled = [this] { return probeCode_ == CURLE_OPERATION_TIMEDOUT; };
  if (Known())
    return 0;
  if (CURL* handle = Head(address)) {
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    realUrl_ = effective ? effective : "";
    knownLength_ = GetDownloadFileLength(handle);
  }
  if (stalled())
    return CURLE_OPERATION_TIMEDOUT;
  if (!Known()) {
    realUrl_ = GetRealUrl_Str(address);
    if (stalled())
      return CURLE_OPERATION_TIMEDOUT;
    if (!realUrl_.empty())
      knownLength_ = GetDownloadFileLength_Str(realUrl_);
    if (stalled())
      return CURLE_OPERATION_TIMEDOUT;
  }
  if (!Known())
    return kSizeUnknownOrSmall;
  total_ = static_cast<int64_t>(knownLength_);
  return 0;
}

int CurlClient::Transfer(bool firstContact) {
  PartFile part = PartFile::OpenForAppend(PartPath());
  if (!part.IsOpen()) {
    const std::string text = std::generic_category().message(part.Error());
    lastErrorText_ = Utils::ToWide(text, platform::kCodePageAnsi).substr(0, kMaxErrorTextLength);
    return kPartFileNotOpened;
  }
  // What an earlier attempt left in the part is asked for no more.
  resumeOffset_ = part.Size();
  partSize_ = resumeOffset_;
  bestPartSize_ = std::max(bestPartSize_, partSize_);
  received_ = partSize_;
  PartFile::Stream stream = part.TakeStream();
  std::setvbuf(stream.get(), nullptr, _IOFBF, kWriteBufferBytes);
  // The body is stored exactly as received, so it must come unencoded. A part a record
  // vouches for is resumed only if the server still has that very entity.
  HeaderList headers;
  auto add = [&headers](const std::string& line) {
    if (curl_slist* longer = curl_slist_append(headers.get(), line.c_str())) {
      headers.release();
      headers.reset(longer);
    }
  };
  add("Connection: keep-alive");
  add("Accept-Encoding: identity");
  if (resumeOffset_ > 0 && record_)
    add("If-Range: " + record_->IfRange());

  const std::string address = firstContact ? LibraryAddress() : realUrl_;
  partFile_ = stream.get();
  accepted_ = !IsHttp(address);  // an answer without a status line is taken as it comes
  refusal_ = Refusal::kNone;
  ResponseCheck check([this](const ResponseCheck::Answer& answer) { return Judge(answer); });
  curl_easy_reset(handle_.get());
  int result = SetTransferOptions(address, headers.get()) | check.Attach(handle_.get());
  if (result == 0) {
    result = curl_easy_perform(handle_.get());
    trustFailure_ = TrustFailureNote::Of(handle_.get(), result);
  }
  partFile_ = nullptr;
  const bool closed = std::fclose(stream.release()) == 0;
  if (result == 0 && !closed)
    result = CURLE_WRITE_ERROR;
  if (check.Refused())
    KT_LOG(L"CurlClient::Transfer", __LINE__, L"not the package: refused\r\n");
  if (refusal_ == Refusal::kStartOver)
    DiscardPart();
  if (firstContact && !accepted_)
    return FirstContactFailed(result, check);
  return result;
}

int CurlClient::FirstContactFailed(int result, const ResponseCheck& check) {
  if (check.Refused() && refusal_ == Refusal::kNone)
    return result;  // the package's answer, but not in a form that can be stored
  // Not the package at all: no part is left for it, as no transfer began.
  if (partSize_ == 0)
    std::remove(PartPath().c_str());
  if (refusal_ == Refusal::kTooSmall || refusal_ == Refusal::kNoLength)
    return kSizeUnknownOrSmall;
  if (check.Refused())
    return result;
  // No answer that could be judged: an error status, none at all, or a stall. Reported
  // once, as the size probes would have.
  long status = 0;
  curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (!stop_ && (status < 200 || status > 399))
    ReportProbeFailure(status);
  return result == CURLE_OPERATION_TIMEDOUT ? result : kSizeUnknownOrSmall;
}

bool CurlClient::Judge(const ResponseCheck::Answer& answer) {
  if (answer.status < 200 || answer.status >= 300)
    return false;
  char* effective = nullptr;
  curl_easy_getinfo(handle_.get(), CURLINFO_EFFECTIVE_URL, &effective);
  const std::string address = effective ? effective : realUrl_;
  if (!Known()) {
    // The first answer stands in for the size probes.
    const int64_t length = EntityLength(answer);
    if (length < 0) {
      refusal_ = Refusal::kNoLength;
      return false;
    }
    if (static_cast<double>(length) < kMinimumLength) {
      refusal_ = Refusal::kTooSmall;
      return false;
    }
    realUrl_ = address;
    knownLength_ = static_cast<double>(length);
    total_ = length;
  }
  if (!ResponseCheck::IsIdentity(answer.contentEncoding))
    return false;
  accepted_ = resumeOffset_ > 0 && answer.status == 206 ? TakeRange(answer, address)
                                                        : TakeWhole(answer, address);
  return accepted_;
}

bool CurlClient::TakeRange(const ResponseCheck::Answer& answer, const std::string& address) {
  const int64_t length = static_cast<int64_t>(knownLength_);
  const auto range = ResponseCheck::ParseContentRange(answer.contentRange);
  const bool asked =
      range && range->first == resumeOffset_ && range->last == length - 1 && range->total == length;
  const bool recorded =
      !record_ || (Utils::GetUrlMd5(address) == record_->checksum && length == record_->length);
  if (!asked || !recorded) {
    refusal_ = Refusal::kStartOver;
    return false;
  }
  HashKeptBytes(Utils::DigestKindOf(Utils::GetUrlMd5(address)));
  return true;
}

bool CurlClient::TakeWhole(const ResponseCheck::Answer& answer, const std::string& address) {
  if (resumeOffset_ > 0 && answer.status != 200) {
    refusal_ = Refusal::kStartOver;
    return false;
  }
  if (answer.contentLength >= 0) {
    if (static_cast<double>(answer.contentLength) < kMinimumLength)
      return false;
    knownLength_ = static_cast<double>(answer.contentLength);
    total_ = answer.contentLength;
  }
  if (resumeOffset_ > 0) {
    // The whole entity came instead of the rest: it changed, or ranges are not served. It
    // is taken from byte 0 right here rather than asked for again.
    if (::ftruncate(fileno(partFile_), 0) != 0)
      return false;
    resumeOffset_ = 0;
    partSize_ = 0;
    received_ = 0;
  }
  digest_ =
      std::make_unique<Utils::BackgroundDigest>(Utils::DigestKindOf(Utils::GetUrlMd5(address)));
  if (prehash_)
    prehashDigest_ = std::make_unique<Utils::BackgroundDigest>(Utils::DigestKind::kBlake2b512);
  StoreRecord(answer, address);
  return true;
}

void CurlClient::HashKeptBytes(Utils::DigestKind kind) {
  KeepFed(digest_, kind);
  // The signature's prehash runs on a thread of its own beside the digest's.
  if (prehash_)
    KeepFed(prehashDigest_, Utils::DigestKind::kBlake2b512);
}

void CurlClient::KeepFed(std::unique_ptr<Utils::BackgroundDigest>& digest, Utils::DigestKind kind) {
  if (digest && digest->Kind() == kind && digest->Length() == resumeOffset_)
    return;  // fed as the bytes were written in this run
  digest = std::make_unique<Utils::BackgroundDigest>(kind);
  if (kind == Utils::DigestKind::kNone)
    return;
  PartFile part = PartFile::OpenForReading(PartPath());
  // A part that cannot be read back leaves the digest short: the package is then read
  // once it is complete.
  if (part.IsOpen() && part.Size() == resumeOffset_) {
    PartFile::Stream stream = part.TakeStream();
    digest->UpdateFromFile(fileno(stream.get()), 0, resumeOffset_);
  }
}

void CurlClient::StoreRecord(const ResponseCheck::Answer& answer, const std::string& address) {
  const ResumeRecord::Entity entity{Utils::GetUrlMd5(address), static_cast<int64_t>(knownLength_),
                                    answer.etag, answer.lastModified};
  if (entity.Resumable() && recordFile_.Store(entity)) {
    record_ = entity;
    return;
  }
  record_.reset();
  recordFile_.Remove();
}

size_t CurlClient::OnBody(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CurlClient*>(client);
  const size_t bytes = size * count;
  if (!self->accepted_ || std::fwrite(data, 1, bytes, self->partFile_) != bytes)
    return 0;
  if (self->digest_)
    self->digest_->Update(data, bytes);
  if (self->prehashDigest_)
    self->prehashDigest_->Update(data, bytes);
  self->partSize_ += static_cast<int64_t>(bytes);
  self->received_ = self->partSize_;
  if (self->partSize_ > self->bestPartSize_) {
    self->bestPartSize_ = self->partSize_;
    self->progressed_ = true;
  }
  return bytes;
}

int CurlClient::SetTransferOptions(const std::string& address, curl_slist* headers) {
  CURL* handle = handle_.get();
  int codes = 0;
  codes |= curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  codes |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  codes |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  codes |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  codes |= curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
  codes |= curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  codes |= Utils::FollowRedirects(handle);
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlClient::OnBody);
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  codes |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlClient::ProgressCallback);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  codes |= curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  codes |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  codes |= curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  codes |= Utils::ApplyStallLimit(handle);
  codes |= platform::ApplyTlsTrust(handle);
  // A range rather than a resume offset: a whole answer is then the server's to give (the
  // judge takes it from byte 0) instead of an error. 64-bit for packages of 2 GiB or more.
  if (resumeOffset_ > 0) {
    const std::string range = std::to_string(resumeOffset_) + "-";
    codes |= curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
  }
  return codes;
}

int CurlClient::ProgressCallback(void* client, curl_off_t downloadTotal, curl_off_t downloadNow,
                                 curl_off_t, curl_off_t) {
  return static_cast<CurlClient*>(client)->Evaluate(downloadTotal, downloadNow);
}

int CurlClient::AbortCheck(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CurlClient*>(client)->stop_ ? 1 : 0;
}

int CurlClient::Evaluate(curl_off_t downloadTotal, curl_off_t downloadNow) {
  if (stop_)
    return 1;
  // Nothing before the package's own answer counts: a redirect's body is not progress.
  if (!accepted_)
    return 0;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now <= lastReportTime_)
    return 0;

  curl_off_t bytesPerSecond = 0;
  curl_easy_getinfo(handle_.get(), CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond);
  const double speed = static_cast<double>(bytesPerSecond);
  double percent = 0.0;
  if (knownLength_ > kMinimumLength) {
    // Counts what earlier runs left in the part file: a resumed run goes on from there.
    const int64_t kept = resumeOffset_ > 0 ? resumeOffset_ : 0;
    percent = static_cast<double>(downloadNow + kept) / knownLength_ * 100.0;
  } else {
    if (downloadNow <= 0 || downloadTotal <= 0)
      return 0;
    percent = static_cast<double>(downloadNow) * 100.0 / static_cast<double>(downloadTotal);
  }
  if (percent == 0.0)
    return 0;
  // Only a report uses up the second: the calls before the answer report nothing.
  lastReportTime_ = now;
  if (hook_)
    hook_(user_, speed, 0.0, percent);
  if (downloadTotal != 0) {
    KT_LOG(L"CurlClient::ProgressCallback", __LINE__, L" %lldM %lldM   progress:%f%%  speed:%f \n",
           static_cast<long long>(downloadNow / 1048576),
           static_cast<long long>(downloadTotal / 1048576), percent, speed / 1024);
  }
  return 0;
}

int CurlClient::SetProbeOptions(const std::string& address) {
  CURL* handle = handle_.get();
  curl_easy_reset(handle);
  int codes = 0;
  codes |= curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  codes |= curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
  codes |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  codes |= Utils::ApplyStallLimit(handle);
  codes |= platform::ApplyTlsTrust(handle);
  // A probe that hangs must not hold up an owner that is going away.
  codes |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlClient::AbortCheck);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  return codes;
}

bool CurlClient::EnsureHandle() {
  if (!handle_)
    handle_.reset(curl_easy_init());
  return handle_ != nullptr;
}

CURL* CurlClient::Head(std::string address) {
  int code = 0;
  if (EnsureHandle()) {
    code = SetProbeOptions(address);
    code |= Utils::FollowRedirects(handle_.get());
    if (code == 0) {
      code = curl_easy_perform(handle_.get());
      trustFailure_ = TrustFailureNote::Of(handle_.get(), code);
      if (code != 0)
        KT_LOG(L"CurlClient::Head", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
    }
  }
  probeCode_ = code;
  KT_LOG(L"CurlClient::Head", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
  return handle_.get();
}

double CurlClient::GetDownloadFileLength(CURL* handle) {
  curl_off_t length = -1;
  const int code = curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  KT_LOG(L"CurlClient::GetDownloadFileLength", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
      status <= 399)
    return static_cast<double>(length);
  ReportProbeFailure(status);
  return -1.0;
}

double CurlClient::GetDownloadFileLength_Str(std::string address) {
  probeCode_ = 0;
  if (!EnsureHandle())
    return -1.0;
  CURL* handle = handle_.get();
  int code = SetProbeOptions(address);
  code |= curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
  curl_off_t length = -1;
  if (code == 0) {
    // Only a stall is looked at here; the answer's status is judged below.
    probeCode_ = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long status = 0;
    code = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // 400 itself still counts as an answer here.
    if (code != CURLE_OK || status < 200 || status > 400)
      ReportProbeFailure(status);
  }
  KT_LOG(L"CurlClient::GetDownloadFileLength_Str", __LINE__, L"error:%d:%hs\r\n", code,
         CurlText(code));
  return static_cast<double>(length);
}

std::string CurlClient::GetRealUrl_Str(std::string address) {
  std::string effective;
  probeCode_ = 0;
  if (EnsureHandle()) {
    int code = SetProbeOptions(address);
    code |= Utils::FollowRedirects(handle_.get());
    if (code == 0) {
      code = curl_easy_perform(handle_.get());
      probeCode_ = code;
      char* url = nullptr;
      if (code != 0) {
        KT_LOG(L"CurlClient::GetRealUrl_Str", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
      } else if (curl_easy_getinfo(handle_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
                 url) {
        effective = url;
      }
    }
  }
  return effective.empty() ? address : effective;
}

void CurlClient::SetReportHook(ReportHook hook) {
  g_reportHook.store(hook);
}

void CurlClient::ReportProbeFailure(long status) {
  if (ReportHook hook = g_reportHook.load())
    hook(L"下载失败原因", L"1.获取文件大小的状态码为=" + std::to_wstring(status) + L"；");
}
