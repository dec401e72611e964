/*
 * Implements the label's text drawing and its size estimate. Every setter that can change the
 * text's extent calls SizeChanged. SizeChanged drops the cached estimate and asks the parent for a
 * new layout unless both sizes are fixed. EstimateSize reuses its cache while the available size
 * and the fixed sizes stay the same. Measuring and painting both go through DrawLabelText, which
 * chooses markup or plain text; measuring adds kDtCalcRect.
 */
#include "skin/controls/label.h"

#include <algorithm>

#include "platform/win_defs.h"
#include "skin/controls/html_text.h"
#include "skin/core/attribute_values.h"
#include "skin/core/coordinate_limits.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

constexpr uint32_t kHorizontalFlags = platform::kDtLeft | platform::kDtCenter | platform::kDtRight;
constexpr uint32_t kVerticalFlags = platform::kDtTop | platform::kDtVCenter | platform::kDtBottom;
// Wide enough for any line, as the desktop's measuring rectangle.
constexpr int kMeasureExtent = 9999;

}  // namespace

// The default style centres one line vertically, so IsMultiLine starts false.
CLabelUI::CLabelUI() : textStyle_(platform::kDtVCenter | platform::kDtSingleLine) {}

void CLabelUI::SetText(std::wstring_view text) {
  // An unchanged text returns before the base is told, so no layout is asked for.
  if (text_ == text)
    return;
  CControlUI::SetText(text);
  SizeChanged();
}

void CLabelUI::SetTextStyle(uint32_t style) {
  textStyle_ = style;
  SizeChanged();
  Invalidate();
}

void CLabelUI::SetTextColor(uint32_t color) {
  textColor_ = color;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(uint32_t color) {
  disabledTextColor_ = color;
  Invalidate();
}

void CLabelUI::SetFont(int font) {
  font_ = font;
  SizeChanged();
  Invalidate();
}

void CLabelUI::SetTextPadding(const Rect& padding) {
  textPadding_ = ClampRect(padding);
  SizeChanged();
  Invalidate();
}

void CLabelUI::SetMultiLine(bool multiLine) {
  // The two modes swap kDtSingleLine and kDtWordBreak together, and every other flag stays.
  if (multiLine)
    SetTextStyle((textStyle_ & ~platform::kDtSingleLine) | platform::kDtWordBreak);
  else
    SetTextStyle((textStyle_ | platform::kDtSingleLine) & ~platform::kDtWordBreak);
}

void CLabelUI::SetShowHtml(bool showHtml) {
  if (showHtml_ == showHtml)
    return;
  showHtml_ = showHtml;
  SizeChanged();
  Invalidate();
}

void CLabelUI::SizeChanged() {
  estimateValid_ = false;
  // Only a size that follows the text changes the layout.
  if (fixedWidth_ == 0 || fixedHeight_ == 0)
    NeedParentUpdate();
}

int CLabelUI::TextLowering(int height, int textHeight, uint32_t style) {
  // Example: style kDtVCenter | kDtSingleLine, height 40, text 16: free is 24 and lowering is 12,
  // and the drawing then centres the line in the 28 pixels left. Only a style of exactly
  // kDtVCenter lowers by all the free space, and negative free space gives 0.
  if (style == 0 || style == platform::kDtSingleLine)
    return 0;
  const int free = height - textHeight;
  const int lowering = style == platform::kDtVCenter ? free : free / 2;
  return std::max(lowering, 0);
}

Size CLabelUI::EstimateSize(Size available) {
  if (fixedWidth_ > 0 && fixedHeight_ > 0)
    return {fixedWidth_, fixedHeight_};
  // The fixed sizes are part of the key: the base sets them without telling this class.
  const Size fixed{fixedWidth_, fixedHeight_};
  if (!estimateValid_ || estimateAvailable_ != available || estimateFixed_ != fixed) {
    estimate_ = MeasureEstimate(available);
    estimateAvailable_ = available;
    estimateFixed_ = fixed;
    // Without a manager the result is only the fixed sizes, so it is not cached and is measured
    // again on the next call.
    estimateValid_ = manager_ != nullptr;
  }
  return estimate_;
}

Size CLabelUI::MeasureEstimate(Size available) {
  if (manager_ == nullptr)
    return {fixedWidth_, fixedHeight_};
  const int padX = textPadding_.left + textPadding_.right;
  const int padY = textPadding_.top + textPadding_.bottom;
  cairo_t* cr = manager_->GetMeasureContext();
  if (!IsMultiLine()) {
    Size size{fixedWidth_, fixedHeight_};
    // A single line with no fixed height is the font height plus the padding plus 8 pixels of
    // room.
    if (size.cy == 0)
      size.cy = manager_->GetFontHeight(font_) + padY + 8;
    if (size.cx == 0 && !text_.empty()) {
      Rect rc{0, 0, kMeasureExtent, kMeasureExtent};
      // The text is measured in a 9999-pixel square with its horizontal alignment cleared; its
      // measured width plus the padding gives the width.
      DrawLabelText(cr, rc, text_, 0, (textStyle_ & ~kHorizontalFlags) | platform::kDtCalcRect);
      size.cx = rc.Width() + padX;
    } else if (size.cx == 0) {
      size.cx = padX;
    }
    return size;
  }
  // A multi-line label wraps at its fixed width, or else at the available width. It is as high as
  // the wrapped text plus the padding, and an empty text gives only the padding.
  const int width = fixedWidth_ > 0 ? fixedWidth_ : available.cx;
  int textHeight = 0;
  if (!text_.empty()) {
    // The measuring width stays at least 0 when the padding is wider than the label.
    Rect rc{0, 0, std::max(width - padX, 0), kMeasureExtent};
    DrawLabelText(cr, rc, text_, 0, textStyle_ | platform::kDtCalcRect);
    textHeight = rc.Height();
  }
  return {width, textHeight + padY};
}

void CLabelUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"align") {
    // Tested in this order: a later match wins.
    uint32_t style = textStyle_;
    if (value.find(L"left") != std::wstring_view::npos)
      style = (style & ~kHorizontalFlags) | platform::kDtLeft;
    if (value.find(L"center") != std::wstring_view::npos)
      style = (style & ~kHorizontalFlags) | platform::kDtCenter;
    if (value.find(L"right") != std::wstring_view::npos)
      style = (style & ~kHorizontalFlags) | platform::kDtRight;
    SetTextStyle(style);
  } else if (name == L"valign") {
    // "center" contains none of these words and leaves the alignment as it is.
    uint32_t style = textStyle_;
    if (value.find(L"top") != std::wstring_view::npos)
      style = (style & ~kVerticalFlags) | platform::kDtTop;
    if (value.find(L"vcenter") != std::wstring_view::npos)
      style = (style & ~kVerticalFlags) | platform::kDtVCenter;
    if (value.find(L"bottom") != std::wstring_view::npos)
      style = (style & ~kVerticalFlags) | platform::kDtBottom;
    SetTextStyle(style);
  } else if (name == L"endellipsis") {
    // Only the ellipsis flag changes; the other style bits stay.
    SetTextStyle(ParseBool(value) ? textStyle_ | platform::kDtEndEllipsis
                                  : textStyle_ & ~platform::kDtEndEllipsis);
  } else if (name == L"font") {
    SetFont(ParseInt(value, -1));
  } else if (name == L"textcolor") {
    SetTextColor(ParseColor(value));
  } else if (name == L"disabledtextcolor") {
    SetDisabledTextColor(ParseColor(value));
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == L"multiline") {
    SetMultiLine(ParseBool(value));
  } else if (name == L"showhtml") {
    SetShowHtml(ParseBool(value));
  } else {
    // The text effects ("enabledeffect", "enabledstroke", "enabledshadow", "strokecolor",
    // "textshadowcolora", "gradientangle", ...) are accepted and not drawn: the base
    // ignores them like any name it does not know.
    CControlUI::SetAttribute(name, value);
  }
}

