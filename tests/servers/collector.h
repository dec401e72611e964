// A test analytics collector on 127.0.0.1. It takes every POST as an upload and decodes it
// the way a real collector does (the form field "data_list", percent-decoding, Base64,
// gunzip, JSON), records what it found, and answers as told:
//
//   test::Collector collector;
//   analytics_core::Sdk::Init(dir.Path(), collector.Url(), "device-1", false);
//   ...
//   collector.SetAnswer(test::Collector::Answer::kServerError);  // later uploads fail
//   EXPECT_EQ(collector.Records().size(), 45u);
//
// Each request is recorded before it is answered, so a client that has its answer finds
// its batch already here. Requests are served one at a time on the collector's thread; the
// destructor stops it at once, even during a hang.
#pragma once

#include <json/json.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/servers/loopback_listener.h"

namespace test {

class Collector {
 public:
  enum class Answer {
    kOk,           // 200 for a batch that decoded, 400 for one that did not
    kServerError,  // 500
    kHang,         // no answer until the client gives up (or 10 s pass)
  };

  struct Batch {
    std::string target;     // the request target, e.g. "/sa"
    std::string userAgent;  // the User-Agent header
    std::string cookie;     // the Cookie header, "" when none
    std::string text;       // the uploaded JSON text, byte for byte
    Json::Value records;    // that text parsed: an array of records
    std::string error;      // "" when every decoding step worked, else what failed
    int status = 0;         // the status answered; 0 for a hang
  };

  Collector();
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // "http://127.0.0.1:<port><path>".
  std::string Url(const std::string& path = "/sa") const;
  // An address where nothing listens, so a connection is refused.
  static std::string DownUrl();

  // How the following requests are answered; kOk at first.
  void SetAnswer(Answer answer);
  // Runs on the collector's thread for every request, after decoding and before the
  // answer, e.g. to queue more records while an upload is in flight.
  void SetHook(std::function<void(const Batch&)> hook);

  // Every request so far, in order of arrival.
  std::vector<Batch> Batches() const;
  // The records of the batches answered with 200, in order of arrival.
  std::vector<Json::Value> Records() const;

 private:
  struct Request;

  void Loop();
  void Serve(platform::UniqueFd connection);
  bool ReadRequest(int fd, Request& request);
  bool ReadMore(int fd, std::string& data);
  void Respond(int fd, int status);
  void HangUntilClientLeaves(int fd);
  // Waits until `fd` is ready for `events`, the timeout passes or the collector stops;
  // true only in the first case.
  bool WaitFor(int fd, short events, int timeoutMs = 10000) const;

  LoopbackListener listener_{64};

  mutable std::mutex mutex_;
  Answer answer_ = Answer::kOk;
  std::function<void(const Batch&)> hook_;
  std::vector<Batch> batches_;

  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace test
