/*
 * Turns system facts into the text fields a tracker record carries: the OS name and version, a
 * browser-style user agent, and the locale split into language and country. WindowsVersionText is
 * a pure mapping from NT version numbers. DescribeOs reads the running system through the platform
 * layer, and so does DescribeLocale when it is given no usable locale.
 */
#include "analytics/tracker/device_description.h"

#include "platform/locale_info.h"
#include "platform/os_info.h"
#include "platform/text_encoding.h"

namespace keltori::tracking {

namespace {

std::string VersionFiveText(uint32_t minor, bool is64Bit, bool serverR2) {
  switch (minor) {
    case 0:
      return "2K";
    case 1:
      return "XP";
    case 2:
      if (is64Bit)
        return "XP64";
      return serverR2 ? "Server 2003 R2" : "Server 2003";
    default:
      return "XP+";
  }
}

std::string VersionSixText(uint32_t minor, bool is64Bit) {
  switch (minor) {
    case 0:
      return is64Bit ? "Vista64" : "Vista";
    case 1:
      return is64Bit ? "7" : "7-32";
    case 2:
      return is64Bit ? "8" : "8-32";
    case 3:
      return "8.1";
    default:
      return "8.1+";
  }
}

}  // namespace

std::string WindowsVersionText(uint32_t major, uint32_t minor, uint32_t build, bool is64Bit,
                               bool serverR2) {
  // Examples: major 10, minor 0 and build 22631 give "11"; build 19045 gives "10"; an unknown
  // major 12 with minor 1 and build 500 gives "12.1.500".
  build &= 0xFFFF;
  if (major <= 4)
    return "XP-";
  if (major == 5)
    return VersionFiveText(minor, is64Bit, serverR2);
  if (major == 6)
    return VersionSixText(minor, is64Bit);
  if (major == 10) {
    if (minor > 0)
      return "11+";
    return build < 22000 ? "10" : "11";
  }
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

OsDescription DescribeOs() {
  return {platform::WideToUtf8(platform::OsFamilyName()),
          platform::WideToUtf8(platform::OsReleaseVersion())};
}

std::string UserAgentText(const OsDescription& os, bool is64Bit) {
  return "Mozilla/5.0(" + os.os + " " + os.osVersion + "; Win" + (is64Bit ? "64;)" : "32;)");
}

LocaleTexts DescribeLocale(const std::string& givenLocale) {
  // Only the first "_" splits: "pt_BR" gives "pt" and "BR", and in a text with two underscores the
  // country keeps the rest.
  size_t separator = givenLocale.find('_');
  if (separator != std::string::npos)
    return {givenLocale, givenLocale.substr(0, separator), givenLocale.substr(separator + 1)};
  platform::LocaleName user = platform::UserLocale();
  if (user.language.empty() || user.country.empty())
    return {};
  std::string language = platform::WideToUtf8(user.language);
  std::string country = platform::WideToUtf8(user.country);
  // Joined with "_" so it has the same form as a locale the application gives.
  return {language + "_" + country, language, country};
}

}  // namespace keltori::tracking
