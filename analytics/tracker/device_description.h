// How the tracker describes the device: operating system, user agent, locale, screen.
#pragma once

#include <cstdint>
#include <string>

namespace keltori::tracking {

struct OsDescription {
  std::string os;         // "$os": the system's family name
  std::string osVersion;  // "$os_version"
};

// The desktop system's version text for its NT version numbers (only the low 16 bits of
// `build` count): "7", "7-32", "10", "11", ...; major 0 stands for an unreadable version.
// `serverR2` is read only for version 5.2 on a 32-bit system.
std::string WindowsVersionText(uint32_t major, uint32_t minor, uint32_t build, bool is64Bit,
                               bool serverR2);

// The system this process runs on: "Linux" and the distribution's version.
OsDescription DescribeOs();

// "Mozilla/5.0(" + os + " " + version + "; Win64;)" ("; Win32;)" on a 32-bit system).
std::string UserAgentText(const OsDescription& os, bool is64Bit);

struct LocaleTexts {
  std::string locale;    // "kt_l10n_locale": "zh_CN"
  std::string language;  // "kt_l10n_language": "zh"
  std::string country;   // "kt_l10n_country": "CN"
};

// A locale given by the application wins when it holds "_" (language before the first "_",
// country after it); otherwise the user's locale. All three are empty when the user's
// language or country is unknown.
LocaleTexts DescribeLocale(const std::string& givenLocale);

}  // namespace keltori::tracking
