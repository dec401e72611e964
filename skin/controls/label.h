// CLabelUI ("Label"): a control that shows a text with its own font, colours, padding,
// alignment and line mode. The base of the button family, the progress bar, the edit
// field and the sequence label.
#pragma once

#include <cstdint>
#include <string_view>

#include "skin/core/control.h"

namespace SkinUI {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  std::wstring_view GetClass() const override { return L"Label"; }

  // A new text asks the parent to lay out again when the size follows the text.
  void SetText(std::wstring_view text) override;

  // platform::kDt* flags.
  uint32_t GetTextStyle() const { return textStyle_; }
  void SetTextStyle(uint32_t style);
  uint32_t GetTextColor() const { return textColor_; }
  void SetTextColor(uint32_t color);
  uint32_t GetDisabledTextColor() const { return disabledTextColor_; }
  void SetDisabledTextColor(uint32_t color);
  // -1: the manager's default font.
  int GetFont() const { return font_; }
  void SetFont(int font);
  const Rect& GetTextPadding() const { return textPadding_; }
  void SetTextPadding(const Rect& padding);
  bool IsMultiLine() const { return (textStyle_ & kSingleLineFlag) == 0; }
  // Multi-line text wraps at word boundaries; single-line text stays on one line.
  void SetMultiLine(bool multiLine);
  bool IsShowHtml() const { return showHtml_; }
  void SetShowHtml(bool showHtml);

  // How far the top of a text rectangle `height` high is lowered before a text `textHeight`
  // high is drawn into it with `style`: the drawing centres a single line again, so a
  // default label's line ends up three quarters down its free space.
  static int TextLowering(int height, int textHeight, uint32_t style);

  // --- CControlUI.
  Size EstimateSize(Size available) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void PaintText(cairo_t* cr) override;

 protected:
  static constexpr uint32_t kSingleLineFlag = 0x0020;  // platform::kDtSingleLine

  // The colour the text is drawn in now: the own or the manager's default colour.
  uint32_t ResolveTextColor(uint32_t color) const;
  // Draws (or with kDtCalcRect measures) the text, plain or with its markup.
  void DrawLabelText(cairo_t* cr, Rect& rc, std::wstring_view text, uint32_t color,
                     uint32_t style) const;
  // The label's text drawing: lowered as TextLowering says, then drawn in `rc`.
  void PaintLabelText(cairo_t* cr, const Rect& rc, uint32_t color);
  // The estimate of a label whose size is not fixed in both directions.
  Size MeasureEstimate(Size available);
  // The cached estimate is stale (text, font, padding or line mode changed).
  void SizeChanged();

  uint32_t textStyle_;
  uint32_t textColor_ = 0;
  uint32_t disabledTextColor_ = 0;
  int font_ = -1;
  Rect textPadding_;
  bool showHtml_ = false;

 private:
  bool estimateValid_ = false;
  Size estimateAvailable_;
  Size estimateFixed_;
  Size estimate_;
};

}  // namespace SkinUI
