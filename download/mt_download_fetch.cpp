// The ranged downloader's range threads: fetching one range (or the whole file) with its
// retries, judging each answer, the write hook, and hashing range 1 as it grows.
#include "download/mt_download_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "download/checksum.h"
#include "download/transfer_limits.h"
#include "platform/tls_trust.h"
#include "utils/debug_log.h"

namespace {

constexpr int kRangeBudget = 12;  // per range: 18 costs 1, anything else 2
constexpr auto kRetryPause = std::chrono::milliseconds(400);
constexpr auto kFollowPause = std::chrono::milliseconds(5);

}  // namespace

using MTDownload::EffectiveUrl;
using MTDownload::kMinFileLength;
using MTDownload::kPartFileError;
using MTDownload::kRangeUnit;
using MTDownload::OpenLocked;

void CMTCurlDownloader::State::downloadThreadFun(DownloadPartNode& node) {
  const int code = FetchWithRetries(node);
  // Range 0 is complete: hash range 1 as it arrives, so little is left for the end.
  if (code == CURLE_OK && node.firstOffset == 0 && !node.whole)
    FollowSecondRange();
  node.running = false;
  // The node belongs to the waiter from here on.
  std::lock_guard lock(partsMutex);
  --runningParts;
  partsEnded.notify_all();
}

bool CMTCurlDownloader::State::Abandoned(const DownloadPartNode& node) const {
  return stop || (!node.whole && mode.RangesAbandoned());
}

// One range (or the whole file) with its budget: 18 costs 1, anything else 2. A range stops
// as soon as a range answer was refused: the waiter takes over. A first request that got no
// usable answer is not repeated: the run ends.
int CMTCurlDownloader::State::FetchWithRetries(DownloadPartNode& node) {
  int budget = kRangeBudget;
  int code = downloadExe(node);
  if (code != CURLE_OK && node.probe) {
    mode.ProbeFailed();
    node.file.reset();
    return code;
  }
  while (code != CURLE_OK && budget > 0 && !Abandoned(node)) {
    KT_LOG(L"CMTCurlDownloader::downloadThreadFun", __LINE__, L"CurlDownLoader Code=%d\r\n", code);
    std::this_thread::sleep_for(kRetryPause);
    budget -= code == CURLE_PARTIAL_FILE ? 1 : 2;
    if (Abandoned(node))
      break;
    code = downloadExe(node);
  }
  node.file.reset();
  return code;
}

bool CMTCurlDownloader::State::Accepts(DownloadPartNode& node,
                                       const ResponseCheck::Answer& answer) {
  if (node.whole)
    return answer.status >= 200 && answer.status < 300 && answer.status != 206;
  if (node.probe)
    return AcceptsProbe(node, answer);
  return AcceptsRange(node, answer);
}

// The answer to "bytes=0-" of a fresh run, before any byte of it is stored: it must name the
// final address and a size of at least 256 bytes. A 206 for the whole file is cut into the
// ranges here; a 200 (ranges not supported) simply goes on as the one stream.
bool CMTCurlDownloader::State::AcceptsProbe(DownloadPartNode& node,
                                            const ResponseCheck::Answer& answer) {
  const std::string effective = EffectiveUrl(node.handle.get());
  curl_off_t total = -1;
  bool whole = false;  // the answer is the whole file in one piece
  const bool ranged = answer.status == 206;
  if (ranged) {
    const auto range = ResponseCheck::ParseContentRange(answer.contentRange);
    if (range && range->total > 0) {
      total = range->total;
      whole = range->first == 0 && range->last == range->total - 1;
    }
  } else if (answer.status >= 200 && answer.status < 300) {
    total = answer.contentLength;
    whole = true;
  }
  if (effective.empty() || total < kMinFileLength)
    return false;
  realUrl = effective;
  expectedMd5 = Utils::GetUrlMd5(realUrl);
  fileLength = total;
  KT_LOG(L"CMTCurlDownloader::getRealDownloadUrl", __LINE__, L"Download File real url %s\r\n",
         realUrl.c_str());
  KT_LOG(L"CMTCurlDownloader::getRealDownloadUrl", __LINE__, L"Download File Length %lld\r\n",
         static_cast<long long>(total));
  digest = Utils::PackageDigest(Utils::DigestKindOf(expectedMd5));
  node.url = realUrl;
  node.probe = false;
  if (!whole) {
    // Another range than the one asked for: the size is known, the waiter fetches the whole
    // file over one connection.
    mode.RefuseRanges();
    return false;
  }
  if (!ranged) {
    node.whole = true;
    node.lastOffset = total - 1;
    mode.OneStream();
    return true;
  }
  const curl_off_t count = std::clamp<curl_off_t>(total / kRangeUnit, 1, 2);
  const curl_off_t rangeSize = total / count;
  node.lastOffset = (count == 1 ? total : rangeSize) - 1;
  StoreRecord(answer);
  node.ifRange = resumeEntity ? resumeEntity->IfRange() : "";
  if (count == 2)
    AddSecondRange(rangeSize, total - 1);
  return true;
}

// Range 1 of a fresh run, launched from range 0's first answer.
void CMTCurlDownloader::State::AddSecondRange(curl_off_t first, curl_off_t last) {
  std::unique_ptr<DownloadPartNode> made = MakeNode(1, first, last + 1);
  DownloadPartNode& node = *made;
  {
    std::lock_guard lock(nodesMutex);
    nodes.push_back(std::move(made));
  }
  if (node.status == -1 && !stop)
    LaunchPart(node);
}

