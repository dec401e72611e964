#include "download/background_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace Utils {

namespace {

// Enough to keep the hasher fed across a burst of the transfer; a writer further ahead
// waits for it.
constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;

}  // namespace

BackgroundDigest::BackgroundDigest(DigestKind kind) : kind_(kind), digest_(kind) {
  if (kind_ == DigestKind::kNone)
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
  if (kind_ == DigestKind::kNone || size == 0)
    return;
  queued_ += static_cast<int64_t>(size);
  Job job;
  const auto* bytes = static_cast<const unsigned char*>(data);
  job.bytes.assign(bytes, bytes + size);
  Push(std::move(job));
}

bool BackgroundDigest::UpdateFromFile(int fd, int64_t offset, int64_t length) {
  if (kind_ == DigestKind::kNone || length <= 0)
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
  if (!job.bytes.empty())
    digest_.Update(job.bytes.data(), job.bytes.size());
  else  // a file that could not be duplicated (-1) fails the digest
    digest_.UpdateFromFile(job.file ? job.file.Get() : -1, job.offset, job.length);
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

std::string BackgroundDigest::Finish() {
  if (kind_ == DigestKind::kNone)
    return "";
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (jobs_.empty() && !busy_) || closing_; });
  }
  // The hasher is idle until the next job, so the digest is ours to finish.
  return digest_.Finish();
}

}  // namespace Utils
