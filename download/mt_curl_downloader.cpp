// Index: the inner state shared with the run's threads; the control thread (Start_Down,
// getRealDownloadUrl, cutting the ranges); the range threads (downloadThreadFun, downloadExe,
// the write hook, the progress reporter); the waiter (join, checksum, final report); the
// downloader object itself (construction, start, destruction).
#include "download/mt_curl_downloader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

#include "app/installer_settings.h"
#include "download/checksum.h"
#include "download/part_file.h"
#include "download/response_check.h"
#include "download/transfer_limits.h"
#include "platform/tls_trust.h"
#include "utils/debug_log.h"
#include "utils/text.h"

namespace {

constexpr unsigned kUtf8CodePage = 65001;
constexpr unsigned kAnsiCodePage = 0;
constexpr curl_off_t kRangeUnit = 10485760;  // a package under two of these is one range
constexpr curl_off_t kMinFileLength = 256;   // smaller answers are not the package
constexpr int kPartFileError = -2;           // status of a part file that could not be used
constexpr int kRangeBudget = 12;             // per range: 18 costs 1, anything else 2
constexpr auto kRetryPause = std::chrono::milliseconds(400);
constexpr auto kLaunchPause = std::chrono::milliseconds(100);
constexpr size_t kJoinBlock = 1024;
constexpr wchar_t kLibCurl[] = L"LibCurl";

size_t DiscardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Appends the whole part at `path` to `target`; the count of bytes appended, -1 on any read
// or write error.
curl_off_t AppendFile(FILE* target, const std::string& path) {
  PartFile::Stream source = PartFile::OpenForReading(path).TakeStream();
  if (!source)
    return -1;
  char block[kJoinBlock];
  curl_off_t appended = 0;
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, source.get())) > 0) {
    if (std::fwrite(block, 1, got, target) != got)
      return -1;
    appended += static_cast<curl_off_t>(got);
  }
  return std::ferror(source.get()) == 0 ? appended : -1;
}

}  // namespace

// What the run's threads share. The downloader holds it, and every thread it starts holds it
// too, so it lives until the last of them ends, whatever happens to the downloader.
struct CMTCurlDownloader::State : std::enable_shared_from_this<State> {
  State(StageCallback callback, std::wstring url, std::wstring savePath)
      : gate(std::move(callback)),
        url(std::move(url)),
        savePath(std::move(savePath)),
        ansiSavePath(Utils::ToNarrow(this->savePath, kAnsiCodePage)) {}

  // Control thread.
  void Start_Down();
  bool getRealDownloadUrl(const std::string& address);
  void MakeNodes();
  void LaunchParts();
  void LaunchWaiter();

