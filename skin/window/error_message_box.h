// An error message for the user where no skinned window can show one: on standard error,
// and in a desktop dialog when zenity is installed (waiting until it is dismissed).
#pragma once

#include <string_view>

namespace SkinUI {

void ShowErrorMessageBox(std::wstring_view text, std::wstring_view caption);

}  // namespace SkinUI
