#include "download/curl_client.h"

#include <atomic>
#include <ctime>
#include <system_error>

#include "download/part_file.h"
#include "download/response_check.h"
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
constexpr size_t kWriteBufferBytes = 1024 * 1024;
constexpr long kKeepAliveSeconds = 10;
constexpr size_t kMaxErrorTextLength = 200;

// libcurl's text for a code; the negative codes of Start get its text for an unknown code.
const char* CurlText(int code) {
  if (code < 0 || code >= CURL_LAST)
    return "Unknown error";
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, 1, size * count, static_cast<FILE*>(file));
}

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Only a successful answer in the identity encoding is the package: a compressed body
// stored as it came would be something else.
bool IsPackageAnswer(const ResponseCheck::Answer& answer) {
  return answer.status >= 200 && answer.status < 300 &&
         ResponseCheck::IsIdentity(answer.contentEncoding);
}

}  // namespace

CurlClient::CurlClient(std::wstring url, std::wstring savePath, void* user, ProgressHook hook)
    : url_(std::move(url)), savePath_(std::move(savePath)), user_(user), hook_(hook) {}

CurlClient::~CurlClient() {
  Stop();
  std::remove(PartPath().c_str());
}

void CurlClient::Stop() {
  stop_ = true;
}

std::string CurlClient::LibraryAddress() const {
  if (url_.rfind(L"file:///", 0) == 0)
    return Utils::ToNarrow(url_, platform::kCodePageAnsi);
  return Utils::ToNarrow(url_, platform::kCodePageUtf8);
}

std::string CurlClient::PartPath() const {
  return Utils::ToNarrow(savePath_ + L".part", platform::kCodePageAnsi);
}

int CurlClient::Start() {
  KT_LOG(L"CurlClient::Start", __LINE__, L"start download\r\n");
  const std::string savePath = Utils::ToNarrow(savePath_, platform::kCodePageAnsi);
  int result = Probe(LibraryAddress());
  if (result == 0)
    result = Transfer();
  KT_LOG(L"CurlClient::Start", __LINE__, L"error:%d:%hs\r\n", result, CurlText(result));
  // The rename replaces whatever name is at the save path (a link too) instead of writing
  // through it. A complete package that cannot be put in its place is a failed transfer,
  // never a success without a package; the part file stays for the next attempt.
  if (result == 0 && std::rename(PartPath().c_str(), savePath.c_str()) != 0)
    result = CURLE_WRITE_ERROR;
  KT_LOG(L"CurlClient::Start", __LINE__, L"end download\r\n");
  return result;
}

int CurlClient::Probe(const std::string& address) {
  auto known = [this] { return !realUrl_.empty() && knownLength_ >= kMinimumLength; };
  // A probe that stalled ends the attempt with the time-out code: the next probe would only
  // stall as long again.
  auto stalled = [this] { return probeCode_ == CURLE_OPERATION_TIMEDOUT; };
  if (known())
    return 0;
  if (CurlEasyHandle handle = Head(address)) {
    char* effective = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_EFFECTIVE_URL, &effective);
    realUrl_ = effective ? effective : "";
    knownLength_ = GetDownloadFileLength(handle.get());
  }
  if (stalled())
    return CURLE_OPERATION_TIMEDOUT;
  if (known())
    return 0;
  realUrl_ = GetRealUrl_Str(address);
  if (stalled())
    return CURLE_OPERATION_TIMEDOUT;
  if (!realUrl_.empty())
    knownLength_ = GetDownloadFileLength_Str(realUrl_);
  if (stalled())
    return CURLE_OPERATION_TIMEDOUT;
  return knownLength_ >= kMinimumLength ? 0 : kSizeUnknownOrSmall;
}

