/*
 * Downloads a URL to a file with libcurl. The body streams into a fresh ".download" file beside
 * the target, and progress goes to a callback that can cancel. Only a complete, flushed download
 * is renamed over the target. A Transfer shared by the write and progress callbacks holds the
 * file, the callback and whether a disk write failed, and ResultOf maps the curl outcome to an
 * HRESULT.
 */
#include "platform/url_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/curl_handles.h"
#include "platform/text_encoding.h"
#include "platform/tls_trust.h"
#include "platform/unique_fd.h"
#include "platform/unique_handle.h"

namespace platform {
namespace {

struct Transfer {
  FILE* file = nullptr;
  const UrlDownloadProgress* progress = nullptr;
  bool writeFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t written = std::fwrite(data, 1, size * count, transfer->file);
  // A short count makes libcurl stop with CURLE_WRITE_ERROR; the flag tells ResultOf that the disk
  // was the cause.
  if (written != size * count)
    transfer->writeFailed = true;
  return written;
}

uint32_t Clip(curl_off_t value) {
  // Negative values become 0 and sizes past 4 GiB stop at UINT32_MAX; libcurl reports a total of 0
  // while it is unknown.
  return static_cast<uint32_t>(std::clamp<curl_off_t>(value, 0, UINT32_MAX));
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!*transfer->progress)
    return 0;
  // Any non-zero return aborts the transfer, which ResultOf reports as kEAbort.
  return (*transfer->progress)(Clip(now), Clip(total)) == kSOk ? 0 : 1;
}

HRESULT ResultOf(CURLcode code, long status, bool writeFailed) {
  switch (code) {
    case CURLE_OK:
      return kSOk;
    case CURLE_ABORTED_BY_CALLBACK:
      return kEAbort;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kInetResourceNotFound;
    case CURLE_COULDNT_CONNECT:
      return kInetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kInetConnectionTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
      return kInetInvalidCertificate;
    case CURLE_HTTP_RETURNED_ERROR:
      // With CURLOPT_FAILONERROR, an HTTP status of 400 or more ends up here; 404 and 410 mean the
      // object is gone.
      return status == 404 || status == 410 ? kInetObjectNotFound : kInetDownloadFailure;
    case CURLE_WRITE_ERROR:
      return writeFailed ? kStgWriteFault : kInetDownloadFailure;
    default:
      return kInetDownloadFailure;
  }
}

using File = UniqueFile;

// A new, empty file at `path` for writing. Whatever was at the name goes first (a link
// itself, never its target); the exclusive creation then fails rather than follow a link
// planted in between.
File CreateFresh(const std::string& path) {
  File file;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return file;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd)
    return file;
  // The descriptor is released only once fdopen owns it; if fdopen fails, fd still closes it.
  file.reset(::fdopen(fd.Get(), "wb"));
  if (file)
    fd.Release();
  return file;
}

}  // namespace

HRESULT UrlDownloadToFile(const std::wstring& url, const std::wstring& savePath,
                          const UrlDownloadProgress& progress, std::string& finalUrl) {
  finalUrl.clear();
  // The body goes to a file beside the target, which it replaces only when complete.
  std::string target = NativePath(savePath);
  std::string partial = target + ".download";
  File file = CreateFresh(partial);
  if (!file)
    return kStgWriteFault;
  CurlEasyHandle curl(curl_easy_init());
  if (!curl) {
    file.reset();
    ::unlink(partial.c_str());
    return kEFail;
  }
  Transfer transfer{file.get(), &progress};
  std::string address = WideToUtf8(url);
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  // Redirects are followed, at most 10; finalUrl later reports where they led.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  ApplyTlsTrust(h);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  // NOSIGNAL keeps libcurl from using signals for timeouts, which matters outside the main thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  // A server that stops sending for a minute ends the download instead of hanging it.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  // finalUrl is filled even when the download fails.
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    finalUrl = effective;
  // The file is flushed and synced before the rename, so the target never names a file whose data
  // is not yet on disk.
  bool flushed = std::fflush(file.get()) == 0 && ::fsync(fileno(file.get())) == 0;
  file.reset();
  HRESULT result = ResultOf(code, status, transfer.writeFailed);
  // A download that curl reports as good still fails if the data could not be flushed or the
  // rename fails.
  if (result == kSOk && (!flushed || std::rename(partial.c_str(), target.c_str()) != 0)) {
    result = kStgWriteFault;
  }
  if (result != kSOk)
    ::unlink(partial.c_str());
  return result;
}

}  // namespace platform
