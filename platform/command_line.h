// Command lines kept as one string, split the way the desktop platform the installer was
// first written for splits them, so a command line built for a child process reaches it
// with the same arguments on Linux.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits `commandLine` into its elements:
// - the first element (the program) ends at the next space or tab, or, when it starts with
//   a double quote, at the next double quote; backslashes are not special there;
// - later elements are separated by spaces and tabs outside double quotes;
// - 2n backslashes before a quote give n backslashes and the quote opens or closes quoting;
//   2n+1 backslashes before a quote give n backslashes and a literal quote;
// - backslashes not followed by a quote are literal;
// - inside quotes, a doubled quote gives one literal quote and quoting goes on;
// - "" on its own is an empty element.
// An empty command line gives no elements.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Quotes one argument (not the program) so that SplitCommandLine gives it back unchanged:
// returned as it is when it is not empty and holds no space, tab or quote.
std::wstring QuoteArgument(std::wstring_view argument);

// Quotes the program (the first element) so that SplitCommandLine gives it back unchanged.
// The program's element knows no escapes, so a path holding a double quote cannot be
// represented: the result is then "" and the caller must not start anything.
std::wstring QuoteProgram(std::wstring_view program);

}  // namespace platform