int CurlClient::Transfer() {
  transfer_.reset(curl_easy_init());
  if (!transfer_)
    return kNoEasyHandle;
  PartFile part = PartFile::OpenForAppend(PartPath());
  if (!part.IsOpen()) {
    const std::string text = std::generic_category().message(part.Error());
    lastErrorText_ = Utils::ToWide(text, platform::kCodePageAnsi).substr(0, kMaxErrorTextLength);
    transfer_.reset();
    return kPartFileNotOpened;
  }
  // What an earlier attempt left in the part is asked for no more.
  resumeOffset_ = part.Size();
  PartFile::Stream partFile = part.TakeStream();
  // Large blocks: fewer write calls for a package of hundreds of megabytes.
  std::setvbuf(partFile.get(), nullptr, _IOFBF, kWriteBufferBytes);
  // The body is stored exactly as received, so it must come unencoded.
  HeaderList headers(curl_slist_append(nullptr, "Connection: keep-alive"));
  if (curl_slist* longer = curl_slist_append(headers.get(), "Accept-Encoding: identity")) {
    headers.release();
    headers.reset(longer);
  }
  ResponseCheck check(&IsPackageAnswer);
  int result = SetTransferOptions(partFile.get(), headers.get()) | check.Attach(transfer_.get());
  if (result == 0)
    result = curl_easy_perform(transfer_.get());
  if (check.Refused())
    KT_LOG(L"CurlClient::Transfer", __LINE__, L"not the package: refused\r\n");
  transfer_.reset();
  partFile.reset();
  return result;
}

int CurlClient::SetTransferOptions(FILE* partFile, curl_slist* headers) {
  CURL* handle = transfer_.get();
  int codes = 0;
  codes |= curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  codes |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  codes |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  codes |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  codes |= curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
  codes |= curl_easy_setopt(handle, CURLOPT_URL, realUrl_.c_str());
  codes |= Utils::FollowRedirects(handle);
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
  codes |= curl_easy_setopt(handle, CURLOPT_WRITEDATA, partFile);
  codes |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlClient::ProgressCallback);
  codes |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  codes |= curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  codes |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  codes |= curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  codes |= Utils::ApplyStallLimit(handle);
  codes |= platform::ApplyTlsTrust(handle);
  // 64-bit, so a package of 2 GiB or more resumes at the right byte.
  if (resumeOffset_ > 0)
    codes |=
        curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeOffset_));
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
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now <= lastReportTime_)
    return 0;
  lastReportTime_ = now;

  curl_off_t bytesPerSecond = 0;
  curl_easy_getinfo(transfer_.get(), CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond);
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
  if (hook_)
    hook_(user_, speed, 0.0, percent);
  if (downloadTotal != 0) {
    KT_LOG(L"CurlClient::ProgressCallback", __LINE__, L" %lldM %lldM   progress:%f%%  speed:%f \n",
           static_cast<long long>(downloadNow / 1048576),
           static_cast<long long>(downloadTotal / 1048576), percent, speed / 1024);
  }
  return 0;
}

int CurlClient::SetProbeOptions(CURL* handle, const std::string& address) {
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

CurlEasyHandle CurlClient::Head(std::string address) {
  CurlEasyHandle handle(curl_easy_init());
  int code = 0;
  if (handle) {
    code = SetProbeOptions(handle.get(), address);
    code |= Utils::FollowRedirects(handle.get());
    if (code == 0) {
      code = curl_easy_perform(handle.get());
      if (code != 0)
        KT_LOG(L"CurlClient::Head", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
    }
  }
  probeCode_ = code;
  KT_LOG(L"CurlClient::Head", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
  return handle;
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
  CurlEasyHandle handle(curl_easy_init());
  probeCode_ = 0;
  if (!handle)
    return -1.0;
  int code = SetProbeOptions(handle.get(), address);
  code |= curl_easy_setopt(handle.get(), CURLOPT_HEADER, 1L);
  curl_off_t length = -1;
  if (code == 0) {
    // Only a stall is looked at here; the answer's status is judged below.
    probeCode_ = curl_easy_perform(handle.get());
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long status = 0;
    code = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // 400 itself still counts as an answer here.
    if (code != CURLE_OK || status < 200 || status > 400)
      ReportProbeFailure(status);
  }
  KT_LOG(L"CurlClient::GetDownloadFileLength_Str", __LINE__, L"error:%d:%hs\r\n", code,
         CurlText(code));
  return static_cast<double>(length);
}

std::string CurlClient::GetRealUrl_Str(std::string address) {
  CurlEasyHandle handle(curl_easy_init());
  std::string effective;
  probeCode_ = 0;
  if (handle) {
    int code = SetProbeOptions(handle.get(), address);
    code |= Utils::FollowRedirects(handle.get());
    if (code == 0) {
      code = curl_easy_perform(handle.get());
      probeCode_ = code;
      char* url = nullptr;
      if (code != 0) {
        KT_LOG(L"CurlClient::GetRealUrl_Str", __LINE__, L"error:%d:%hs\r\n", code, CurlText(code));
      } else if (curl_easy_getinfo(handle.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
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
