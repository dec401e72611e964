/*
 * Keeps serialised records in a deque capped at kCapacity and sends them in batches of at most
 * kBatchSize through UploadClient. A batch that fails goes back to the front of the queue. The
 * staging file is read once per queue, on the first flush or at Close, and is emptied in the same
 * atomic rewrite. Close appends whatever is still queued back to the file. queueMutex_ is held
 * only while records move, and flushMutex_ spans the whole upload, so Add never waits on the
 * network.
 */
#include "analytics/core/record_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/debug_output.h"

namespace analytics_core {
namespace {

// The staging file only carries reports over to a later upload: a power loss that costs
// them is not worth two disk flushes on every run.
constexpr platform::Durability kStagingDurability = platform::Durability::kUnsynced;

// The lines of a staging file that look like records, the newest `room` of them.
std::vector<std::string> StagedRecords(const std::string& content, size_t room) {
  // Only lines that start with '{' and end with '}' count, so blank lines and a cut-off last line
  // are skipped: "{a}\n{b\n{c}" keeps {a} and {c}.
  std::vector<std::string> kept;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos)
      end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.front() == '{' && line.back() == '}')
      kept.push_back(std::move(line));
    // When no newline is left, end equals the size, start passes it and the loop ends.
    start = end + 1;
  }
  if (kept.size() > room)
    kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(room));
  return kept;
}

void Echo(const std::string& prefix, const std::string& text) {
  const std::string line = prefix + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  // The flush makes each echo appear at once, even when stdout is buffered.
  std::fflush(stdout);
}

}  // namespace

RecordQueue::RecordQueue(std::string stagingPath, std::string serverUrl)
    : RecordQueue(std::move(stagingPath), std::move(serverUrl), Options()) {}

RecordQueue::RecordQueue(std::string stagingPath, std::string serverUrl, Options options)
    : stagingPath_(std::move(stagingPath)),
      options_(std::move(options)),
      client_(std::make_unique<UploadClient>(std::move(serverUrl))) {}

RecordQueue::~RecordQueue() {
  // Close may throw, and an exception leaving a destructor would terminate the program, so the
  // destructor catches it and logs it.
  try {
    Close();
  } catch (const std::exception& error) {
    platform::WriteDebugOutput(std::string("Closing the analytics queue failed: ") + error.what());
  }
}

bool RecordQueue::Add(std::string record) {
  std::lock_guard lock(queueMutex_);
  if (closed_)
    return false;
  if (options_.debugEcho)
    Echo("add record:", record);
  records_.push_back(std::move(record));
  // With 1024 records queued, the 1025th Add drops the oldest record.
  if (records_.size() > kCapacity) {
    records_.pop_front();
    if (options_.debugEcho)
      Echo("record is full, delete record", "");
  }
  return true;
}

bool RecordQueue::FlushOnce() {
  // Staged records from an earlier run join the queue first, so they go out in the earliest
  // batches.
  LoadFromDisk();
  // Held until the upload ends, so concurrent flushes run one at a time and Close waits for them.
  std::lock_guard flushLock(flushMutex_);
  std::vector<std::string> batch = TakeBatch();
  if (batch.empty())
    return true;
  bool uploaded = false;
  try {
    // Catching the exception here lets the batch still be put back below.
    uploaded = Upload(batch);
  } catch (const std::exception& error) {
    platform::WriteDebugOutput(std::string("Exception when flush failed: (") + error.what() + ") ");
  }
  // A batch that did not reach the collector is kept, whatever stopped it.
  if (!uploaded)
    PutBack(std::move(batch));
  return uploaded;
}

bool RecordQueue::Flush() {
  LoadFromDisk();
  // Size is read again on every pass, so records added while Flush runs are uploaded too. After
  // Close the queue is empty and Flush returns true.
  while (Size() > 0) {
    if (!FlushOnce())
      return false;
  }
  return true;
}

void RecordQueue::Close() {
  // The flush lock is taken before the queue lock, the same order FlushOnce uses, so the two never
  // deadlock.
  std::lock_guard flushLock(flushMutex_);
  std::lock_guard lock(queueMutex_);
  if (closed_)
    return;
  // Loading first puts the staged records ahead of the queued ones and caps the combined count at
  // kCapacity before both are written back.
  LoadFromDiskLocked();
  closed_ = true;
  SaveToDiskLocked();
  // Clearing leaves nothing for a later flush, and a second Close from the destructor stops at
  // closed_.
  records_.clear();
}

