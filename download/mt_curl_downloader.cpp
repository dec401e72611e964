// Index: the inner state shared with the run's threads; the control thread (Start_Down,
// cutting the ranges); the range threads (downloadThreadFun, downloadExe, the answer checks,
// the write hook, the progress reporter, the hashing of range 1 as it grows); the waiter
// (join, checksum, final report); the downloader object itself.
#include "download/mt_curl_downloader.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/installer_settings.h"
#include "download/checksum.h"
#include "download/mt_download_state.h"
#include "download/part_file.h"
#include "download/part_joiner.h"
#include "download/response_check.h"
#include "download/resume_record.h"
#include "download/transfer_limits.h"
#include "platform/tls_trust.h"
#include "utils/debug_log.h"
#include "utils/text.h"

namespace {

constexpr curl_off_t kOpenEnded = std::numeric_limits<curl_off_t>::max();
constexpr int kRangeBudget = 12;  // per range: 18 costs 1, anything else 2
constexpr auto kRetryPause = std::chrono::milliseconds(400);
constexpr auto kLaunchPause = std::chrono::milliseconds(100);
constexpr auto kFollowPause = std::chrono::milliseconds(5);

}  // namespace

using MTDownload::EffectiveUrl;
using MTDownload::kLibCurl;
using MTDownload::kMinFileLength;
using MTDownload::kPartFileError;
using MTDownload::kRangeUnit;
using MTDownload::OpenLocked;
using MTDownload::PartExists;

void CMTCurlDownloader::State::AdoptKeptParts() {
  std::optional<ResumeRecord::Entity> entity = record.Load();
  if (!entity || !(PartExists(PartPath(0)) || PartExists(PartPath(1)))) {
    DeleteParts();
    return;
  }
  KT_LOG(L"CMTCurlDownloader::CMTCurlDownloader", __LINE__, L"resuming kept parts\r\n");
  resumeEntity = entity;
  expectedMd5 = entity->checksum;
  fileLength = entity->length;
}

// ---- Control thread ---------------------------------------------------------------------

void CMTCurlDownloader::State::Start_Down() {
  gate.Report(DL_CODE_START, 1.0, L"");
  KT_LOG(L"CMTCurlDownloader::Start_Down", __LINE__, L"start download\r\n");
  std::remove(ansiSavePath.c_str());
  // A run that had made progress keeps its parts, so this one resumes them; so do parts whose
  // entity is on record.
  if (LastPercent() == 0.0 && !resumeEntity)
    DeleteParts();
  if (!InstallerSettings::Instance().CurlReady) {
    EndRun();
    gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
    return;
  }
  rangesRefused = false;
  wholeStream = false;
  probeFailed = false;
  entityChanged = false;
  startedAfresh = false;
  if (fileLength >= kMinFileLength)
    MakeNodes();
  else
    MakeProbeNode();
  if (stop) {
    ClearNodes();
    EndRun();
    return;
  }
  LaunchParts();
  LaunchWaiter();
}

// Range 0 of a package whose size is not known yet: asked for open-ended, its answer decides
// the rest (AcceptsProbe).
void CMTCurlDownloader::State::MakeProbeNode() {
  realUrl.clear();
  expectedMd5.clear();
  fileLength = 0;
  digest = Utils::PackageDigest(Utils::DigestKind::kNone);
  hashedOfSecond = 0;
  auto node = std::make_unique<DownloadPartNode>();
  node->probe = true;
  node->lastOffset = kOpenEnded;
  node->partPath = PartPath(0);
  node->handle.reset(curl_easy_init());
  node->url = address;
  node->digest = &digest;
  curl_off_t size = 0;
  node->file = OpenLocked(node->partPath, false, size);
  node->status = node->file && node->handle ? -1 : kPartFileError;
  std::lock_guard lock(nodesMutex);
  nodes.clear();
  nodes.push_back(std::move(node));
}

