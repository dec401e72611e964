/*
 * Converts the skins' markup into Pango markup in one pass. Text between tags is escaped, and each
 * tag of the subset opens a Pango element whose closing markup is kept on a stack. A closing tag
 * is honoured only when it names the top of that stack. Drawing applies the language tokens first,
 * so any markup they produce is read too.
 */
#include "skin/controls/html_text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/attribute_values.h"
#include "skin/core/render_engine.h"

namespace SkinUI {
namespace {

void AppendEscaped(std::string& out, std::wstring_view text) {
  // Escaping works on UTF-8 bytes; the bytes of multi-byte characters are all 0x80 or above and
  // never match these ASCII cases.
  for (char c : platform::WideToUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

// Opens a tag of the subset; gives the closing markup, or empty for a tag that is dropped.
std::string OpenTag(std::wstring_view tag, std::string& out) {
  // Only exact lowercase names match, so "<b x>" or "<B>" is dropped.
  if (tag == L"b" || tag == L"i" || tag == L"u" || tag == L"s") {
    const std::string name(1, static_cast<char>(tag[0]));
    out += "<" + name + ">";
    return "</" + name + ">";
  }
  if (tag.size() > 2 && tag[0] == L'c' && tag[1] == L' ') {
    std::wstring_view value = tag.substr(2);
    while (!value.empty() && value.front() == L' ')
      value.remove_prefix(1);
    const uint32_t color = ParseColor(value);
    char hex[8];
    // Only the low 24 bits are written, so an #AARRGGBB value loses its alpha; "#" and six digits
    // fill the buffer together with its terminator.
    snprintf(hex, sizeof(hex), "#%06X", color & 0xFFFFFFu);
    out += "<span foreground=\"";
    out += hex;
    out += "\">";
    return "</span>";
  }
  return {};
}

std::wstring_view TagName(std::wstring_view tag) {
  const size_t space = tag.find(L' ');
  return space == std::wstring_view::npos ? tag : tag.substr(0, space);
}

}  // namespace

std::string CHtmlText::ToPangoMarkup(std::wstring_view text) {
  struct Open {
    std::wstring name;
    std::string close;
  };
  std::vector<Open> open;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lt = text.find(L'<', pos);
    const size_t gt = lt == std::wstring_view::npos ? lt : text.find(L'>', lt);
    // A '<' without a later '>' counts as text: the rest, '<' included, is escaped and the loop
    // ends.
    if (gt == std::wstring_view::npos) {
      AppendEscaped(out, text.substr(pos));
      break;
    }
    AppendEscaped(out, text.substr(pos, lt - pos));
    const std::wstring_view tag = text.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    if (tag == L"n") {
      out += '\n';
    } else if (!tag.empty() && tag[0] == L'/') {
      if (!open.empty() && open.back().name == tag.substr(1)) {
        out += open.back().close;
        open.pop_back();
      }
    } else {
      std::string close = OpenTag(tag, out);
      if (!close.empty())
        open.push_back({std::wstring(TagName(tag)), std::move(close)});
    }
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    out += it->close;
  return out;
}

void CHtmlText::Draw(cairo_t* cr, const CSkinManagerUI* manager, Rect& rc, std::wstring_view text,
                     uint32_t color, int font, uint32_t style) {
  CRenderEngine::DrawMarkupText(cr, manager, rc, ToPangoMarkup(ApplyLanguageTokens(text)), color,
                                font, style);
}

}  // namespace SkinUI
