/*
 * Reports the kernel thread id and names the calling thread, converting the wide name to UTF-8 and
 * cutting it to the kernel's limit without splitting a character.
 */
#include "platform/current_thread.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr size_t kMaxThreadNameBytes = 15;  // the kernel's limit, without the final zero

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

int CurrentThreadId() {
  return static_cast<int>(gettid());
}

std::string ThreadNameBytes(std::wstring_view name) {
  std::string bytes = WideToUtf8(name);
  if (bytes.size() <= kMaxThreadNameBytes)
    return bytes;
  size_t end = kMaxThreadNameBytes;
  // When the first dropped byte continues a character, step back to that character's lead byte so
  // no partial character is kept.
  while (end > 0 && IsContinuationByte(bytes[end]))
    --end;
  bytes.resize(end);
  return bytes;
}

bool SetCurrentThreadName(std::wstring_view name) {
  return pthread_setname_np(pthread_self(), ThreadNameBytes(name).c_str()) == 0;
}

}  // namespace platform
