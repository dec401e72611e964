/*
 * Drives a runner's child for its watcher thread, called as Start, ReadLines, WaitAndRelease:
 * Start holds the mutex Stop takes, so a stop either comes first and refuses the start, or comes
 * after and lets the child run to its end.
 */
#include "install/status_child.h"

#include "install/status_lines.h"
#include "platform/win_defs.h"
#include "utils/exception.h"

std::wstring ChildEnding::Detail() const {
  return signal != 0 ? L"信号 " + std::to_wstring(signal)
                     : L"退出码 " + std::to_wstring(exitStatus);
}

bool StatusChild::Start(const std::wstring& commandLine) {
  // Only the watcher touches child_, so no lock is needed here; a refused or failed start leaves
  // it empty, and the later calls then do nothing.
  child_.reset();
  std::lock_guard lock(mutex_);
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

ChildEnding StatusChild::WaitAndRelease() {
  ChildEnding ending;
  if (!child_)
    return ending;
  child_->Wait(platform::kInfinite);
  ending.signal = child_->EndSignal();
  ending.exitStatus = child_->ExitCode();
  child_.reset();
  return ending;
}

void StatusChild::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
}
