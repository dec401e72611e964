// What the download tests share: package contents, their checksums, and a log of the
// reports a downloader made.
#pragma once

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "download/downloader.h"

namespace test {

// `size` bytes that differ from position to position (so a byte put at the wrong offset
// shows in the checksum), the same for the same seed.
inline std::string PatternContent(size_t size, uint32_t seed = 1) {
  std::string content(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : content) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return content;
}

// MD5 of `content` as 32 lower-case hexadecimal characters.
inline std::string Md5Hex(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// Collects a downloader's reports. Declare it before the downloader, so it outlives it.
class ReportLog {
 public:
  struct Report {
    int code;
    double value;
    std::wstring text;
  };

  // The callback to hand to the downloader. When `restart` is set, it answers
  // DL_CODE_RETRY by calling start() on it from inside the report, as the pipeline does.
  StageCallback Callback() {
    return [this](int code, double value, const std::wstring& text) {
      {
        std::lock_guard lock(mutex_);
        reports_.push_back({code, value, text});
        if (closed_)
          ++late_;
      }
      changed_.notify_all();
      if (code == DL_CODE_RETRY && restart)
        restart.load()->start();
    };
  }

  // From now on every report counts as late (call it right after destroying the downloader).
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  int LateReports() const {
    std::lock_guard lock(mutex_);
    return late_;
  }

  // Waits (up to a minute) until `runs` runs have made their final report.
  bool WaitForFinal(size_t runs = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return Finals() >= runs; });
  }
  // Waits (up to a minute) until a report with `code` came.
  bool WaitFor(int code) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      for (const auto& report : reports_) {
        if (report.code == code)
          return true;
      }
      return false;
    });
  }

  std::vector<Report> Reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // The reports without DL_CODE_PROGRESS.
  std::vector<Report> Events() const {
    std::vector<Report> events;
    for (auto& report : Reports()) {
      if (report.code != DL_CODE_PROGRESS)
        events.push_back(report);
    }
    return events;
  }
  std::vector<int> EventCodes() const {
    std::vector<int> codes;
    for (auto& report : Events())
      codes.push_back(report.code);
    return codes;
  }
  std::vector<double> ProgressValues() const {
    std::vector<double> values;
    for (auto& report : Reports()) {
      if (report.code == DL_CODE_PROGRESS)
        values.push_back(report.value);
    }
    return values;
  }

  std::atomic<CDownloader*> restart{nullptr};

 private:
  size_t Finals() const {
    size_t finals = 0;
    for (const auto& report : reports_) {
      if (report.code == DL_CODE_SUCCESS || report.code == DL_CODE_FAIL ||
          report.code == DL_CODE_RETRY)
        ++finals;
    }
    return finals;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  bool closed_ = false;
  int late_ = 0;
};

}  // namespace test
