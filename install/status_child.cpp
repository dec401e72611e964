#include "install/status_child.h"

#include "install/status_lines.h"
#include "utils/exception.h"

bool StatusChild::Start(const std::wstring& commandLine) {
  std::lock_guard lock(mutex_);
  child_.reset();
  if (stopped_)
    return false;
  try {
    auto child = std::make_unique<Utils::ChildProcess>();
    child->Start(commandLine);
    child_ = std::move(child);
  } catch (const Utils::Exception&) {
    return false;
  }
  return true;
}

void StatusChild::ReadLines(const std::function<void(std::string_view bytes)>& handle) {
  if (!child_)
    return;
  StatusLines lines;
  char buffer[kReadSize];
  for (;;) {
    const long count = child_->ReadOutput(buffer, sizeof(buffer));
    if (count <= 0)
      break;  // the end of the output (an error ends it too)
    std::string complete = lines.Take(std::string_view(buffer, static_cast<size_t>(count)));
    if (!complete.empty())
      handle(complete);
  }
  std::string rest = lines.TakeRest();
  if (!rest.empty())
    handle(rest);
}

void StatusChild::WaitAndRelease() {
  for (;;) {
    std::lock_guard lock(mutex_);
    if (!child_ || child_->Wait(kWaitSliceMs))
      break;
  }
  std::lock_guard lock(mutex_);
  child_.reset();
}

void StatusChild::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (child_)
    child_->Kill();
}
