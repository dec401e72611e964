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
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

void AppendEscaped(std::string& out, std::wstring_view text) {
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
  if (manager == nullptr)
    return;
  const TFontInfo& info = manager->GetFont(font);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, info.description.get());
  std::string markup = ToPangoMarkup(ApplyLanguageTokens(text));
  if (info.underline)
    markup = "<u>" + markup + "</u>";
  pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));

  const bool singleLine = (style & platform::kDtSingleLine) != 0;
  const bool wrap = !singleLine && (style & platform::kDtWordBreak);
  const bool ellipsis = (style & platform::kDtEndEllipsis) != 0;
  if (singleLine)
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  if ((wrap || ellipsis) && rc.Width() > 0) {
    pango_layout_set_width(layout, rc.Width() * PANGO_SCALE);
    if (wrap)
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    else
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, (style & platform::kDtCenter)  ? PANGO_ALIGN_CENTER
                                       : (style & platform::kDtRight) ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const bool aligned = pango_layout_get_width(layout) >= 0;
  if (style & platform::kDtCalcRect) {
    rc.right = rc.left + (aligned ? std::min(logical.width, rc.Width()) : logical.width);
    rc.bottom = rc.top + logical.height;
    g_object_unref(layout);
    return;
  }
  double x = rc.left;
  if (!aligned) {
    x -= logical.x;
    if (style & platform::kDtCenter)
      x += (rc.Width() - logical.width) / 2;
    else if (style & platform::kDtRight)
      x += rc.Width() - logical.width;
  }
  double y = rc.top;
  if (singleLine && (style & platform::kDtVCenter))
    y += (rc.Height() - logical.height) / 2;
  else if (singleLine && (style & platform::kDtBottom))
    y += rc.Height() - logical.height;

  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr);
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       (color & 0xFF) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace SkinUI
