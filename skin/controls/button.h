// CButtonUI ("Button"): a push button. It paints an image per state (disabled, pushed, hot,
// focused, normal, in that priority) or one five-state strip, reacts to the pointer and to
// Space/Enter, and sends "click" when activated.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "skin/controls/label.h"

namespace SkinUI {

class CButtonUI : public CLabelUI {
 public:
  // The timer of the hover fade ("fadedelta").
  static constexpr uint32_t kFadeTimerId = 2101;

  CButtonUI();
  ~CButtonUI() override;

  std::wstring_view GetClass() const override { return L"Button"; }
  bool TakesInput() const override { return true; }

  // Sends "click" when the button is visible and enabled; false otherwise.
  virtual bool Activate();

  void SetNormalImage(std::wstring_view image) { SetImage(normalImage_, image); }
  void SetHotImage(std::wstring_view image) { SetImage(hotImage_, image); }
  void SetPushedImage(std::wstring_view image) { SetImage(pushedImage_, image); }
  void SetFocusedImage(std::wstring_view image) { SetImage(focusedImage_, image); }
  void SetDisabledImage(std::wstring_view image) { SetImage(disabledImage_, image); }
  void SetForeImage(std::wstring_view image) { SetImage(foreImage_, image); }
  void SetHotForeImage(std::wstring_view image) { SetImage(hotForeImage_, image); }
  // One image of five equal columns: normal, hot, pushed, focused, disabled. It replaces
  // the five state images while set.
  void SetFiveStatusImage(std::wstring_view image);
  const std::wstring& GetNormalImage() const { return normalImage_.text; }
  const std::wstring& GetFiveStatusImage() const { return fiveStatusImage_.text; }

  void SetHotBkColor(uint32_t color);
  void SetPushedBkColor(uint32_t color);
  void SetDisabledBkColor(uint32_t color);
  void SetHotTextColor(uint32_t color);
  void SetPushedTextColor(uint32_t color);
  void SetFocusedTextColor(uint32_t color);
  // Alpha step per fade tick; 0 turns the fade off.
  int GetFadeDelta() const { return fadeDelta_; }
  void SetFadeDelta(int delta);

  // --- CControlUI.
  Size EstimateSize(Size available) override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;
  // A link or check box, whose text sits at one side of a wider box, is marked around what
  // shows (its text with the padding, where a check box has its box), not the empty rest.
  Rect FocusMarkArea() const override;

 protected:
  void SetImage(TDrawInfo& info, std::wstring_view image);
  // Paints the state image for `state` (kState* flags), then the fore image.
  void PaintButtonState(cairo_t* cr, uint32_t state);
  // The text colour for `state`: pushed, hot, focused, then the plain colours.
  uint32_t ButtonTextColor(uint32_t state) const;
  // Draws the button text in `rc` with `color`, centred by the drawing.
  void PaintButtonText(cairo_t* cr, const Rect& rc, uint32_t color);
  // The state flags as painting sees them: the manager's focus included.
  uint32_t PaintState() const;

  TDrawInfo normalImage_;
  TDrawInfo hotImage_;
  TDrawInfo pushedImage_;
  TDrawInfo focusedImage_;
  TDrawInfo disabledImage_;
  TDrawInfo foreImage_;
  TDrawInfo hotForeImage_;
  TDrawInfo fiveStatusImage_;
  uint32_t hotBkColor_ = 0;
  uint32_t pushedBkColor_ = 0;
  uint32_t disabledBkColor_ = 0;
  uint32_t hotTextColor_ = 0;
  uint32_t pushedTextColor_ = 0;
  uint32_t focusedTextColor_ = 0;
  bool hasMenu_ = false;

 private:
  void OnMouseEvent(TEventUI& event);
  void StartFade(bool in);
  void StepFade();
  // Draws column `index` of the five-state strip; false when it cannot be drawn.
  bool DrawFiveStatusColumn(cairo_t* cr, int index);

  int fadeDelta_ = 0;
  int fadeAlpha_ = 0;  // how far the hot image has faded in, 0-255
  bool fadingIn_ = false;
  std::array<TDrawInfo, 5> fiveStatusColumns_;
  bool fiveStatusSplit_ = false;
};

}  // namespace SkinUI