  // Range threads (and the waiter's whole-file fallback).
  void downloadThreadFun(DownloadPartNode& node);
  int FetchWithRetries(DownloadPartNode& node);
  int downloadExe(DownloadPartNode& node);
  bool Accepts(const DownloadPartNode& node, const ResponseCheck::Answer& answer) const;
  int ReportProgress();
  static int ProgressThunk(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int ProbeThunk(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // Waiter.
  void waitForFinishThreadFun();
  void FinishJoined();
  void FinishFailed(int status);
  int FetchWhole();
  bool JoinParts();

  // A run lasts from start() to the moment before its final report; start() refuses to
  // begin another one meanwhile.
  bool BeginRun();
  void EndRun();

  std::string PartPath(size_t index) const { return ansiSavePath + "_" + std::to_string(index); }
  void DeleteParts() const;
  double LastPercent();
  void SetLastPercent(double percent);

  ReportGate gate;
  const std::wstring url;
  const std::wstring savePath;
  const std::string ansiSavePath;

  // Kept across runs, so the probe runs once per object. Written by the control thread
  // before any range thread starts.
  std::string realUrl;
  curl_off_t fileLength = -1;
  std::string expectedMd5;

  // Built by the control thread before the range threads start; each node is then touched
  // only by its range thread (`received` excepted) until the waiter takes over.
  std::vector<std::unique_ptr<DownloadPartNode>> nodes;

  // The once-a-second progress evaluation, shared by both ranges.
  std::mutex progressMutex;
  double lastPercent = 0.0;
  std::time_t lastProgressTime = 0;

  // The range threads still running; the waiter sleeps until it is 0.
  std::mutex partsMutex;
  std::condition_variable partsEnded;
  int runningParts = 0;

  bool retried = false;  // waiter only; runs follow one another
  std::atomic<bool> stop{false};
  // Set for the run when a range answer was not the range asked for: the other range is
  // abandoned, and the waiter fetches the whole file over one connection (`wholeStream`).
  std::atomic<bool> rangesRefused{false};
  std::atomic<bool> wholeStream{false};

  std::mutex runMutex;
  bool inRun = false;
};

// ---- Control thread ---------------------------------------------------------------------

void CMTCurlDownloader::State::Start_Down() {
  gate.Report(DL_CODE_START, 1.0, L"");
  KT_LOG(L"CMTCurlDownloader::Start_Down", __LINE__, L"start download\r\n");
  const std::string address = url.starts_with(L"file:///") ? Utils::ToNarrow(url, kAnsiCodePage)
                                                           : Utils::ToNarrow(url, kUtf8CodePage);
  std::remove(ansiSavePath.c_str());
  // A run that had made progress keeps its parts, so this one resumes them.
  if (LastPercent() == 0.0)
    DeleteParts();
  if (realUrl.empty() || fileLength < kMinFileLength) {
    if (!getRealDownloadUrl(address)) {
      EndRun();
      gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
      return;
    }
  }
  if (stop) {
    EndRun();
    return;
  }
  rangesRefused = false;
  wholeStream = false;
  MakeNodes();
  LaunchParts();
  LaunchWaiter();
}

bool CMTCurlDownloader::State::getRealDownloadUrl(const std::string& address) {
  realUrl.clear();
  expectedMd5.clear();
  fileLength = 0;
  if (!InstallerSettings::Instance().CurlReady)
    return false;
  platform::CurlEasyHandle handle(curl_easy_init());
  if (!handle)
    return false;
  platform::CurlHeaderList headers(curl_slist_append(nullptr, "Connection: keep-alive"));
  CURL* curl = handle.get();
  // Certificate and host verification stay on: the package is run afterwards. The progress
  // hook only lets destruction abort a slow probe.
  const int options = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) |
                      curl_easy_setopt(curl, CURLOPT_URL, address.c_str()) |
                      Utils::FollowRedirects(curl) | curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) |
                      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody) |
                      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L) |
                      Utils::ApplyStallLimit(curl) | platform::ApplyTlsTrust(curl) |
                      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) |
                      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProbeThunk) |
                      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  if (options != CURLE_OK)
    return false;
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    KT_LOG(L"CMTCurlDownloader::getRealDownloadUrl", __LINE__, L"error:%d:%s\r\n",
           static_cast<int>(code), curl_easy_strerror(code));
    return false;
  }
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective &&
      *effective) {
    realUrl = effective;
    KT_LOG(L"CMTCurlDownloader::getRealDownloadUrl", __LINE__, L"Download File real url %s\r\n",
           realUrl.c_str());
    expectedMd5 = Utils::GetUrlMd5(realUrl);
  }
  curl_off_t length = -1;
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
      status <= 399) {
    fileLength = length;
    KT_LOG(L"CMTCurlDownloader::getRealDownloadUrl", __LINE__, L"Download File Length %lld\r\n",
           static_cast<long long>(fileLength));
  }
  return !realUrl.empty() && fileLength >= kMinFileLength;
}

// One range under 20 MiB, two from there on; the last range takes the odd bytes.
void CMTCurlDownloader::State::MakeNodes() {
  nodes.clear();
  const curl_off_t count = std::clamp<curl_off_t>(fileLength / kRangeUnit, 1, 2);
  const curl_off_t rangeSize = fileLength / count;
  for (curl_off_t index = 0; index < count; ++index) {
    auto node = std::make_unique<DownloadPartNode>();
    const curl_off_t first = index * rangeSize;
    const curl_off_t end = index + 1 == count ? fileLength : first + rangeSize;
    node->partPath = PartPath(static_cast<size_t>(index));
    PartFile part = PartFile::OpenForAppend(node->partPath);
    // More than the range holds: not a part of this package, so it starts over.
    if (part.IsOpen() && part.Size() > end - first)
      part = PartFile::OpenForAppend(node->partPath, false);
    const curl_off_t existing = part.Size();
    node->received = existing;
    node->nextOffset = first + existing;
    node->lastOffset = end - 1;
    node->handle.reset(curl_easy_init());
    node->url = realUrl;
    if (node->nextOffset > node->lastOffset) {
      node->status = 0;
    } else {
      node->file = part.TakeStream();
      node->status = node->file ? -1 : kPartFileError;
    }
    nodes.push_back(std::move(node));
  }
}

