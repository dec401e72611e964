// The bounded queue of serialised records waiting for upload, and the staging file that
// keeps them from one run to the next.
//
// Two locks: the queue lock guards the records and is held only while records move in or
// out; the flush lock serialises uploads and is held across a whole upload, so records can
// still be added while one runs. The flush lock is always taken first.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/core/upload_client.h"

namespace analytics_core {

class RecordQueue {
 public:
  static constexpr size_t kCapacity = 1024;
  static constexpr size_t kBatchSize = 30;

  struct Options {
    std::string cookie;      // sent as a "Cookie" header with every upload when not empty
    bool debugEcho = false;  // echo added records and uploaded batches on standard output
  };

  // `stagingPath` is the staging file ("" keeps nothing between runs); `serverUrl` the
  // collector's address.
  RecordQueue(std::string stagingPath, std::string serverUrl);
  RecordQueue(std::string stagingPath, std::string serverUrl, Options options);
  // Closes the queue when Close has not.
  ~RecordQueue();
  RecordQueue(const RecordQueue&) = delete;
  RecordQueue& operator=(const RecordQueue&) = delete;

  // Appends one record; when that makes more than kCapacity, the oldest one goes. False
  // once the queue is closed.
  bool Add(std::string record);

  // Uploads the oldest records (at most kBatchSize). On failure they go back to the front
  // of the queue, as far as the capacity allows. True when there was nothing to upload.
  bool FlushOnce();
  // FlushOnce until the queue is empty; false at the first batch that fails.
  bool Flush();

  // Waits for an upload in flight, then adds every queued record to the staging file, one
  // per line. Later Adds are refused and flushes find nothing.
  void Close();

  size_t Size() const;

 private:
  // Records an earlier run left in the staging file go in front of the queue, once per
  // queue; the file is emptied. The caller holds the queue lock.
  void LoadFromDiskLocked();
  void LoadFromDisk();
  void SaveToDiskLocked();
  std::vector<std::string> TakeBatch();
  void PutBack(std::vector<std::string> batch);
  bool Upload(const std::vector<std::string>& batch) const;

  const std::string stagingPath_;
  const Options options_;
  const std::unique_ptr<UploadClient> client_;

  std::mutex flushMutex_;
  mutable std::mutex queueMutex_;
  std::deque<std::string> records_;
  bool loadPending_ = true;
  bool closed_ = false;
};

}  // namespace analytics_core
