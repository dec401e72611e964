// Diagnostic lines for developers. Each line carries one fixed prefix: process id, thread
// id, local time, the qualified function name and a number:
//
//   KT_LOG(L"CDownloadInstaller::Start", 189, L"DL_TYPE=%d\r\n", type);
//
// The number is a log tag, not the line of the source: the pipeline's lines carry fixed
// tags that people searching collected logs know, so they stay the same however the code
// moves. Lines without a known tag pass __LINE__.
//
// The message is a wide printf format (%ls for wchar_t strings); message arguments are
// only ever arguments, so a "%" inside them is printed as it is.
#pragma once

#include "platform/current_process.h"
#include "platform/current_thread.h"

#define KT_LOG_PREFIX L"<P%05d><T%05d><%04d-%02d-%02d %02d:%02d:%02d.%03d>(%ls)<%04d>: "

#define KT_LOG(function, line, format, ...)                                                      \
  do {                                                                                           \
    const ::Utils::LogTime kt_log_time = ::Utils::LocalLogTime();                                \
    ::Utils::DebugLog(KT_LOG_PREFIX format, ::platform::CurrentProcessId(),                      \
                      ::platform::CurrentThreadId(), kt_log_time.year, kt_log_time.month,        \
                      kt_log_time.day, kt_log_time.hour, kt_log_time.minute, kt_log_time.second, \
                      kt_log_time.millisecond, static_cast<const wchar_t*>(function),            \
                      static_cast<int>(line) __VA_OPT__(, ) __VA_ARGS__);                        \
  } while (0)

namespace Utils {

struct LogTime {
  int year, month, day, hour, minute, second, millisecond;
};

LogTime LocalLogTime();

// Formats the prefix values and the message values given after `format` and writes the
// line to the diagnostic channel. Writes nothing when formatting fails.
void DebugLog(const wchar_t* format, ...);

}  // namespace Utils
