#include "skin/window/error_message_box.h"

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"

namespace SkinUI {

void ShowErrorMessageBox(std::wstring_view text, std::wstring_view caption) {
  // One write, so the line stays whole among other threads' output.
  const std::string line = platform::WideToUtf8(caption) + ": " + platform::WideToUtf8(text) + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);

  // Arguments only, never a shell; --no-markup keeps the text as it is.
  const std::wstring commandLine = L"zenity --error --no-markup " +
                                   platform::QuoteArgument(L"--title=" + std::wstring(caption)) +
                                   L" " + platform::QuoteArgument(L"--text=" + std::wstring(text));
  platform::Process dialog;
  if (dialog.Start(commandLine, {}) == 0)
    dialog.Wait(platform::kInfinite);
}

}  // namespace SkinUI