// One range under 20 MiB, two from there on; the last range takes the odd bytes.
void CMTCurlDownloader::State::MakeNodes() {
  digest = Utils::PackageDigest(Utils::DigestKindOf(expectedMd5));
  hashedOfSecond = 0;
  const curl_off_t length = fileLength;
  const curl_off_t count = std::clamp<curl_off_t>(length / kRangeUnit, 1, 2);
  const curl_off_t rangeSize = length / count;
  std::vector<std::unique_ptr<DownloadPartNode>> made;
  for (curl_off_t index = 0; index < count; ++index) {
    const curl_off_t first = index * rangeSize;
    const curl_off_t end = index + 1 == count ? length : first + rangeSize;
    made.push_back(MakeNode(static_cast<size_t>(index), first, end));
  }
  HashKeptFirstPart(*made.front());
  std::lock_guard lock(nodesMutex);
  nodes = std::move(made);
}

std::unique_ptr<CMTCurlDownloader::DownloadPartNode> CMTCurlDownloader::State::MakeNode(
    size_t index, curl_off_t first, curl_off_t end) {
  auto node = std::make_unique<DownloadPartNode>();
  node->partPath = PartPath(index);
  curl_off_t existing = 0;
  PartFile::Stream part = OpenLocked(node->partPath, true, existing);
  // More than the range holds: not a part of this package, so it starts over.
  if (part && existing > end - first)
    part = OpenLocked(node->partPath, false, existing);
  if (!part)
    existing = 0;
  node->received = existing;
  node->firstOffset = first;
  node->nextOffset = first + existing;
  node->lastOffset = end - 1;
  node->handle.reset(curl_easy_init());
  node->url = realUrl.empty() ? address : realUrl;
  node->ifRange = resumeEntity ? resumeEntity->IfRange() : "";
  if (index == 0)
    node->digest = &digest;
  if (node->nextOffset > node->lastOffset) {
    node->status = 0;
  } else {
    node->file = std::move(part);
    node->status = node->file ? -1 : kPartFileError;
    // Range 0's thread hashes this part as it grows, so every byte must reach the file at once.
    if (node->file && index == 1)
      std::setvbuf(node->file.get(), nullptr, _IONBF, 0);
  }
  return node;
}

// The kept bytes of range 0 go into the digest first; the write hook adds the rest.
void CMTCurlDownloader::State::HashKeptFirstPart(const DownloadPartNode& node) {
  const curl_off_t kept = node.received;
  if (digest.Kind() == Utils::DigestKind::kNone || kept == 0)
    return;
  PartFile part = PartFile::OpenForReading(node.partPath);
  PartFile::Stream stream = part.TakeStream();
  // A failure leaves the digest broken: the package is then read once more at the end.
  if (!stream || !digest.UpdateFromFile(fileno(stream.get()), 0, kept))
    KT_LOG(L"CMTCurlDownloader::Start_Down", __LINE__, L"kept part not hashed\r\n");
}

void CMTCurlDownloader::State::LaunchParts() {
  std::vector<DownloadPartNode*> toFetch;
  {
    std::lock_guard lock(nodesMutex);
    for (auto& node : nodes) {
      if (node->status == -1)
        toFetch.push_back(node.get());
    }
  }
  // Running from now on, so range 0's thread does not take range 1 for ended during the pause.
  for (DownloadPartNode* node : toFetch)
    node->running = true;
  bool first = true;
  for (DownloadPartNode* node : toFetch) {
    if (stop || rangesRefused || entityChanged) {
      node->running = false;
      continue;
    }
    if (!first)
      std::this_thread::sleep_for(kLaunchPause);
    first = false;
    LaunchPart(*node);
  }
}

bool CMTCurlDownloader::State::LaunchPart(DownloadPartNode& node) {
  // Under the lock, so the waiter cannot see the range end before its thread is listed.
  std::lock_guard lock(partsMutex);
  ++runningParts;
  node.running = true;
  try {
    rangeThreads.emplace_back(
        [self = shared_from_this(), part = &node] { self->downloadThreadFun(*part); });
    return true;
  } catch (const std::system_error&) {
    // The range stays "to fetch" (-1), so the waiter counts it as failed.
    node.running = false;
    --runningParts;
    partsEnded.notify_all();
    return false;
  }
}

