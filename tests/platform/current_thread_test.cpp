/*
 * Checks the byte form of a thread name, which is cut to at most 15 UTF-8 bytes without splitting
 * a character. Also checks that the main thread's id equals the process id.
 */
#include "platform/current_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(CurrentThread, NameIsCutToFifteenBytesOnACharacterBoundary) {
  struct Case {
    std::wstring name;
    std::string expected;
  } cases[] = {
      {L"ABDEF", "ABDEF"},
      {L"UnInstaller", "UnInstaller"},
      {L"exactly15bytes!", "exactly15bytes!"},
      {L"sixteen-bytes-xx", "sixteen-bytes-x"},
      // 14 ASCII bytes, then a 3-byte character that would end at byte 17.
      {L"fourteen-bytes\u5b89", "fourteen-bytes"},
      // 12 ASCII bytes, then exactly 3 more.
      {L"twelve-bytes\u5b89\u88c5", "twelve-bytes\xe5\xae\x89"},
      {L"\U0001F600\U0001F600\U0001F600\U0001F600",
       "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
      {L"", ""},
  };
  // Four 4-byte emoji would need 16 bytes, so only three, 12 bytes, are kept.
  for (const auto& c : cases)
    EXPECT_EQ(platform::ThreadNameBytes(c.name), c.expected);
}

TEST(CurrentThread, MainThreadIdIsTheProcessId) {
  // On the main thread the kernel's thread id equals getpid().
  EXPECT_EQ(platform::CurrentThreadId(), static_cast<int>(getpid()));
}

}  // namespace