void CMTCurlDownloader::State::LaunchParts() {
  bool first = true;
  for (auto& node : nodes) {
    if (node->status != -1 || stop || rangesRefused)
      continue;
    if (!first)
      std::this_thread::sleep_for(kLaunchPause);
    first = false;
    {
      std::lock_guard lock(partsMutex);
      ++runningParts;
    }
    try {
      std::thread([self = shared_from_this(), part = node.get()] {
        self->downloadThreadFun(*part);
      }).detach();
    } catch (const std::system_error&) {
      // The range stays "to fetch" (-1), so the waiter counts it as failed.
      std::lock_guard lock(partsMutex);
      --runningParts;
    }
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
  FetchWithRetries(node);
  // The node belongs to the waiter from here on.
  std::lock_guard lock(partsMutex);
  --runningParts;
  partsEnded.notify_all();
}

// One range (or the whole file) with its budget: 18 costs 1, anything else 2. A range stops
// as soon as a range answer was refused: the waiter takes over with one stream.
int CMTCurlDownloader::State::FetchWithRetries(DownloadPartNode& node) {
  auto abandoned = [&] { return stop || (!node.whole && rangesRefused); };
  int budget = kRangeBudget;
  int code = downloadExe(node);
  while (code != CURLE_OK && budget > 0 && !abandoned()) {
    KT_LOG(L"CMTCurlDownloader::downloadThreadFun", __LINE__, L"CurlDownLoader Code=%d\r\n", code);
    std::this_thread::sleep_for(kRetryPause);
    budget -= code == CURLE_PARTIAL_FILE ? 1 : 2;
    if (abandoned())
      break;
    code = downloadExe(node);
  }
  node.file.reset();
  return code;
}

// A range answer must be the range asked for; the whole file must come as a whole.
bool CMTCurlDownloader::State::Accepts(const DownloadPartNode& node,
                                       const ResponseCheck::Answer& answer) const {
  if (node.whole)
    return answer.status >= 200 && answer.status < 300 && answer.status != 206;
  return answer.status == 206 && ResponseCheck::IsContentRange(answer.contentRange, node.nextOffset,
                                                               node.lastOffset, fileLength);
}

int CMTCurlDownloader::State::downloadExe(DownloadPartNode& node) {
  if (node.whole) {
    // The server ignores ranges, so every attempt starts from the first byte.
    node.file = PartFile::OpenForAppend(node.partPath, false).TakeStream();
    node.nextOffset = 0;
    node.received = 0;
    if (!node.file) {
      node.status = kPartFileError;
      return kPartFileError;
    }
  } else if (node.nextOffset > node.lastOffset) {
    node.status = 0;  // complete: never asked for again
    return 0;
  }
  char range[64];
  std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(node.nextOffset),
                static_cast<long long>(node.lastOffset));
  CURL* curl = node.handle.get();
  // Judged before any byte of the body arrives, so the offsets are still those asked for.
  ResponseCheck check(
      [this, &node](const ResponseCheck::Answer& answer) { return Accepts(node, answer); });
  // Certificate and host verification stay on (libcurl's defaults).
  const int options = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) |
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
                      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L) |
                      platform::ApplyTlsTrust(curl) | check.Attach(curl) |
                      (node.whole ? CURLE_OK : curl_easy_setopt(curl, CURLOPT_RANGE, range));
  if (options != CURLE_OK) {
    curl_easy_reset(curl);
    node.status = options;
    return options;
  }
  CURLcode code = curl_easy_perform(curl);
  curl_easy_reset(curl);
  if (check.Refused()) {
    KT_LOG(L"CMTCurlDownloader::downloadExe", __LINE__, L"not the range %hs: one stream\r\n",
           range);
    if (!node.whole)
      rangesRefused = true;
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
  node.nextOffset += static_cast<curl_off_t>(written);
  node.received += static_cast<curl_off_t>(written);
  return written;
}