void CMTCurlDownloader::State::LaunchWaiter() {
  try {
    std::thread([self = shared_from_this()] { self->waitForFinishThreadFun(); }).detach();
  } catch (const std::system_error&) {
    waitForFinishThreadFun();  // no thread to spare: wait here, the run still ends with a report
  }
}

// ---- Range threads ----------------------------------------------------------------------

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
  return stop || (!node.whole && (rangesRefused || entityChanged));
}

// One range (or the whole file) with its budget: 18 costs 1, anything else 2. A range stops
// as soon as a range answer was refused: the waiter takes over. A first request that got no
// usable answer is not repeated: the run ends.
int CMTCurlDownloader::State::FetchWithRetries(DownloadPartNode& node) {
  int budget = kRangeBudget;
  int code = downloadExe(node);
  if (code != CURLE_OK && node.probe) {
    probeFailed = true;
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
    rangesRefused = true;
    return false;
  }
  if (!ranged) {
    node.whole = true;
    node.lastOffset = total - 1;
    wholeStream = true;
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

// Stored once, before the first byte of the body, when the content is known by its digest
// and the server can confirm it later.
void CMTCurlDownloader::State::StoreRecord(const ResponseCheck::Answer& answer) {
  const ResumeRecord::Entity entity{expectedMd5, fileLength, answer.etag, answer.lastModified};
  if (entity.Resumable() && record.Store(entity))
    resumeEntity = entity;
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

// A range answer must be the range asked for. With parts kept for an entity, it must also be
// that entity: the same checksum segment in the final address and the same size (the size is
// part of the Content-Range check); otherwise the kept parts are abandoned.
bool CMTCurlDownloader::State::AcceptsRange(DownloadPartNode& node,
                                            const ResponseCheck::Answer& answer) {
  const bool asked =
      answer.status == 206 && ResponseCheck::IsContentRange(answer.contentRange, node.nextOffset,
                                                            node.lastOffset, fileLength);
  if (!resumeEntity)
    return asked;
  const std::string effective = EffectiveUrl(node.handle.get());
  if (asked && Utils::GetUrlMd5(effective) == resumeEntity->checksum) {
    node.url = effective;
    return true;
  }
  KT_LOG(L"CMTCurlDownloader::downloadExe", __LINE__, L"not the kept entity: from zero\r\n");
  entityChanged = true;
  return false;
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
  curl_easy_reset(curl);
  if (check.Refused()) {
    KT_LOG(L"CMTCurlDownloader::downloadExe", __LINE__, L"not the range %hs\r\n", range);
    if (!node.whole && !node.probe && !entityChanged)
      rangesRefused = true;  // (a first answer that tells the size has set it already)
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

// ---- Waiter ----------------------------------------------------------------------------

void CMTCurlDownloader::State::waitForFinishThreadFun() {
  if (!WaitForParts()) {
    // Destroyed meanwhile: nobody to report to. The parts stay; a new downloader for the same
    // path resumes them when their record is stored and deletes them otherwise.
    ClearNodes();
    EndRun();
    return;
  }
  if (probeFailed) {
    FinishProbeFailed();
    return;
  }
  int status = 0;
  if (rangesRefused) {
    status = FetchWhole();
    if (stop) {
      ClearNodes();
      EndRun();
      return;
    }
  } else {
    std::lock_guard lock(nodesMutex);
    for (const auto& node : nodes) {
      if (node->status != 0) {
        status = node->status;
        break;
      }
    }
  }
  if (status == 0)
    FinishJoined();
  else
    FinishFailed(status);
}

// Waits for the range threads; when the kept parts turned out to be of another entity, starts
// the run from zero once and waits again. False when the downloader was destroyed.
bool CMTCurlDownloader::State::WaitForParts() {
  for (;;) {
    std::vector<std::thread> ended;
    {
      std::unique_lock lock(partsMutex);
      partsEnded.wait(lock, [this] { return runningParts == 0; });
      ended.swap(rangeThreads);
    }
    // Until they are gone for good: a process that exits right after the final report must
    // not meet a range thread still letting go of its TLS state.
    for (std::thread& thread : ended)
      thread.join();
    if (stop)
      return false;
    if (!entityChanged || startedAfresh)
      return true;
    KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"entity changed: afresh\r\n");
    startedAfresh = true;
    entityChanged = false;
    DeleteParts();
    MakeProbeNode();
    LaunchParts();
  }
}

// No usable answer to the first request: the end of the object, as when the address or the
// size cannot be learnt.
void CMTCurlDownloader::State::FinishProbeFailed() {
  ClearNodes();
  DeleteParts();
  EndRun();
  gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
}

void CMTCurlDownloader::State::FinishJoined() {
  SetLastPercent(0.0);
  const bool hashed = FinishDigest();
  if (!JoinParts()) {
    // A package that could not be assembled is not a success; the parts are gone, so the
    // retry starts over.
    KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"join failed\r\n");
    std::remove(ansiSavePath.c_str());
    FinishFailed(kPartFileError);
    return;
  }
  // The digest computed on the way; the package is read once more only when it could not be.
  const Utils::PackageCheck check = hashed ? Utils::CheckDigest(expectedMd5, digest.Finish())
                                           : Utils::CheckPackage(expectedMd5, ansiSavePath);
  if (check != Utils::PackageCheck::kNoChecksum) {
    if (check == Utils::PackageCheck::kMismatch) {
      gate.Report(DL_CODE_NOTICE, 0.0,
                  Utils::IntegrityNotice(L"mtcurl", Utils::DigestKindOf(expectedMd5)));
      std::remove(ansiSavePath.c_str());
      ClearNodes();
      EndRun();
      if (retried) {
        KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__,
               L"finish recv, md5 chaek failed and retry failed.\r\n");
        gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
      } else {
        retried = true;
        KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__,
               L"finish recv, md5 chaek failed retry once.\r\n");
        gate.Report(DL_CODE_RETRY, 0.0, kLibCurl);
      }
      return;
    }
  } else {
    gate.Report(DL_CODE_NOTICE, 0.0, L"mtcurl获取url-md5失败");
  }
  KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"finish recv\r\n");
  ClearNodes(fileLength);
  EndRun();
  gate.Report(DL_CODE_SUCCESS, 0.0, kLibCurl);
}

