#include "install/installer_runner.h"

#include <cwchar>

#include "install/status_lines.h"
#include "platform/command_line.h"
#include "platform/number_text.h"
#include "platform/text_encoding.h"
#include "utils/debug_log.h"
#include "utils/text.h"

namespace {

constexpr wchar_t kFailText[] = L"安装包安装失败";
// Followed by how the package ended, for a package that ended abnormally without a verdict.
constexpr wchar_t kAbnormalEndText[] = L"安装包异常退出，";

const wchar_t* TrueFalse(bool flag) {
  return flag ? L"true" : L"false";
}

// The value enclosed in double quotes, escaped so that the package receives exactly this
// value as part of its one argument, whatever quotes or backslashes it holds.
std::wstring QuotedValue(std::wstring_view value) {
  std::wstring quoted = platform::QuoteArgument(value);
  if (quoted.front() == L'"')
    return quoted;
  // Plain text; only backslashes at its end would escape the closing quote.
  size_t trailing = 0;
  while (trailing < value.size() && value[value.size() - 1 - trailing] == L'\\')
    ++trailing;
  return L"\"" + quoted + std::wstring(trailing, L'\\') + L"\"";
}

// How the value after each key is handled; the keys are tested in this order.
enum class ValueKind {
  kNumber,        // a double, 0.0 when it does not scan
  kText,          // the rest of the line
  kLoggedText,    // the rest of the line, also logged
  kUnsigned,      // an int, reported as an unsigned 32-bit number
  kState,         // "Success" or "Fail"
  kVersion,       // major.minor.patch, kept
  kStartupStyle,  // a style name
  kEncode,        // the code page of the following output
  kError,         // a failure with its text
};

struct KeyRule {
  std::wstring_view key;
  ValueKind kind;
  int code;
};

constexpr KeyRule kKeyRules[] = {
    {L"Progress=", ValueKind::kNumber, IST_CODE_PROGRESS},
    {L"InstPath=", ValueKind::kText, IST_CODE_INSTALL_PATH},
    {L"State=", ValueKind::kState, 0},
    {L"InstallVersion=", ValueKind::kVersion, 0},
    {L"ExePath=", ValueKind::kLoggedText, IST_CODE_EXE_PATH},
    {L"StartExe=", ValueKind::kText, IST_CODE_EXE_PATH},
    {L"UninstExePath=", ValueKind::kText, IST_CODE_UNINSTALL_EXE},
    {L"UninstExe=", ValueKind::kText, IST_CODE_UNINSTALL_EXE},
    {L"UninstEp=", ValueKind::kText, IST_CODE_UNINSTALL_ENTRY},
    {L"Error=", ValueKind::kError, IST_CODE_FAIL},
    {L"TopShowDetention=", ValueKind::kUnsigned, IST_CODE_TOP_SHOW_DETENTION},
    {L"FinsihCloseDetention=", ValueKind::kUnsigned, IST_CODE_FINISH_CLOSE_DETENTION},
    {L"StartUrl=", ValueKind::kText, IST_CODE_START_URL},
    {L"StartupStyle=", ValueKind::kStartupStyle, IST_CODE_STARTUP_STYLE},
    {L"Encode=", ValueKind::kEncode, 0},
    {L"Message=", ValueKind::kText, IST_CODE_MESSAGE},
};

double StartupStyleValue(const std::wstring& style) {
  if (style == L"AutoStartup")
    return 1.0;
  if (style == L"UserStartup")
    return 2.0;
  return 0.0;  // "NonStartup" and anything unknown
}

}  // namespace

CInstaller::CInstaller(StageCallback callback, std::wstring packagePath, std::wstring installDir,
                       bool desktopShortcut, bool quickLaunch, bool adminAccount)
    : InstallDir(std::move(installDir)),
      CreateDesktopShortcut(desktopShortcut),
      CreateQuickLaunch(quickLaunch),
      AdminAccount(adminAccount),
      gate_(std::move(callback)),
      packagePath_(std::move(packagePath)) {}

CInstaller::~CInstaller() {
  gate_.Close();
  child_.Stop();
  Wait();
}

void CInstaller::Run() {
  // Before the command line changes: the previous watcher may not have started its child.
  Wait();
  commandLine_ = BuildCommandLine();
  watcher_ = std::make_unique<Utils::Thread>([this](void*) { return Watch(); }, nullptr, L"ABDEF");
  watcher_->Resume();
}

void CInstaller::Wait() {
  if (!watcher_)
    return;
  watcher_->Join();
  watcher_.reset();
}

