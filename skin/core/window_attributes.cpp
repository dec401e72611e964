// CWindowAttributes: the checks and parsing of a skin's window-level values, and its font table.
#include "skin/core/window_attributes.h"

#include <algorithm>

#include "skin/core/attribute_values.h"

namespace SkinUI {
namespace {

// Accepts 0 through kMaxWindowSide inclusive, so 8192 passes while 8193 and any negative number
// are refused.
bool IsWindowLength(int value) {
  return value >= 0 && value <= CWindowAttributes::kMaxWindowSide;
}

bool IsWindowSize(Size size) {
  return IsWindowLength(size.cx) && IsWindowLength(size.cy);
}

// Each side is checked on its own as an inset width, with no relation between left and right, so
// {4, 30, 4, 4} passes and {-1, 0, 0, 0} is refused.
bool IsWindowInset(const Rect& rc) {
  return IsWindowLength(rc.left) && IsWindowLength(rc.top) && IsWindowLength(rc.right) &&
         IsWindowLength(rc.bottom);
}

}  // namespace

// The default font lives outside fonts_, and GetFont falls back to it for any id that was never
// added.
CWindowAttributes::CWindowAttributes()
    : defaultFont_(TFontInfo::Make(kDefaultFontFace, kDefaultFontSize, false, false, false)) {}

// The name is lower-cased once and compared with lower-case literals. Only the size and inset
// branches can return false; every other branch returns true.
bool CWindowAttributes::SetWindowAttribute(std::wstring_view name, std::wstring_view value) {
  const std::wstring key = LowerCase(name);
  if (key == L"size") {
    const Size size = ParseSize(value);
    return SetInitSize(size.cx, size.cy);
  } else if (key == L"sizebox") {
    return SetSizeBox(ParseRect(value));
  } else if (key == L"caption") {
    return SetCaptionRect(ParseRect(value));
  } else if (key == L"roundcorner") {
    const Size size = ParseSize(value);
    return SetRoundCorner(size.cx, size.cy);
  } else if (key == L"mininfo") {
    const Size size = ParseSize(value);
    return SetMinInfo(size.cx, size.cy);
  } else if (key == L"maxinfo") {
    const Size size = ParseSize(value);
    return SetMaxInfo(size.cx, size.cy);
  } else if (key == L"showdirty") {
    SetShowUpdateRect(ParseBool(value));
  } else if (key == L"noactivate") {
    SetNoActivate(ParseBool(value));
  } else if (key == L"opacity") {
    // The parsed value is clamped before narrowing to uint8_t, so "300" gives 255 and "-5" gives 0
    // instead of wrapping around.
    SetOpacity(static_cast<uint8_t>(std::clamp(ParseInt(value, 255), 0, 255)));
  } else if (key == L"layeredopacity") {
    SetLayeredOpacity(static_cast<uint8_t>(std::clamp(ParseInt(value, 255), 0, 255)));
  } else if (key == L"layeredimage") {
    SetLayeredImage(value);
  } else if (key == L"disabledfontcolor") {
    SetDefaultDisabledColor(ParseColor(value));
  } else if (key == L"defaultfontcolor") {
    SetDefaultFontColor(ParseColor(value));
  } else if (key == L"linkfontcolor") {
    SetDefaultLinkFontColor(ParseColor(value));
  } else if (key == L"linkhoverfontcolor") {
    SetDefaultLinkHoverFontColor(ParseColor(value));
  } else if (key == L"selectedcolor") {
    SetDefaultSelectedBkColor(ParseColor(value));
  } else {
    // Takes the caller's original spelling of the name, not the lower-cased key.
    SetCustomAttribute(name, value);
  }
  return true;
}

bool CWindowAttributes::SetInitSize(int cx, int cy) {
  if (!IsWindowSize(Size{cx, cy}))
    return false;
  // Assigned only after the check passes, so a refused value leaves the previous size in place.
  initSize_ = {cx, cy};
  return true;
}

bool CWindowAttributes::SetSizeBox(const Rect& rc) {
  if (!IsWindowInset(rc))
    return false;
  sizeBox_ = rc;
  return true;
}

bool CWindowAttributes::SetCaptionRect(const Rect& rc) {
  if (!IsWindowInset(rc))
    return false;
  caption_ = rc;
  return true;
}

bool CWindowAttributes::SetRoundCorner(int cx, int cy) {
  if (!IsWindowSize(Size{cx, cy}))
    return false;
  roundCorner_ = {cx, cy};
  return true;
}

bool CWindowAttributes::SetMinInfo(int cx, int cy) {
  if (!IsWindowSize(Size{cx, cy}))
    return false;
  minInfo_ = {cx, cy};
  return true;
}

bool CWindowAttributes::SetMaxInfo(int cx, int cy) {
  if (!IsWindowSize(Size{cx, cy}))
    return false;
  maxInfo_ = {cx, cy};
  return true;
}

void CWindowAttributes::SetLayeredImage(std::wstring_view image) {
  layeredImage_ = image;
  // Any call marks the window layered, whatever the image name, and nothing in this class sets the
  // flag back to false.
  layered_ = true;
}

void CWindowAttributes::SetCustomAttribute(std::wstring_view name, std::wstring_view value) {
  // A linear, case-insensitive scan: a repeated name replaces the stored value but keeps the first
  // spelling, so a name never gets two entries.
  for (auto& [key, stored] : customAttributes_) {
    if (EqualsNoCase(key, name)) {
      stored = value;
      return;
    }
  }
  customAttributes_.emplace_back(name, value);
}

const std::wstring* CWindowAttributes::GetCustomAttribute(std::wstring_view name) const {
  for (const auto& [key, value] : customAttributes_) {
    if (EqualsNoCase(key, name))
      return &value;
  }
  return nullptr;
}

const TFontInfo& CWindowAttributes::AddFont(int id, std::wstring_view face, int size, bool bold,
                                            bool underline, bool italic) {
  // Replaces any earlier font with the same id. The returned reference points into the std::map,
  // which keeps the element in place across later insertions.
  return fonts_[id] = TFontInfo::Make(face, size, bold, underline, italic);
}

void CWindowAttributes::SetDefaultFont(std::wstring_view face, int size, bool bold, bool underline,
                                       bool italic) {
  defaultFont_ = TFontInfo::Make(face, size, bold, underline, italic);
}

const TFontInfo& CWindowAttributes::GetFont(int id) const {
  auto it = fonts_.find(id);
  // An unknown id returns the default font, never a null reference.
  return it != fonts_.end() ? it->second : defaultFont_;
}

}  // namespace SkinUI
