#include "ui/interface_language.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ini_file.h"
#include "platform/locale_info.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/label.h"
#include "skin/core/control.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"
#include "ui/interface_text.h"

namespace interface_language {
namespace {

constexpr int kLanguageCount = static_cast<int>(kLanguageCodes.size());
static_assert(kLowDiskSpaceTextId == text_id::kLowDiskSpace);

// System language identifiers and the table index each stands for.
constexpr std::pair<uint16_t, int> kSystemLanguages[] = {
    {1033, 0},  {1028, 2},  {1057, 3},  {1055, 4},  {1031, 5},  {1036, 6},  {1034, 7},
    {2058, 7},  {3082, 7},  {4106, 7},  {5130, 7},  {6154, 7},  {7178, 7},  {8202, 7},
    {9226, 7},  {10250, 7}, {11274, 7}, {12298, 7}, {13322, 7}, {14346, 7}, {15370, 7},
    {16394, 7}, {17418, 7}, {18442, 7}, {19466, 7}, {20490, 7}, {1046, 8},  {1041, 9},
    {1042, 10}, {1045, 11}, {1043, 12}, {2067, 12}, {1040, 13}};

// Wide enough for any one line a control shows.
constexpr int kMeasureExtent = 9999;

bool InTable(int index) {
  return index >= 0 && index < kLanguageCount;
}

// The language's index: the code's when the table has it, else `index` (0 outside the table).
int ChooseLanguage(int index, std::wstring_view codeName) {
  if (!codeName.empty()) {
    const auto found = std::find(kLanguageCodes.begin(), kLanguageCodes.end(), codeName);
    if (found != kLanguageCodes.end())
      return static_cast<int>(found - kLanguageCodes.begin());
  }
  return InTable(index) ? index : 0;
}

// The file's text up to its first NUL, as the JSON reader takes it.
std::optional<Json::Value> ParseLanguageFile(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\0'));
  const Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      return std::nullopt;
  } catch (const Json::Exception&) {
    return std::nullopt;  // nesting beyond the reader's limit
  }
  return root;
}

// One item's id and text in `code`; none when the item, its id or its text is not of the
// expected JSON type. A missing id counts as 0 and a missing text as empty.
std::optional<std::pair<int, std::wstring>> ReadItem(const Json::Value& item,
                                                     const std::string& code) {
  if (!item.isObject())
    return std::nullopt;
  const Json::Value& id = item["id"];
  const Json::Value& text = item[code];
  if (!(id.isNull() || id.isInt()) || !(text.isNull() || text.isString()))
    return std::nullopt;
  return std::make_pair(id.isNull() ? 0 : id.asInt(),
                        text.isNull() ? std::wstring() : platform::Utf8ToWide(text.asString()));
}

}  // namespace

std::wstring LanguageCodeAt(int index) {
  if (!InTable(index))
    return {};
  return std::wstring(kLanguageCodes[static_cast<size_t>(index)]);
}

int LanguageIndexOfId(uint16_t languageId) {
  for (const auto& [id, index] : kSystemLanguages) {
    if (id == languageId)
      return index;
  }
  return 0;
}

int LanguageFromSystem() {
  return LanguageIndexOfId(platform::UiLanguageId());
}

int LoadLanguage(int index, std::wstring_view codeName) {
  std::string bytes;
  std::string error;
  if (!SkinUI::ReadResourceFile(kLanguageFile, bytes, error, kMaxLanguageFileSize) || bytes.empty())
    return 0;
  const int result = ChooseLanguage(index, codeName);
  const std::optional<Json::Value> root = ParseLanguageFile(bytes);
  if (!root || !(root->isArray() || root->isObject()))
    return result;
  const std::string code = platform::WideToUtf8(kLanguageCodes[static_cast<size_t>(result)]);
  for (const Json::Value& item : *root) {
    if (const auto entry = ReadItem(item, code))
      SkinUI::AddLanguageString(entry->first, entry->second);
  }
  return result;
}

int LoadLanguageFromInstall(const std::wstring& installDir) {
  std::wstring path = installDir;
  if (!path.empty() && path.back() != L'/' && path.back() != L'\\')
    path += L'/';
  path += L"config.ini";
  // At most 259 characters, as the code was always read into a path-sized buffer.
  const std::wstring code =
      platform::GetPrivateProfileString(path, L"Install", L"Language", L"en-US", 260);
  return LoadLanguage(0, code);
}

void FitControlWidth(SkinUI::CSkinManagerUI& manager, std::wstring_view name) {
  SkinUI::CControlUI* control = manager.FindControl(name);
  if (control == nullptr)
    return;
  const auto* label = dynamic_cast<const SkinUI::CLabelUI*>(control);
  const int font = label != nullptr ? label->GetFont() : -1;
  // Measured from the left edge, whatever the alignment.
  const uint32_t style = (label != nullptr ? label->GetTextStyle() : platform::kDtSingleLine) &
                         ~(platform::kDtCenter | platform::kDtRight);
  const int padding = label != nullptr ? label->GetTextPadding().left : 0;
  SkinUI::Rect extent{0, 0, kMeasureExtent, kMeasureExtent};
  SkinUI::CRenderEngine::DrawText(manager.GetMeasureContext(), &manager, extent, control->GetText(),
                                  0, font, style | platform::kDtCalcRect);
  control->SetFixedWidth(extent.Width() + padding);
}

std::wstring LowDiskSpaceText() {
  return InterfaceText(kLowDiskSpaceTextId);
}

}  // namespace interface_language