// Shared by both ranges: at most one evaluation per wall-clock second, under one lock, so the
// reports go out in order and only ever grow.
int CMTCurlDownloader::State::ReportProgress() {
  if (stop)
    return 1;  // the downloader is gone: abort the transfer
  if (rangesRefused && !wholeStream)
    return 1;  // the ranges are abandoned for one stream
  std::lock_guard lock(progressMutex);
  const std::time_t now = std::time(nullptr);
  if (now <= lastProgressTime)
    return 0;
  lastProgressTime = now;
  double percent = 0.0;
  if (fileLength >= kMinFileLength) {
    curl_off_t sum = 0;
    for (const auto& node : nodes)
      sum += node->received;
    percent = static_cast<double>(sum) * 100.0 / static_cast<double>(fileLength);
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

int CMTCurlDownloader::State::ProbeThunk(void* state, curl_off_t, curl_off_t, curl_off_t,
                                         curl_off_t) {
  return static_cast<State*>(state)->stop ? 1 : 0;
}

// ---- Waiter ----------------------------------------------------------------------------

void CMTCurlDownloader::State::waitForFinishThreadFun() {
  {
    std::unique_lock lock(partsMutex);
    partsEnded.wait(lock, [this] { return runningParts == 0; });
  }
  if (stop) {
    // Destroyed meanwhile: nobody to report to. The parts stay; a new downloader for the same
    // path deletes them, and deleting them here could hit that downloader's fresh parts.
    nodes.clear();
    EndRun();
    return;
  }
  int status = 0;
  if (rangesRefused) {
    status = FetchWhole();
    if (stop) {
      nodes.clear();
      EndRun();
      return;
    }
  } else {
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

void CMTCurlDownloader::State::FinishJoined() {
  SetLastPercent(0.0);
  if (!JoinParts()) {
    // A package that could not be assembled is not a success; the parts are gone, so the
    // retry starts over.
    KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"join failed\r\n");
    std::remove(ansiSavePath.c_str());
    FinishFailed(kPartFileError);
    return;
  }
  const Utils::PackageCheck check = Utils::CheckPackage(expectedMd5, ansiSavePath);
  if (check != Utils::PackageCheck::kNoChecksum) {
    if (check == Utils::PackageCheck::kMismatch) {
      gate.Report(DL_CODE_NOTICE, 0.0, L"mtcurl文件md5校验失败");
      std::remove(ansiSavePath.c_str());
      nodes.clear();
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
  nodes.clear();
  EndRun();
  gate.Report(DL_CODE_SUCCESS, 0.0, kLibCurl);
}

void CMTCurlDownloader::State::FinishFailed(int status) {
  nodes.clear();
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
  nodes.clear();
  DeleteParts();
  auto node = std::make_unique<DownloadPartNode>();
  node->whole = true;
  node->nextOffset = 0;
  node->lastOffset = fileLength - 1;
  node->handle.reset(curl_easy_init());
  node->url = realUrl;
  node->partPath = PartPath(0);
  if (!node->handle)
    return CURLE_FAILED_INIT;
  nodes.push_back(std::move(node));
  return FetchWithRetries(*nodes.front());
}

// Appends the further parts to part 0 and moves it to the save path, replacing whatever
// name is there. Every step is checked: a short join must not pass for the package.
bool CMTCurlDownloader::State::JoinParts() {
  const std::string firstPath = PartPath(0);
  PartFile firstPart = PartFile::OpenForAppend(firstPath);
  curl_off_t total = firstPart.Size();
  PartFile::Stream first = firstPart.TakeStream();
  bool joined = first != nullptr;
  for (size_t index = 1; joined && index < nodes.size(); ++index) {
    const std::string path = PartPath(index);
    const curl_off_t appended = AppendFile(first.get(), path);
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

// ---- Shared helpers --------------------------------------------------------------------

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

void CMTCurlDownloader::State::DeleteParts() const {
  std::remove(PartPath(0).c_str());
  std::remove(PartPath(1).c_str());
}

double CMTCurlDownloader::State::LastPercent() {
  std::lock_guard lock(progressMutex);
  return lastPercent;
}

void CMTCurlDownloader::State::SetLastPercent(double percent) {
  std::lock_guard lock(progressMutex);
  lastPercent = percent;
}

// ---- The downloader --------------------------------------------------------------------

CMTCurlDownloader::CMTCurlDownloader(StageCallback callback, std::wstring url,
                                     std::wstring savePath)
    : state_(std::make_shared<State>(std::move(callback), std::move(url), std::move(savePath))) {
  std::remove(state_->ansiSavePath.c_str());
  state_->DeleteParts();
}

CMTCurlDownloader::~CMTCurlDownloader() {
  // First the gate (waits for a report in progress), then the flag that ends the transfers;
  // the range and waiter threads hold the state and finish on their own.
  state_->gate.Close();
  state_->stop = true;
  std::lock_guard lock(threadMutex_);
  control_.reset();  // waits for the control thread, unless destroyed from its own report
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
