/*
 * Checks three pieces of the version logic. WindowsVersionName turns major, minor and build
 * numbers and a Server R2 flag into short names. GetOsVersionName reports "Linux" when run here.
 * ApplyRoute replaces each ${ROUTE} placeholder with a download route chosen from the system's
 * version name.
 */
#include "app/os_version.h"

#include <gtest/gtest.h>

#include "app/installer_settings.h"

namespace {

// Versions between or past the known rows get "XP-", "XP+", "8.1+" or "10+". Unknown majors print
// major.minor.build with only the low 16 bits of the build: 0x12345678 keeps 0x5678, which is
// 22136.
TEST(OsVersion, WindowsNamesForEveryRowOfTheTable) {
  struct Case {
    uint32_t major, minor, build;
    bool serverR2;
    const wchar_t* name;
  } cases[] = {
      {0, 0, 0, false, L"XP-"},
      {4, 10, 1998, false, L"XP-"},
      {5, 0, 2195, false, L"2K"},
      {5, 1, 2600, false, L"XP"},
      {5, 2, 3790, false, L"Server 2003"},
      {5, 2, 3790, true, L"Server 2003 R2"},
      {5, 3, 0, false, L"XP+"},
      {6, 0, 6002, false, L"Vista"},
      {6, 1, 7601, false, L"7"},
      {6, 2, 9200, false, L"8"},
      {6, 3, 9600, false, L"8.1"},  // also Server 2012 R2
      {6, 4, 0, false, L"8.1+"},
      {10, 0, 22631, false, L"10"},  // Windows 11 reports 10.0
      {10, 1, 0, false, L"10+"},
      {7, 1, 5, false, L"7.1.5"},
      {9, 0, 0, false, L"9.0.0"},
      {11, 2, 0x12345678, false, L"11.2.22136"},  // only the low 16 bits of the build
  };
  for (const auto& c : cases) {
    // Streaming major.minor into the failure names the row that broke.
    EXPECT_EQ(WindowsVersionName(c.major, c.minor, c.build, c.serverR2), c.name)
        << c.major << "." << c.minor;
  }
}

TEST(OsVersion, LinuxIsNeverOfTheXpFamily) {
  OsVersionName os = GetOsVersionName();
  EXPECT_EQ(os.family, L"Linux");
  // The one-argument form takes the running system's name, so Linux gets the route without the XP
  // suffix.
  EXPECT_EQ(ApplyRoute(L"http://h/${ROUTE}/p"), L"http://h/download_silent/p");
}

// "XP", "XP-" and "XP+" all take the "_xp" route, while "2K" and "7" do not. URLs with no complete
// "${ROUTE}" token, including an unterminated one and the empty URL, come back unchanged.
TEST(ApplyRoute, ReplacesEveryPlaceholderByTheRouteOfTheSystem) {
  const OsVersionName windows7{L"Windows", L"7"};
  const OsVersionName windowsXp{L"Windows", L"XP"};
  struct Case {
    const wchar_t* url;
    OsVersionName os;
    const wchar_t* expected;
  } cases[] = {
      {L"http://h/${ROUTE}/a/${ROUTE}", windows7, L"http://h/download_silent/a/download_silent"},
      {L"http://h/${ROUTE}/a/${ROUTE}", windowsXp,
       L"http://h/download_silent_xp/a/download_silent_xp"},
      {L"http://h/${ROUTE}", {L"Windows", L"XP-"}, L"http://h/download_silent_xp"},
      {L"http://h/${ROUTE}", {L"Windows", L"XP+"}, L"http://h/download_silent_xp"},
      {L"http://h/${ROUTE}", {L"Windows", L"2K"}, L"http://h/download_silent"},
      {L"http://h/plain", windowsXp, L"http://h/plain"},
      {L"http://h/${ROUTE", windows7, L"http://h/${ROUTE"},
      {L"", windows7, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyRoute(c.url, c.os), c.expected) << c.url;
}

}  // namespace