void CMTCurlDownloader::State::FinishFailed(int status) {
  ClearNodes();
  // Parts are kept only for the retry to resume: not after the final failure, not those of a
  // run that never reported progress, and not the start of a whole file (the ranges of the
  // next run could not use it).
  if (retried || LastPercent() == 0.0 || wholeStream)
    DeleteParts();
  EndRun();
  if (retried) {
    SetLastPercent(0.0);
    gate.Report(DL_CODE_FAIL, static_cast<double>(status), kLibCurl);
  } else {
    retried = true;
    gate.Report(DL_CODE_RETRY, static_cast<double>(status), kLibCurl);
  }
}

// The run's ranges were refused: the whole file over one connection into part 0, on the
// waiter's thread, with the budget of a range. The result is the node's status.
int CMTCurlDownloader::State::FetchWhole() {
  KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"ranges refused: one stream\r\n");
  wholeStream = true;
  ClearNodes();
  DeleteParts();
  digest = Utils::PackageDigest(Utils::DigestKindOf(expectedMd5));
  auto made = std::make_unique<DownloadPartNode>();
  made->whole = true;
  made->nextOffset = 0;
  made->lastOffset = fileLength - 1;
  made->handle.reset(curl_easy_init());
  made->url = realUrl.empty() ? address : realUrl;
  made->partPath = PartPath(0);
  made->digest = &digest;
  if (!made->handle)
    return CURLE_FAILED_INIT;
  DownloadPartNode& node = *made;
  {
    std::lock_guard lock(nodesMutex);
    nodes.push_back(std::move(made));
  }
  return FetchWithRetries(node);
}

