#include "install/uninstaller_runner.h"

#include "install/status_lines.h"
#include "platform/command_line.h"
#include "platform/number_text.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "utils/process_helpers.h"
#include "utils/text.h"

namespace {

constexpr wchar_t kMissingCopyText[] = L"可执行卸载文件不存在";
constexpr wchar_t kFailText[] = L"安装包卸载失败";
// Followed by how the uninstaller ended, for one that ended abnormally without a verdict.
constexpr wchar_t kAbnormalEndText[] = L"卸载程序异常退出，";

// The keys of the uninstaller's status lines, tested in this order.
constexpr std::wstring_view kProgressKey = L"Progress=";
constexpr std::wstring_view kErrorKey = L"Error=";
constexpr std::wstring_view kStateKey = L"State=";
constexpr std::wstring_view kEncodeKey = L"Encode=";

const wchar_t* TrueFalse(bool flag) {
  return flag ? L"true" : L"false";
}

bool ConsoleUserIsAdmin() {
  std::wstring user;
  return Utils::GetConsoleUserName(user) && Utils::IsAdminAccount(user);
}

}  // namespace

UnInstaller::UnInstaller(StageCallback callback, std::wstring uninstallerCopy,
                         std::wstring oldInstallDir)
    : gate_(std::move(callback)),
      uninstallerCopy_(std::move(uninstallerCopy)),
      oldInstallDir_(std::move(oldInstallDir)) {}

UnInstaller::~UnInstaller() {
  gate_.Close();
  child_.Stop();
  Wait();
}

void UnInstaller::Start() {
  Wait();
  commandLine_ = BuildCommandLine();
  watcher_ =
      std::make_unique<Utils::Thread>([this](void*) { return Watch(); }, nullptr, L"UnInstaller");
  watcher_->Resume();
}

void UnInstaller::Wait() {
  if (!watcher_)
    return;
  watcher_->Join();
  watcher_.reset();
}

std::wstring UnInstaller::BuildCommandLine() const {
  // A program path that cannot be quoted soundly would name another program.
  std::wstring line = platform::QuoteProgram(uninstallerCopy_);
  if (line.empty())
    return L"";
  line += L" /S -adminact=";
  line += TrueFalse(ConsoleUserIsAdmin());
  line += L" -authorizationact=";
  line += TrueFalse(Utils::IsProcessAdmin());
  // The folder is one argument whatever blanks it holds; last, as the uninstaller expects.
  line += L" -console=show _?=";
  line += platform::QuoteArgument(oldInstallDir_);
  return line.size() > kMaxCommandLine ? L"" : line;
}

int UnInstaller::Watch() {
  if (!platform::PathExists(uninstallerCopy_)) {
    Report(UNIST_CODE_FAIL, 1.0, kMissingCopyText);
    return 0;
  }
  Report(UNIST_CODE_PROGRESS, 0.0);
  if (commandLine_.empty() || !child_.Start(commandLine_)) {
    Report(UNIST_CODE_FAIL, 2.0);
    return 0;
  }
  bool finalSeen = false;
  // Every line is read, also after a final state: later progress is still reported.
  child_.ReadLines([this, &finalSeen](std::string_view bytes) {
    if (Parse(platform::BytesToWide(bytes, codePage_)) != kNoFinalState)
      finalSeen = true;
  });
  const ChildEnding ending = child_.WaitAndRelease();
  if (finalSeen)
    return 0;
  // Without a verdict of its own, how the uninstaller ended tells: a crash or a failure
  // status has not removed the old version, a clean exit has.
  if (ending.Abnormal())
    Report(UNIST_CODE_ERROR, 3.0, kAbnormalEndText + ending.Detail());
  else
    Report(UNIST_CODE_SUCCESS, 1.0);
  return 0;
}

int UnInstaller::Parse(const std::wstring& text) {
  int result = kNoFinalState;
  ForEachStatusLine(text, [this, &result](std::wstring_view line) {
    if (int lineResult = ParseLine(line))
      result = lineResult;
  });
  return result;
}

int UnInstaller::ParseLine(std::wstring_view line) {
  if (line.starts_with(kProgressKey)) {
    const std::wstring_view value = line.substr(kProgressKey.size());
    Report(UNIST_CODE_PROGRESS, platform::ParseLeadingDouble(value).value_or(0.0));
  } else if (line.starts_with(kErrorKey)) {
    Report(UNIST_CODE_ERROR, 0.0, StatusText(line.substr(kErrorKey.size())));
    return kFailed;
  } else if (line.starts_with(kStateKey)) {
    const std::wstring state = Utils::Trim(StatusText(line.substr(kStateKey.size())));
    if (state == L"Success") {
      Report(UNIST_CODE_SUCCESS, 0.0);
      return kSucceeded;
    }
    if (state == L"Fail") {
      Report(UNIST_CODE_ERROR, 0.0, kFailText);
      return kFailed;
    }
  } else if (line.starts_with(kEncodeKey)) {
    // Only UTF-8 can be announced; anything else means the system's code page.
    const std::wstring encoding = Utils::Trim(StatusText(line.substr(kEncodeKey.size())));
    codePage_ = encoding == L"UTF8" ? platform::kCodePageUtf8 : platform::kCodePageAnsi;
  }
  return kNoFinalState;
}

void UnInstaller::Report(int code, double value, const std::wstring& text) {
  gate_.Report(code, value, text);
}
