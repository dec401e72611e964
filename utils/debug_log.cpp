/*
 * Supplies the local time for the log prefix and formats a whole log line into a growing memory
 * buffer, which is sent on as UTF-8. KT_LOG calls LocalLogTime first, then DebugLog with the
 * prefix values ahead of the message values.
 */
#include "utils/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <memory>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "platform/unique_handle.h"

namespace Utils {

LogTime LocalLogTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // Years count from 1900 and months from zero. Milliseconds are cut from the nanoseconds:
  // 123456789 ns gives 123.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

void DebugLog(const wchar_t* format, ...) {
  // A memory stream grows to whatever the line needs, so no line is ever cut.
  wchar_t* buffer = nullptr;
  size_t length = 0;
  FILE* stream = open_wmemstream(&buffer, &length);
  if (!stream)
    return;
  va_list args;
  va_start(args, format);
  int written = vfwprintf(stream, format, args);
  va_end(args);
  // Closing the stream settles buffer and length on the final text, so they are used only after
  // it.
  std::fclose(stream);
  platform::UniqueMemory<wchar_t> owned(buffer);
  if (written < 0)
    return;
  platform::WriteDebugOutput(platform::WideToUtf8(std::wstring_view(buffer, length)));
}

}  // namespace Utils
