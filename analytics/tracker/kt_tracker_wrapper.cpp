/*
 * Keeps errors of the tracking calls from reaching applications: each tracking method runs the
 * real tracker through guarded, which catches its exceptions and turns them into a log entry and a
 * "Failed to <operation>" line on stdout. CallMark raises a thread-local depth counter around
 * init, every guarded call and the destruction of the tracker, and busyOnThisThread reads it to
 * tell whether the current thread is inside tracking code. setLocale and getPrimaryDistinctId
 * forward directly, without guarded.
 */
#include "analytics/tracker/kt_tracker_wrapper.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "analytics/tracker/tracker_sender.h"
#include "utils/debug_log.h"

namespace keltori::tracking {

namespace {

// Nesting depth of tracker calls on this thread: a call made from inside another raises it to 2,
// and 0 means the thread is outside tracking code.
thread_local int t_callDepth = 0;

// Raises the depth for its own lifetime and lowers it on destruction, so the count stays right
// even when the marked call throws.
class CallMark {
 public:
  CallMark() { ++t_callDepth; }
  ~CallMark() { --t_callDepth; }
  CallMark(const CallMark&) = delete;
  CallMark& operator=(const CallMark&) = delete;
};

// Writes one line such as "Failed to trackClick" to stdout and flushes it at once.
void WriteFailure(const char* operation) {
  std::string line = std::string("Failed to ") + operation + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

// Returns a wrapper even when init throws a std::exception. The error is only logged, and the
// wrapper then holds a tracker whose core may not have started.
std::shared_ptr<KtTrackerWrapper> KtTrackerWrapper::create(const TrackerConfig& config) {
  auto impl = std::make_unique<KtTrackerImpl>(config);
  try {
    CallMark mark;
    impl->init();
  } catch (const std::exception& error) {
    KT_LOG(L"KtTrackerWrapper::create", __LINE__, L"init: %hs\r\n", error.what());
  }
  return std::make_shared<KtTrackerWrapper>(std::move(impl));
}

KtTrackerWrapper::KtTrackerWrapper(std::unique_ptr<KtTrackerImpl> impl) : impl_(std::move(impl)) {}

// Marks the thread busy while the tracker is destroyed, since its destructor saves the identity,
// uploads and shuts the core down.
KtTrackerWrapper::~KtTrackerWrapper() {
  CallMark mark;
  impl_.reset();
}

// True inside any marked call on this thread or while the sender is uploading on it.
bool KtTrackerWrapper::busyOnThisThread() {
  return t_callDepth > 0 || TrackerSender::sendingOnThisThread();
}

// Exceptions are swallowed here, so the public tracking methods return normally whatever the
// tracker did.
template <typename Call>
void KtTrackerWrapper::guarded(const char* operation, Call&& call) {
  if (!impl_)
    return;
  CallMark mark;
  try {
    call(*impl_);
  } catch (const std::exception& error) {
    // Failures are reported only when the tracker has a logger. If checkConfig threw during init,
    // before logger_ was made, errors of later calls pass silently.
    if (impl_->getLogger()) {
      KT_LOG(L"KtTrackerWrapper", __LINE__, L"%hs: %hs\r\n", operation, error.what());
      WriteFailure(operation);
    }
  } catch (...) {
    if (impl_->getLogger())
      WriteFailure(operation);
  }
}

void KtTrackerWrapper::trackActivity(const KtContextProperties& context) {
  guarded("trackActivity", [&](KtTrackerImpl& t) { t.trackActivity(context); });
}

void KtTrackerWrapper::trackLaunch(const KtContextProperties& context) {
  guarded("trackLaunch", [&](KtTrackerImpl& t) { t.trackLaunch(context); });
}

void KtTrackerWrapper::trackLogin(const KtUser& user, bool success, const std::string& reason,
                                  const KtContextProperties& context) {
  guarded("trackLogin", [&](KtTrackerImpl& t) { t.trackLogin(user, success, reason, context); });
}

void KtTrackerWrapper::trackClick(const KtEventClick& event, const KtContextProperties& context) {
  guarded("trackClick", [&](KtTrackerImpl& t) { t.trackClick(event, context); });
}

void KtTrackerWrapper::trackView(const KtEventView& event, const KtContextProperties& context) {
  guarded("trackView", [&](KtTrackerImpl& t) { t.trackView(event, context); });
}

void KtTrackerWrapper::trackCashier(const KtEventCashier& event,
                                    const KtContextProperties& context) {
  guarded("trackCashier", [&](KtTrackerImpl& t) { t.trackCashier(event, context); });
}

void KtTrackerWrapper::trackShare(const KtEventShare& event, const KtContextProperties& context) {
  guarded("trackShare", [&](KtTrackerImpl& t) { t.trackShare(event, context); });
}

void KtTrackerWrapper::trackTask(const KtEventTask& event, const KtContextProperties& context) {
  guarded("trackTask", [&](KtTrackerImpl& t) { t.trackTask(event, context); });
}

void KtTrackerWrapper::trackFile(const KtEventFile& event, const KtContextProperties& context) {
  guarded("trackFile", [&](KtTrackerImpl& t) { t.trackFile(event, context); });
}

void KtTrackerWrapper::trackOrder(const KtEventOrder& event, const KtContextProperties& context) {
  guarded("trackOrder", [&](KtTrackerImpl& t) { t.trackOrder(event, context); });
}

void KtTrackerWrapper::trackPayment(const KtEventPayment& event,
                                    const KtContextProperties& context) {
  guarded("trackPayment", [&](KtTrackerImpl& t) { t.trackPayment(event, context); });
}

void KtTrackerWrapper::trackUninstall(const std::string& reason,
                                      const KtContextProperties& context) {
  guarded("trackUninstall", [&](KtTrackerImpl& t) { t.trackUninstall(reason, context); });
}

void KtTrackerWrapper::trackCrash(const std::string& reason) {
  guarded("trackCrash", [&](KtTrackerImpl& t) { t.trackCrash(reason); });
}

void KtTrackerWrapper::trackUpdate(const KtEventUpdate& event, const KtContextProperties& context) {
  guarded("trackUpdate", [&](KtTrackerImpl& t) { t.trackUpdate(event, context); });
}

void KtTrackerWrapper::trackAppOpenNotification(const KtEventAppOpenNotification* event,
                                                const KtContextProperties& context) {
  guarded("trackAppOpenNotification",
          [&](KtTrackerImpl& t) { t.trackAppOpenNotification(event, context); });
}

// Not routed through guarded: no CallMark is set, and an exception from the tracker reaches the
// caller.
void KtTrackerWrapper::setLocale(const std::string& locale) {
  if (impl_)
    impl_->setLocale(locale);
}

// Returns an empty id when there is no tracker.
std::string KtTrackerWrapper::getPrimaryDistinctId() {
  return impl_ ? impl_->getPrimaryDistinctId() : "";
}

}  // namespace keltori::tracking
