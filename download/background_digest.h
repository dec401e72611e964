// A package digest computed on a thread of its own, so that hashing runs beside the
// transfer instead of after it or in its way. Bytes handed to Update are copied into a
// bounded queue (the writer waits only when the hasher is far behind); a part already on
// disk is hashed from its file on the hasher's thread too. Finish waits for the queue to
// drain, so what is left to hash after the last byte is at most what the hasher lagged by.
//
// One writer thread at a time uses the object; the hasher thread never touches anything but
// the queue and its digest. Without a thread to spare it hashes in the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/package_digest.h"
#include "platform/unique_fd.h"

namespace Utils {

class BackgroundDigest {
 public:
  explicit BackgroundDigest(DigestKind kind);
  ~BackgroundDigest();
  BackgroundDigest(const BackgroundDigest&) = delete;
  BackgroundDigest& operator=(const BackgroundDigest&) = delete;

  DigestKind Kind() const { return kind_; }
  // Queues a copy of the bytes.
  void Update(const void* data, size_t size);
  // Queues `length` bytes of the file `fd` from `offset` on; the file is read through a
  // duplicate of `fd`, so the caller may close its own at once. False when it cannot be
  // duplicated (the digest then fails).
  bool UpdateFromFile(int fd, int64_t offset, int64_t length);
  // Bytes queued so far.
  int64_t Length() const { return queued_; }
  // Waits for everything queued and gives the digest as PackageDigest::Finish does. Ends
  // the digest: a new one is a new object.
  std::string Finish();

 private:
  struct Job {
    std::vector<unsigned char> bytes;
    platform::UniqueFd file;  // set for a piece of a file
    int64_t offset = 0;
    int64_t length = 0;
  };

  void Push(Job job);
  void Hash(Job& job);
  void Run();

  const DigestKind kind_;
  PackageDigest digest_;  // the hasher's own once the thread runs
  int64_t queued_ = 0;    // the writer's count

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  size_t queuedBytes_ = 0;  // bytes copied into jobs_ and not hashed yet
  bool busy_ = false;       // the hasher holds a job
  bool closing_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace Utils