int CMTCurlDownloader::State::downloadExe(DownloadPartNode& node) {
  if (node.whole) {
    // The server ignores ranges, so every attempt starts from the first byte.
    curl_off_t size = 0;
    node.file = OpenLocked(node.partPath, false, size);
    node.nextOffset = 0;
    node.received = 0;
    if (node.digest)
      node.digest->Reset();
    if (!node.file) {
      node.status = kPartFileError;
      return kPartFileError;
    }
  } else if (!node.probe && node.nextOffset > node.lastOffset) {
    node.status = 0;  // complete: never asked for again
    return 0;
  }
  char range[64];
  if (node.probe)
    std::snprintf(range, sizeof range, "0-");
  else
    std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(node.nextOffset),
                  static_cast<long long>(node.lastOffset));
  platform::CurlHeaderList headers(
      node.ifRange.empty() || node.whole
          ? nullptr
          : curl_slist_append(nullptr, ("If-Range: " + node.ifRange).c_str()));
  CURL* curl = node.handle.get();
  // Judged before any byte of the body arrives, so the offsets are still those asked for.
  ResponseCheck check(
      [this, &node](const ResponseCheck::Answer& answer) { return Accepts(node, answer); });
  // Certificate and host verification stay on (libcurl's defaults).
  const int options =
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) |
      curl_easy_setopt(curl, CURLOPT_URL, node.url.c_str()) |
      curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L) | Utils::FollowRedirects(curl) |
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WritePart) |
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &node) |
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) |
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressThunk) |
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this) |
      curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) |
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L) |
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) |
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L) | platform::ApplyTlsTrust(curl) |
      check.Attach(curl) |
      (headers ? curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) : CURLE_OK) |
      (node.whole ? CURLE_OK : curl_easy_setopt(curl, CURLOPT_RANGE, range));
  if (options != CURLE_OK) {
    curl_easy_reset(curl);
    node.status = options;
    return options;
  }
  CURLcode code = curl_easy_perform(curl);
  if (TrustFailureNote trust = TrustFailureNote::Of(curl, code);
      trust.kind != platform::TlsTrustFailure::kNone) {
    std::lock_guard lock(trustMutex);
    trustFailure = std::move(trust);
  }
  curl_easy_reset(curl);
  if (check.Refused()) {
    KT_LOG(L"CMTCurlDownloader::downloadExe", __LINE__, L"not the range %hs\r\n", range);
    // Only from kRanges: a changed entity stays that (and a first answer that tells the size
    // has refused the ranges already).
    if (!node.whole && !node.probe)
      mode.RefuseRanges();
  }
  // What counts is whether every byte is in: a server that closes early without a length
  // has not sent the range, and one that sends more than it has done so.
  const bool complete = node.nextOffset > node.lastOffset;
  if (code == CURLE_OK && !complete)
    code = CURLE_PARTIAL_FILE;
  else if (code != CURLE_OK && complete && !check.Refused())
    code = CURLE_OK;
  if (code != CURLE_OK) {
    KT_LOG(L"CMTCurlDownloader::downloadExe", __LINE__, L"error:%d:%s\r\n", static_cast<int>(code),
           curl_easy_strerror(code));
  } else {
    KT_LOG(L"CMTCurlDownloader::downloadExe", __LINE__, L"curl_easy_cleanup\r\n");
    node.file.reset();
  }
  node.status = code;
  return code;
}

size_t CMTCurlDownloader::WritePart(char* data, size_t size, size_t count, void* userdata) {
  auto& node = *static_cast<DownloadPartNode*>(userdata);
  if (node.nextOffset > node.lastOffset || !node.file)
    return 0;
  const curl_off_t offered = static_cast<curl_off_t>(size * count);
  const curl_off_t wanted = std::min(offered, node.lastOffset - node.nextOffset + 1);
  const size_t written = std::fwrite(data, 1, static_cast<size_t>(wanted), node.file.get());
  if (node.digest)
    node.digest->Update(data, written);
  node.nextOffset += static_cast<curl_off_t>(written);
  node.received += static_cast<curl_off_t>(written);
  return written;
}

// On range 0's thread once range 0 is complete: hashes part 1 up to what range 1 has written
// so far, then waits for more, until range 1's thread has ended. The waiter hashes what is
// left. Range 1 writes unbuffered, so what it counts as received is in the file.
void CMTCurlDownloader::State::FollowSecondRange() {
  DownloadPartNode* second = Node(1);
  if (!second || digest.Kind() == Utils::DigestKind::kNone)
    return;
  PartFile::Stream part = PartFile::OpenForReading(second->partPath).TakeStream();
  if (!part)
    return;
  const int fd = fileno(part.get());
  for (;;) {
    const bool ended = !second->running;
    const curl_off_t available = second->received;
    if (available > hashedOfSecond) {
      if (!digest.UpdateFromFile(fd, hashedOfSecond, available - hashedOfSecond))
        return;
      hashedOfSecond = available;
    } else if (ended || Abandoned(*second)) {
      return;
    } else {
      std::this_thread::sleep_for(kFollowPause);
    }
  }
}
