#include "tools/skinview/fit_check.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "skin/archive/skin_archive.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/combo.h"
#include "skin/controls/edit.h"
#include "skin/controls/html_text.h"
#include "skin/controls/label.h"
#include "skin/core/container.h"
#include "skin/core/control.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"
#include "skin/layout/tab_layout.h"
#include "tools/skinview/skin_preview.h"
#include "ui/interface_language.h"

namespace SkinView {
namespace {

using SkinUI::CControlUI;
using SkinUI::CLabelUI;
using SkinUI::CTabLayoutUI;

constexpr uint32_t kHorizontalFlags = platform::kDtLeft | platform::kDtCenter | platform::kDtRight;
// The measuring rectangle's free extent, as the labels measure.
constexpr int kMeasureExtent = 9999;

bool IsSkinFileName(std::wstring_view name) {
  if (name.find_first_of(L"/\\") != std::wstring_view::npos || name.size() <= 4)
    return false;
  std::wstring extension(name.substr(name.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  });
  return extension == L".xml";
}

struct Language {
  std::string name;
  int index = -1;  // in the installer's table; -1 for the skins' own texts
};

// The languages to check in: those of "language.json", or the skins' own texts.
std::optional<std::vector<Language>> LanguagesToCheck(std::string& error) {
  std::string bytes;
  std::string readError;
  if (!SkinUI::ReadResourceFile(interface_language::kLanguageFile, bytes, readError,
                                interface_language::kMaxLanguageFileSize) ||
      bytes.empty())
    return std::vector<Language>{{std::string(kSkinTextsLanguage), -1}};
  const std::optional<std::vector<std::wstring>> codes = LanguagesOfFile(bytes);
  if (!codes) {
    error = "language.json is not an array or object of items";
    return std::nullopt;
  }
  // Items in no language of the table leave the skins' own texts to check.
  if (codes->empty())
    return std::vector<Language>{{std::string(kSkinTextsLanguage), -1}};
  std::vector<Language> languages;
  for (const std::wstring& code : *codes) {
    const auto found = std::find(interface_language::kLanguageCodes.begin(),
                                 interface_language::kLanguageCodes.end(), code);
    languages.push_back({platform::WideToUtf8(code),
                         static_cast<int>(found - interface_language::kLanguageCodes.begin())});
  }
  return languages;
}

bool InsideCombo(const CControlUI* control) {
  for (const CControlUI* p = control->GetParent(); p != nullptr; p = p->GetParent()) {
    if (dynamic_cast<const SkinUI::CComboUI*>(p) != nullptr)
      return true;
  }
  return false;
}

int IndexInParent(const CControlUI* control) {
  const CControlUI* parent = control->GetParent();
  const auto* container = dynamic_cast<const SkinUI::CContainerUI*>(parent);
  return container != nullptr ? container->IndexOf(control) : 0;
}

// The control's name, or its class and its index among its parent's children.
std::string ControlName(const CControlUI* control) {
  if (!control->GetName().empty())
    return platform::WideToUtf8(control->GetName());
  return platform::WideToUtf8(control->GetClass()) + "#" + std::to_string(IndexInParent(control));
}

// The tab pages that show the control, outermost first ("tabs:1,inner:0"), or "-".
std::string PagesShowing(const CControlUI* control) {
  std::string pages;
  for (const CControlUI* c = control; c->GetParent() != nullptr; c = c->GetParent()) {
    if (dynamic_cast<const CTabLayoutUI*>(c->GetParent()) == nullptr)
      continue;
    const std::string page = ControlName(c->GetParent()) + ":" + std::to_string(IndexInParent(c));
    pages = pages.empty() ? page : page + "," + pages;
  }
  return pages.empty() ? "-" : pages;
}

// The text on one line, its line breaks written as escapes.
std::string Printable(const std::wstring& text) {
  std::wstring escaped;
  for (const wchar_t c : text) {
    if (c == L'\n')
      escaped += L"\\n";
    else if (c == L'\r')
      escaped += L"\\r";
    else
      escaped += c;
  }
  return platform::WideToUtf8(escaped);
}

// Measures the label's text in `rc` as the label draws it, plain or with its markup.
void MeasureLabelText(const CLabelUI& label, const SkinUI::CSkinManagerUI& manager,
                      SkinUI::Rect& rc, uint32_t style) {
  cairo_t* cr = manager.GetMeasureContext();
  style |= platform::kDtCalcRect;
  if (label.IsShowHtml())
    SkinUI::CHtmlText::Draw(cr, &manager, rc, label.GetText(), 0, label.GetFont(), style);
  else
    SkinUI::CRenderEngine::DrawText(cr, &manager, rc, label.GetText(), 0, label.GetFont(), style);
}

// The size the label's text needs, its padding included. A single line is measured at
// full length; a text of several lines is wrapped in the label's width less its padding,
// as the label lays it out before drawing it.
SkinUI::Size NeededSize(const CLabelUI& label, const SkinUI::CSkinManagerUI& manager) {
  const SkinUI::Rect& pad = label.GetTextPadding();
  const int padX = pad.left + pad.right;
  const int padY = pad.top + pad.bottom;
  if (!label.IsMultiLine()) {
    SkinUI::Rect rc{0, 0, kMeasureExtent, kMeasureExtent};
    MeasureLabelText(label, manager, rc, label.GetTextStyle() & ~kHorizontalFlags);
    return {rc.Width() + padX, rc.Height() + padY};
  }
  SkinUI::Rect rc{0, 0, label.GetPos().Width() - padX, kMeasureExtent};
  MeasureLabelText(label, manager, rc, label.GetTextStyle());
  return {rc.Width() + padX, rc.Height() + padY};
}

// One skin in one language: builds it, shows every control and every tab page in turn
// and reports each clipped text once.
class SkinFitCheck {
 public:
  SkinFitCheck(std::wstring skin, const Language& language, std::ostream& out)
      : skin_(std::move(skin)), language_(language), out_(out) {}