size_t RecordQueue::Size() const {
  std::lock_guard lock(queueMutex_);
  return records_.size();
}

void RecordQueue::LoadFromDisk() {
  std::lock_guard lock(queueMutex_);
  LoadFromDiskLocked();
}

void RecordQueue::LoadFromDiskLocked() {
  if (!loadPending_)
    return;
  loadPending_ = false;
  if (stagingPath_.empty())
    return;
  // This is the free space, clamped at zero; with 1000 records queued, room is 24.
  const size_t room = kCapacity - std::min(records_.size(), kCapacity);
  std::vector<std::string> staged;
  // Reading and emptying the file is one step under the folder's lock, so two processes
  // never both take the same records.
  const int error = platform::RewriteFileAtomically(
      stagingPath_,
      [&](const std::string* current) -> std::optional<std::string> {
        // A missing or empty file gives nothing to stage; otherwise the returned empty string is
        // the file's new content.
        if (!current || current->empty())
          return std::nullopt;
        // Lines beyond `room` are not kept, and the file is emptied anyway, so they are lost.
        staged = StagedRecords(*current, room);
        return std::string();
      },
      platform::LinkAtName::kFollow, kStagingDurability);
  // loadPending_ is already false, so this queue does not try again.
  if (error != 0)
    return;  // the file keeps its records for a later run
  // Staged records go in front of anything added during this run.
  records_.insert(records_.begin(), std::make_move_iterator(staged.begin()),
                  std::make_move_iterator(staged.end()));
}

void RecordQueue::SaveToDiskLocked() {
  if (stagingPath_.empty() || records_.empty())
    return;
  std::string text;
  // One record per line, the layout that StagedRecords reads back.
  for (const std::string& record : records_)
    text.append(record).push_back('\n');
  std::error_code ignored;
  // A failure here is ignored; it shows up as the rewrite's error below.
  std::filesystem::create_directories(std::filesystem::path(stagingPath_).parent_path(), ignored);
  // Appended, not replaced: whatever another process staged since this one loaded stays.
  const int error = platform::RewriteFileAtomically(
      stagingPath_,
      [&](const std::string* current) -> std::optional<std::string> {
        std::string content = current ? *current : std::string();
        // Without this newline the first appended record would join the file's last line, and
        // "{x}{y}" would still pass the brace test as one record.
        if (!content.empty() && content.back() != '\n')
          content.push_back('\n');
        return content + text;
      },
      platform::LinkAtName::kFollow, kStagingDurability);
  if (error != 0)
    platform::WriteDebugOutput("Cannot keep " + std::to_string(records_.size()) +
                               " analytics records in " + stagingPath_ + ": " +
                               std::strerror(error));
}

std::vector<std::string> RecordQueue::TakeBatch() {
  std::lock_guard lock(queueMutex_);
  // Fifty queued records leave in a batch of 30 and then a batch of 20.
  const size_t count = std::min(records_.size(), kBatchSize);
  std::vector<std::string> batch(std::make_move_iterator(records_.begin()),
                                 std::make_move_iterator(records_.begin() + count));
  // The batch leaves the queue before the upload starts, so records added during the upload sit
  // behind it.
  records_.erase(records_.begin(), records_.begin() + count);
  return batch;
}

void RecordQueue::PutBack(std::vector<std::string> batch) {
  std::lock_guard lock(queueMutex_);
  // Only what fits under the capacity returns; the oldest of the batch give way.
  const size_t room = kCapacity - std::min(records_.size(), kCapacity);
  // With 1020 records queued during a failed upload of 30, room is 4: the first 26 of the batch
  // are skipped, and the newest 4 return to the front.
  const size_t skip = batch.size() > room ? batch.size() - room : 0;
  records_.insert(records_.begin(), std::make_move_iterator(batch.begin() + skip),
                  std::make_move_iterator(batch.end()));
}

bool RecordQueue::Upload(const std::vector<std::string>& batch) const {
  // The records are already JSON objects, so they are joined into one JSON array.
  std::string text = "[";
  for (size_t i = 0; i < batch.size(); ++i) {
    if (i > 0)
      text.push_back(',');
    text += batch[i];
  }
  text.push_back(']');
  if (options_.debugEcho)
    Echo("flush record : ", text);
  UploadClient::Headers headers;
  if (!options_.cookie.empty())
    headers["Cookie"] = options_.cookie;
  return client_->Upload(text, headers);
}

}  // namespace analytics_core
