#include "platform/folder_browser.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"

namespace platform {

namespace {

// What one chooser printed and how it ended; nothing when it could not be started.
struct ChooserAnswer {
  std::string output;
  uint32_t exitCode = 0;
};

std::optional<ChooserAnswer> RunChooser(const std::vector<std::wstring>& argv) {
  std::wstring commandLine = QuoteProgram(argv.front());
  for (size_t i = 1; i < argv.size(); ++i)
    commandLine += L" " + QuoteArgument(argv[i]);
  Pipe pipe;
  if (!pipe.Open())
    return std::nullopt;
  Process process;
  if (process.Start(commandLine, {-1, pipe.WriteEnd().Get(), -1}) != 0)
    return std::nullopt;
  pipe.WriteEnd().Reset();  // the end comes when the chooser closes its output
  ChooserAnswer answer;
  char buffer[4096];
  for (long n; (n = pipe.Read(buffer, sizeof buffer)) > 0;)
    answer.output.append(buffer, static_cast<size_t>(n));
  process.Wait(kInfinite);
  answer.exitCode = process.ExitCode();
  return answer;
}

}  // namespace

std::optional<std::wstring> BrowseForFolder(std::wstring_view title) {
  const std::wstring titleText(title);
  const std::vector<std::vector<std::wstring>> choosers = {
      {L"zenity", L"--file-selection", L"--directory", L"--title=" + titleText},
      {L"kdialog", L"--getexistingdirectory", L".", L"--title", titleText},
  };
  for (const auto& argv : choosers) {
    const std::optional<ChooserAnswer> answer = RunChooser(argv);
    if (!answer)
      continue;  // not installed: the next one
    if (answer->exitCode != 0)
      return std::nullopt;  // cancelled
    std::string folder = answer->output;
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
      folder.pop_back();
    // One line, an absolute path: anything else is not a folder it chose.
    if (folder.empty() || folder.front() != '/' || folder.find('\n') != std::string::npos)
      return std::nullopt;
    return FromNativePath(folder);
  }
  return std::nullopt;
}

}  // namespace platform