  // Lines written, or none (with `error`) when the skin does not build.
  std::optional<int> Run(std::string& error) {
    // Loaded before the first layout, and again after the build, whose "MultiLanguage"
    // elements may have replaced some texts: the window loads its language after them.
    LoadLanguage();
    std::wstring buildError;
    if (!preview_.Build(skin_, buildError)) {
      error = platform::WideToUtf8(buildError);
      return std::nullopt;
    }
    LoadLanguage();
    // Sized to their texts as the window sizes them.
    interface_language::FitControls(preview_.manager());
    CControlUI* root = preview_.manager().GetRoot();
    std::vector<CTabLayoutUI*> tabs;
    root->ForEachControl([&tabs](CControlUI* control) {
      // The pages of a tab layout are shown one at a time below.
      if (dynamic_cast<CTabLayoutUI*>(control->GetParent()) == nullptr && !InsideCombo(control))
        control->SetVisible(true);
      if (auto* tab = dynamic_cast<CTabLayoutUI*>(control))
        tabs.push_back(tab);
      return false;
    });
    CheckShown();
    for (CTabLayoutUI* tab : tabs) {
      ShowPagesHolding(tab);
      for (int page = 0; page < tab->GetCount(); ++page) {
        tab->SelectItem(page, false);
        CheckShown();
      }
    }
    return lines_;
  }

 private:
  void LoadLanguage() {
    if (language_.index >= 0)
      interface_language::LoadLanguage(language_.index, L"");
  }

  // Selects, in every enclosing tab layout, the page that holds `control`.
  static void ShowPagesHolding(CControlUI* control) {
    for (CControlUI* c = control; c->GetParent() != nullptr; c = c->GetParent()) {
      if (auto* tab = dynamic_cast<CTabLayoutUI*>(c->GetParent()))
        tab->SelectItem(tab->IndexOf(c), false);
    }
  }

