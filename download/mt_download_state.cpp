// The ranged downloader's shared state: the part-file helpers, the run gate, the node list
// under its lock, and the progress reports of both ranges.
#include "download/mt_download_state.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "utils/text.h"

namespace MTDownload {

namespace {

// The size of an open part once no other writer holds it: the range thread of a downloader
// destroyed a moment ago may still be writing what it had, and a part is only measured (and
// then resumed) after that. The lock goes with the stream. -1 for no stream or an error.
curl_off_t LockedSize(FILE* part) {
  if (!part)
    return -1;
  int locked = -1;
  while ((locked = ::flock(fileno(part), LOCK_EX)) != 0 && errno == EINTR) {
  }
  struct stat info {};
  if (locked != 0 || ::fstat(fileno(part), &info) != 0)
    return -1;
  return static_cast<curl_off_t>(info.st_size);
}

}  // namespace

std::string LibraryAddress(const std::wstring& url) {
  return url.starts_with(L"file:///") ? Utils::ToNarrow(url, kAnsiCodePage)
                                      : Utils::ToNarrow(url, kUtf8CodePage);
}

// The address libcurl is at (after the redirects followed so far); "" when unknown.
std::string EffectiveUrl(CURL* curl) {
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
    return "";
  return effective;
}

// A part opened for appending (kept or new, see PartFile) and locked by LockedSize for as long
// as the stream is open; `size` gets its size. Null when it cannot be opened or locked.
PartFile::Stream OpenLocked(const std::string& path, bool keep, curl_off_t& size) {
  PartFile::Stream part = PartFile::OpenForAppend(path, keep).TakeStream();
  size = LockedSize(part.get());
  if (size < 0)
    part.reset();
  return part;
}

bool PartExists(const std::string& path) {
  return PartFile::OpenForReading(path).IsOpen();
}

}  // namespace MTDownload

using MTDownload::kMinFileLength;

bool CMTCurlDownloader::State::BeginRun() {
  std::lock_guard lock(runMutex);
  if (inRun)
    return false;
  inRun = true;
  return true;
}

void CMTCurlDownloader::State::EndRun() {
  std::lock_guard lock(runMutex);
  inRun = false;
}

void CMTCurlDownloader::State::DeleteParts() {
  std::remove(PartPath(0).c_str());
  std::remove(PartPath(1).c_str());
  record.Remove();
  resumeEntity.reset();
}

// Also lets go of the digest: with the libcurl and OpenSSL objects gone before the report, a
// process that exits right after it does not race a detached thread letting go of them.
void CMTCurlDownloader::State::ClearNodes(curl_off_t finished) {
  digest = Utils::PackageDigest(Utils::DigestKind::kNone);
  std::lock_guard lock(nodesMutex);
  nodes.clear();
  finishedBytes = finished;
}

CMTCurlDownloader::DownloadPartNode* CMTCurlDownloader::State::Node(size_t index) {
  std::lock_guard lock(nodesMutex);
  return index < nodes.size() ? nodes[index].get() : nullptr;
}

DownloadProgress CMTCurlDownloader::State::Snapshot() {
  const curl_off_t total = fileLength;
  DownloadProgress progress{0, total >= kMinFileLength ? total : -1};
  std::lock_guard lock(nodesMutex);
  if (nodes.empty())
    progress.received = finishedBytes;
  for (const auto& node : nodes)
    progress.received += node->received;
  return progress;
}

double CMTCurlDownloader::State::LastPercent() {
  std::lock_guard lock(progressMutex);
  return lastPercent;
}

void CMTCurlDownloader::State::SetLastPercent(double percent) {
  std::lock_guard lock(progressMutex);
  lastPercent = percent;
}

// Shared by both ranges: at most one evaluation per wall-clock second, under one lock, so the
// reports go out in order and only ever grow.
int CMTCurlDownloader::State::ReportProgress() {
  if (stop)
    return 1;  // the downloader is gone: abort the transfer
  if (mode.RangesAbandoned() && !mode.WholeStream())
    return 1;  // the ranges are abandoned (the whole-file stream goes on)
  std::lock_guard lock(progressMutex);
  const std::time_t now = std::time(nullptr);
  if (now <= lastProgressTime)
    return 0;
  lastProgressTime = now;
  double percent = 0.0;
  const DownloadProgress progress = Snapshot();
  if (progress.total >= kMinFileLength) {
    percent = static_cast<double>(progress.received) * 100.0 / static_cast<double>(progress.total);
    if (percent > 100.0)
      return 0;
  }
  if (percent - lastPercent >= 1.0) {
    lastPercent = percent;
    gate.Report(DL_CODE_PROGRESS, percent / 100.0, L"");
  }
  return 0;
}

int CMTCurlDownloader::State::ProgressThunk(void* state, curl_off_t, curl_off_t, curl_off_t,
                                            curl_off_t) {
  return static_cast<State*>(state)->ReportProgress();
}
