// The ranged downloader's resumption: parts kept with their record are taken up, the ranges of
// a known size are cut around what is on disk, and a range answer must be the kept entity.
#include "download/mt_download_state.h"

#include <algorithm>
#include <cstdio>

#include "download/checksum.h"
#include "utils/debug_log.h"

using MTDownload::EffectiveUrl;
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

// Stored once, before the first byte of the body, when the content is known by its digest
// and the server can confirm it later.
void CMTCurlDownloader::State::StoreRecord(const ResponseCheck::Answer& answer) {
  const ResumeRecord::Entity entity{expectedMd5, fileLength, answer.etag, answer.lastModified};
  if (entity.Resumable() && record.Store(entity))
    resumeEntity = entity;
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
  mode.EntityChanged();
  return false;
}
