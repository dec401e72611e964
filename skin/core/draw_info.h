// One image attribute of a control: the image string as written in the skin and what is
// read from it on first use.
//
// An image string is either a plain file name ("res\mainWnd\bg1.png") or a list of
// key='value' pairs separated by spaces ("file='a.png' dest='0,0,14,14'"). The list ends at
// a closing quote that is not followed by a space; unknown keys are ignored; a string
// without "=" is the file name as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "skin/core/skin_types.h"

namespace SkinUI {

struct TImageInfo;

struct TDrawInfo {
  TDrawInfo() = default;
  explicit TDrawInfo(std::wstring_view imageString) { Set(imageString); }

  // Replaces the image string; it is read again on next use.
  void Set(std::wstring_view imageString);
  void Clear() { Set({}); }
  bool IsEmpty() const { return text.empty(); }
  // Reads the image string once; later calls do nothing.
  void Parse();

  std::wstring text;  // the image string as written
  bool parsed = false;

  // Read from the string (defaults until Parse()).
  std::wstring file;              // "file" (or "res"), or the whole string
  std::wstring resType;           // "restype"
  std::optional<uint32_t> color;  // "color": a one-pixel image of this colour
  std::optional<Rect> dest;       // relative to the control's top-left corner
  std::optional<Rect> source;     // in the image; the whole image when absent
  Rect corner;                    // nine-grid insets ("corner" or "scale9")
  uint32_t mask = 0;              // "mask": this ARGB value becomes transparent
  uint8_t fade = 255;
  bool hole = false;
  bool xtiled = false;
  bool ytiled = false;

  // The image it resolved to; owned by the manager's cache. Null until drawn, and when
  // the image cannot be loaded.
  const TImageInfo* image = nullptr;
};

// The parser on its own (Parse() uses it): fills the parsed fields of `info` from `text`.
void ParseImageString(std::wstring_view text, TDrawInfo& info);

}  // namespace SkinUI
