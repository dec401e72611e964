#include "download/background_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace Utils {

namespace {

// Enough to keep the hasher fed across a burst of the transfer; a writer further ahead
// waits for it.
constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;
constexpr size_t kFileBlock = 1024 * 1024;

}  // namespace

BackgroundDigest::BackgroundDigest(DigestKind kind, bool prehash)
    : kind_(kind),
      prehashes_(prehash),
      digest_(kind),
      prehash_(prehash ? DigestKind::kBlake2b512 : DigestKind::kNone) {
  if (!Active())
    return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: every job is hashed where it is handed over.
  }
}

BackgroundDigest::~BackgroundDigest() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    jobs_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void BackgroundDigest::Update(const void* data, size_t size) {
  if (!Active() || size == 0)
    return;
  queued_ += static_cast<int64_t>(size);
  Job job;
  const auto* bytes = static_cast<const unsigned char*>(data);
  job.bytes.assign(bytes, bytes + size);
  Push(std::move(job));
}

bool BackgroundDigest::UpdateFromFile(int fd, int64_t offset, int64_t length) {
  if (!Active() || length <= 0)
    return true;
  queued_ += length;
  Job job;
  job.file.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  job.offset = offset;
  job.length = length;
  const bool duplicated = static_cast<bool>(job.file);
  Push(std::move(job));  // a job without a file fails the digest
  return duplicated;
}

void BackgroundDigest::Push(Job job) {
  if (!thread_.joinable()) {
    Hash(job);
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queuedBytes_ < kMaxQueuedBytes || closing_; });
  queuedBytes_ += job.bytes.size();
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

void BackgroundDigest::Hash(Job& job) {
  if (!job.bytes.empty()) {
    digest_.Update(job.bytes.data(), job.bytes.size());
    prehash_.Update(job.bytes.data(), job.bytes.size());
    return;
  }
  // A file that could not be duplicated (-1) fails the digests.
  const int fd = job.file ? job.file.Get() : -1;
  if (!prehashes_) {
    digest_.UpdateFromFile(fd, job.offset, job.length);
    return;
  }
  // Both digests from one read of the file.
  std::vector<unsigned char> block(kFileBlock);
  while (job.length > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(job.length, kFileBlock));
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, block.data(), want, job.offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      digest_.UpdateFromFile(-1, 0, 1);  // fails both
      prehash_.UpdateFromFile(-1, 0, 1);
      return;
    }
    digest_.Update(block.data(), static_cast<size_t>(got));
    prehash_.Update(block.data(), static_cast<size_t>(got));
    job.offset += got;
    job.length -= got;
  }
}

void BackgroundDigest::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
    if (closing_)
      return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    Hash(job);
    lock.lock();
    busy_ = false;
    queuedBytes_ -= job.bytes.size();
    changed_.notify_all();
  }
}

void BackgroundDigest::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (jobs_.empty() && !busy_) || closing_; });
}

std::string BackgroundDigest::Finish() {
  if (kind_ == DigestKind::kNone)
    return "";
  Drain();
  // The hasher is idle until the next job, so the digest is ours to finish.
  return digest_.Finish();
}

std::string BackgroundDigest::FinishPrehash() {
  if (!prehashes_)
    return "";
  Drain();
  return prehash_.Finish();
}

}  // namespace Utils
