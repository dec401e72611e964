// The controls that skin elements name. The table lives in control_factory.cpp, one line
// per element name; element classes this framework does not carry build a plain
// CControlUI, so their placement and attributes still count.
#pragma once

#include <memory>
#include <string_view>

#include "skin/core/control.h"

namespace SkinUI {

// The control for `element` (compared ignoring case), or null when the name is not in the
// table.
std::unique_ptr<CControlUI> CreateBuiltinControl(std::wstring_view element);

}  // namespace SkinUI
