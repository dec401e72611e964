#include "ui/interface_language.h"

namespace interface_language {

std::wstring LanguageCodeAt(int index) {
  if (index < 0 || index >= static_cast<int>(kLanguageCodes.size()))
    return {};
  return std::wstring(kLanguageCodes[static_cast<size_t>(index)]);
}

int LanguageIndexOfId(uint16_t) {
  return 0;
}
int LanguageFromSystem() {
  return 0;
}
int LoadLanguage(int, std::wstring_view) {
  return 0;
}
int LoadLanguageFromInstall(const std::wstring&) {
  return 0;
}
void FitControlWidth(SkinUI::CSkinManagerUI&, std::wstring_view) {}
std::wstring LowDiskSpaceText() {
  return L"磁盘空间不足，请至少保留1GB可用空间后再安装";
}

}  // namespace interface_language