uint32_t CLabelUI::ResolveTextColor(uint32_t color) const {
  if (color != 0 || manager_ == nullptr)
    return color;
  // A colour of 0 means the manager's default, chosen by the enabled state.
  return IsEnabled() ? manager_->GetDefaultFontColor() : manager_->GetDefaultDisabledColor();
}

void CLabelUI::DrawLabelText(cairo_t* cr, Rect& rc, std::wstring_view text, uint32_t color,
                             uint32_t style) const {
  if (showHtml_)
    CHtmlText::Draw(cr, manager_, rc, text, color, font_, style);
  else
    CRenderEngine::DrawText(cr, manager_, rc, text, color, font_, style);
}

void CLabelUI::PaintLabelText(cairo_t* cr, const Rect& rc, uint32_t color) {
  Rect area = rc;
  // Only a style other than 0 or a bare kDtSingleLine is measured first, to get the text height
  // that TextLowering needs.
  if (!(textStyle_ == 0 || textStyle_ == platform::kDtSingleLine)) {
    Rect measured{area.left, area.top, area.right, area.top + kMeasureExtent};
    DrawLabelText(cr, measured, text_, color, textStyle_ | platform::kDtCalcRect);
    area.top += TextLowering(area.Height(), measured.Height(), textStyle_);
  }
  DrawLabelText(cr, area, text_, color, textStyle_);
}

void CLabelUI::PaintText(cairo_t* cr) {
  if (text_.empty())
    return;
  const Rect rc{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
                rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
  // A disabled label uses disabledTextColor_, and either colour goes through ResolveTextColor, so
  // 0 becomes the manager's default.
  PaintLabelText(cr, rc, ResolveTextColor(IsEnabled() ? textColor_ : disabledTextColor_));
}

}  // namespace SkinUI