  // Lays out and checks every control that is shown now.
  void CheckShown() {
    preview_.Paint();
    preview_.manager().GetRoot()->ForEachControl([this](CControlUI* control) {
      Check(*control);
      return false;
    });
  }

  void Check(CControlUI& control) {
    const auto* label = dynamic_cast<const CLabelUI*>(&control);
    // An edit field's text scrolls within the field.
    if (label == nullptr || dynamic_cast<const SkinUI::CEditUI*>(&control) != nullptr ||
        !control.IsVisible() || InsideCombo(&control) || reported_.contains(&control))
      return;
    const std::wstring shown = SkinUI::ApplyLanguageTokens(control.GetText());
    if (shown.empty())
      return;
    const SkinUI::Size needs = NeededSize(*label, preview_.manager());
    const SkinUI::Rect& rc = control.GetPos();
    const bool clipped = needs.cx > rc.Width() || (label->IsMultiLine() && needs.cy > rc.Height());
    if (!clipped)
      return;
    reported_.insert(&control);
    ++lines_;
    out_ << platform::WideToUtf8(skin_) << ' ' << language_.name << ' ' << PagesShowing(&control)
         << ' ' << ControlName(&control) << " \"" << Printable(shown) << "\" needs " << needs.cx
         << 'x' << needs.cy << ", has " << rc.Width() << 'x' << rc.Height() << '\n';
  }

  std::wstring skin_;
  const Language& language_;
  std::ostream& out_;
  CSkinPreview preview_;
  std::set<const CControlUI*> reported_;
  int lines_ = 0;
};

}  // namespace

std::optional<std::vector<std::wstring>> SkinFilesInFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error)
    return std::nullopt;
  std::vector<std::wstring> skins;
  for (const std::filesystem::directory_entry& entry : it) {
    const std::wstring name = platform::Utf8ToWide(entry.path().filename().string());
    if (entry.is_regular_file(error) && IsSkinFileName(name))
      skins.push_back(name);
  }
  std::sort(skins.begin(), skins.end());
  return skins;
}

std::optional<std::vector<std::wstring>> SkinFilesInArchive(std::string bytes) {
  const std::unique_ptr<const SkinUI::SkinArchive> archive =
      SkinUI::SkinArchive::Open(std::move(bytes));
  if (!archive)
    return std::nullopt;
  std::vector<std::wstring> skins;
  for (const SkinUI::SkinArchive::Entry& entry : archive->Entries()) {
    if (IsSkinFileName(entry.name))
      skins.push_back(entry.name);
  }
  std::sort(skins.begin(), skins.end());
  return skins;
}

std::optional<std::vector<std::wstring>> LanguagesOfFile(const std::string& json) {
  const std::optional<Json::Value> parsed = interface_language::ParseLanguageFile(json);
  if (!parsed)
    return std::nullopt;
  const Json::Value& root = *parsed;
  if (!root.isArray() && !root.isObject())
    return std::nullopt;
  std::vector<std::wstring> codes;
  for (const std::wstring_view code : interface_language::kLanguageCodes) {
    const std::string member = platform::WideToUtf8(code);
    for (const Json::Value& item : root) {
      if (item.isObject() && item.isMember(member)) {
        codes.emplace_back(code);
        break;
      }
    }
  }
  return codes;
}

FitCheckResult CheckFit(const std::vector<std::wstring>& skins, std::ostream& out) {
  FitCheckResult result;
  const std::optional<std::vector<Language>> languages = LanguagesToCheck(result.error);
  if (!languages)
    return result;
  for (const Language& language : *languages) {
    // No text of the language before leaks into this one.
    SkinUI::ClearLanguageStrings();
    for (const std::wstring& skin : skins) {
      std::string error;
      SkinFitCheck check(skin, language, out);
      const std::optional<int> lines = check.Run(error);
      if (!lines) {
        result.error = error;  // names the skin
        return result;
      }
      result.clipped += *lines;
    }
  }
  return result;
}

}  // namespace SkinView