// Completes the digest with what of part 1 range 0's thread has not hashed. True when it then
// covers the whole package, byte for byte.
bool CMTCurlDownloader::State::FinishDigest() {
  if (digest.Kind() == Utils::DigestKind::kNone)
    return false;
  DownloadPartNode* second = Node(1);
  DownloadPartNode* first = Node(0);
  if (second && first && !first->whole) {
    PartFile part = PartFile::OpenForReading(second->partPath);
    const int64_t size = part.Size();
    PartFile::Stream stream = part.TakeStream();
    if (!stream || size < hashedOfSecond ||
        !digest.UpdateFromFile(fileno(stream.get()), hashedOfSecond, size - hashedOfSecond))
      return false;
  }
  return digest.Update(nullptr, 0) && digest.Length() == fileLength;
}

// Appends the further parts to part 0 in the kernel and moves it to the save path, replacing
// whatever name is there. Every step is checked: a short join must not pass for the package.
bool CMTCurlDownloader::State::JoinParts() {
  const std::string firstPath = PartPath(0);
  PartFile firstPart = PartFile::OpenForAppend(firstPath);
  curl_off_t total = firstPart.Size();
  PartFile::Stream first = firstPart.TakeStream();
  bool joined = first != nullptr;
  size_t count = 0;
  {
    std::lock_guard lock(nodesMutex);
    count = nodes.size();
  }
  for (size_t index = 1; joined && index < count; ++index) {
    const std::string path = PartPath(index);
    PartFile::Stream source = PartFile::OpenForReading(path).TakeStream();
    const int64_t appended =
        source ? PartJoiner::Append(fileno(first.get()), fileno(source.get())) : -1;
    joined = appended >= 0;
    total += appended;
    KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"partPath::%s\r\n",
           path.c_str());
  }
  if (first && std::fclose(first.release()) != 0)
    joined = false;
  // A part replaced or cut meanwhile shows in the total.
  if (total != fileLength)
    joined = false;
  if (joined && std::rename(firstPath.c_str(), ansiSavePath.c_str()) != 0)
    joined = false;
  DeleteParts();
  return joined;
}

// ---- The downloader --------------------------------------------------------------------

CMTCurlDownloader::CMTCurlDownloader(StageCallback callback, std::wstring url,
                                     std::wstring savePath)
    : state_(std::make_shared<State>(std::move(callback), std::move(url), std::move(savePath))) {
  std::remove(state_->ansiSavePath.c_str());
  state_->AdoptKeptParts();
}

CMTCurlDownloader::~CMTCurlDownloader() {
  // First the gate (waits for a report in progress), then the flag that ends the transfers;
  // the range and waiter threads hold the state and finish on their own.
  state_->gate.Close();
  state_->stop = true;
  std::lock_guard lock(threadMutex_);
  control_.reset();  // waits for the control thread, unless destroyed from its own report
}

DownloadProgress CMTCurlDownloader::Progress() const {
  return state_->Snapshot();
}

void CMTCurlDownloader::start() {
  std::lock_guard lock(threadMutex_);
  if (!state_->BeginRun()) {
    KT_LOG(L"CMTCurlDownloader::start", __LINE__, L"a run is still going\r\n");
    return;
  }
  control_.reset();  // the previous run's control thread, or let go when called on it
  control_ = std::make_unique<Utils::Thread>(
      [state = state_](void*) {
        state->Start_Down();
        return 0;
      },
      nullptr, L"ABDEF");
  if (control_->ThreadId() == -1) {
    KT_LOG(L"CMTCurlDownloader::start", __LINE__, L"no control thread\r\n");
    state_->EndRun();
    return;
  }
  control_->Resume();
}
