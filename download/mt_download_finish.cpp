// The ranged downloader's waiter: it joins the range threads, falls back to one stream, joins
// the parts, gives the checksum verdict, cleans up and makes the run's final report.
#include "download/mt_download_state.h"

#include <cstdio>
#include <thread>

#include "download/checksum.h"
#include "download/part_joiner.h"
#include "utils/debug_log.h"

using MTDownload::kLibCurl;
using MTDownload::kPartFileError;

void CMTCurlDownloader::State::waitForFinishThreadFun() {
  if (!WaitForParts()) {
    // Destroyed meanwhile: nobody to report to. The parts stay; a new downloader for the same
    // path resumes them when their record is stored and deletes them otherwise.
    ClearNodes();
    EndRun();
    return;
  }
  const MTRunMode::Phase phase = mode.Get();
  if (phase == MTRunMode::Phase::kProbeFailed) {
    FinishProbeFailed();
    return;
  }
  int status = 0;
  if (phase == MTRunMode::Phase::kRangesRefused) {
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
    if (!mode.StartAfresh())
      return true;  // the entity is the same, or the run has started afresh already
    KT_LOG(L"CMTCurlDownloader::waitForFinishThreadFun", __LINE__, L"entity changed: afresh\r\n");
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
  ReportTrustFailure();
  gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
}

void CMTCurlDownloader::State::ReportTrustFailure() {
  TrustFailureNote trust;
  {
    std::lock_guard lock(trustMutex);
    trust = trustFailure;
  }
  trust.Report(gate);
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
  if (retried || LastPercent() == 0.0 || mode.WholeStream())
    DeleteParts();
  EndRun();
  if (retried) {
    SetLastPercent(0.0);
    ReportTrustFailure();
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
  mode.FetchWhole();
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
