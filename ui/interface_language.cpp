#include "ui/interface_language.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

static_assert(kLowDiskSpaceTextId == text_id::kLowDiskSpace);

// Wide enough for any one line a control shows.
constexpr int kMeasureExtent = 9999;

// The language's index: the code's when the table has it, else `index` (0 outside the table).
int LanguageToLoad(int index, std::wstring_view codeName) {
  if (!codeName.empty()) {
    if (const std::optional<int> found = LanguageIndexOfCode(codeName))
      return *found;
  }
  return InTable(index) ? index : 0;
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

int LoadLanguage(int index, std::wstring_view codeName) {
  std::string bytes;
  std::string error;
  if (!SkinUI::ReadResourceFile(kLanguageFile, bytes, error, kMaxLanguageFileSize) || bytes.empty())
    return 0;
  const int result = LanguageToLoad(index, codeName);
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

void FitControlWidth(SkinUI::CSkinManagerUI& manager, std::wstring_view name) {
  SkinUI::CControlUI* control = manager.FindControl(name);
  if (control == nullptr)
    return;
  const auto* label = dynamic_cast<const SkinUI::CLabelUI*>(control);
  const int font = label != nullptr ? label->GetFont() : -1;
  // Measured from the left edge, whatever the alignment.
  const uint32_t style = (label != nullptr ? label->GetTextStyle() : platform::kDtSingleLine) &
                         ~(platform::kDtCenter | platform::kDtRight);
  // Both margins: a button's face (the back button's) keeps its room right of the text too.
  const int padding =
      label != nullptr ? label->GetTextPadding().left + label->GetTextPadding().right : 0;
  SkinUI::Rect extent{0, 0, kMeasureExtent, kMeasureExtent};
  SkinUI::CRenderEngine::DrawText(manager.GetMeasureContext(), &manager, extent, control->GetText(),
                                  0, font, style | platform::kDtCalcRect);
  control->SetFixedWidth(std::max(extent.Width() + padding, control->GetMinWidth()));
}

void FitControls(SkinUI::CSkinManagerUI& manager) {
  for (std::wstring_view name : kFittedControls)
    FitControlWidth(manager, name);
}

std::wstring LowDiskSpaceText() {
  return InterfaceText(kLowDiskSpaceTextId);
}

}  // namespace interface_language