std::wstring CInstaller::BuildCommandLine() const {
  std::wstring line = packagePath_;
  line += L" /S -console=show -version=1.0.0";
  line += L" -adminact=";
  line += TrueFalse(AdminAccount);
  line += L" -authorizationact=";
  line += TrueFalse(ProcessAdmin);
  line += L" -dsc=";
  line += TrueFalse(CreateDesktopShortcut);
  line += L" -ssc=";
  line += TrueFalse(CreateQuickLaunch);
  if (!InstallLanguage.empty())
    line += L" -inslang=" + QuotedValue(InstallLanguage);
  if (!ExtraSwitches.empty())
    line += L" " + ExtraSwitches;
  if (!InstallDir.empty()) {
    line += L" -instdir=" + QuotedValue(InstallDir);
    // Last, as the package expects; quoted only when the folder holds a space or a quote,
    // so that it stays one argument.
    line += L" /D=" + platform::QuoteArgument(InstallDir);
  }
  return line;
}

int CInstaller::Watch() {
  Report(IST_CODE_START, 0.0);
  if (packagePath_.empty()) {
    Report(IST_CODE_FAIL, 1.0);
    return 0;
  }
  Report(IST_CODE_PROGRESS, 0.0);
  if (!child_.Start(commandLine_)) {
    Report(IST_CODE_FAIL, 2.0);
    return 0;
  }
  int finalState = kNoFinalState;
  child_.ReadLines([this, &finalState](std::string_view bytes) {
    // Once the package has told its outcome, the rest of its output is only drained.
    if (finalState == kNoFinalState)
      finalState = Parse(platform::BytesToWide(bytes, codePage_));
  });
  const ChildEnding ending = child_.WaitAndRelease();
  if (finalState != kNoFinalState)
    return 0;
  // Without a verdict of its own, how the package ended tells: a crash or a failure status
  // is no installation, a clean exit is one.
  if (ending.Abnormal())
    Report(IST_CODE_FAIL, 3.0, kAbnormalEndText + ending.Detail());
  else
    Report(IST_CODE_SUCCESS, 1.0);
  return 0;
}

int CInstaller::Parse(const std::wstring& text) {
  int result = kNoFinalState;
  ForEachStatusLine(text, [this, &result](std::wstring_view line) {
    if (int lineResult = ParseLine(line))
      result = lineResult;
  });
  return result;
}

int CInstaller::ParseLine(std::wstring_view line) {
  for (const KeyRule& rule : kKeyRules) {
    if (!line.starts_with(rule.key))
      continue;
    const std::wstring_view value = line.substr(rule.key.size());
    switch (rule.kind) {
      case ValueKind::kNumber:
        Report(rule.code, platform::ParseLeadingDouble(value).value_or(0.0));
        break;
      case ValueKind::kLoggedText:
        KT_LOG(L"CInstaller::Parse", 207, L"ExePath: %ls", StatusText(value).c_str());
        Report(rule.code, 0.0, StatusText(value));
        break;
      case ValueKind::kText:
        Report(rule.code, 0.0, StatusText(value));
        break;
      case ValueKind::kUnsigned: {
        const int32_t number = platform::ParseLeadingInt32(value).value_or(0);
        Report(rule.code, static_cast<double>(static_cast<uint32_t>(number)));
        break;
      }
      case ValueKind::kState:
        return ParseState(value);
      case ValueKind::kVersion:
        ParseInstallVersion(value);
        break;
      case ValueKind::kStartupStyle:
        Report(rule.code, StartupStyleValue(Utils::Trim(StatusText(value))));
        break;
      case ValueKind::kEncode:
        ParseEncode(value);
        break;
      case ValueKind::kError:
        Report(rule.code, 1000.0, StatusText(value));
        return kFailed;
    }
    return kNoFinalState;
  }
  return kNoFinalState;  // no known key
}

int CInstaller::ParseState(std::wstring_view value) {
  const std::wstring state = Utils::Trim(StatusText(value));
  if (state == L"Success") {
    Report(IST_CODE_SUCCESS, 0.0);
    return kSucceeded;
  }
  if (state == L"Fail") {
    Report(IST_CODE_FAIL, 0.0, kFailText);
    return kFailed;
  }
  return kNoFinalState;
}

void CInstaller::ParseEncode(std::wstring_view value) {
  const std::wstring encoding = Utils::Trim(StatusText(value));
  if (encoding == L"UTF8") {
    codePage_ = platform::kCodePageUtf8;
  } else if (encoding == L"ACP") {
    codePage_ = platform::kCodePageAnsi;
  } else {
    codePage_ = static_cast<unsigned>(platform::ParseLeadingInt32(encoding).value_or(0));
    // A code page the system cannot convert would turn every later line, a failure
    // included, into nothing: read the output as the system's text instead.
    if (platform::BytesToWide("Encode", codePage_).empty())
      codePage_ = platform::kCodePageAnsi;
  }
}

void CInstaller::ParseInstallVersion(std::wstring_view value) {
  // A part that does not scan stays 0.
  int parts[3] = {0, 0, 0};
  const std::wstring text(value);
  std::swscanf(text.c_str(), L"%d.%d.%d", &parts[0], &parts[1], &parts[2]);
  installVersion_ = {parts[0], parts[1], parts[2]};
}

void CInstaller::Report(int code, double value, const std::wstring& text) {
  gate_.Report(code, value, text);
}
