#include "platform/command_line.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// The program ends at the next blank, or, when quoted, at the closing quote. Returns the
// position just after the element.
size_t ReadProgram(std::wstring_view line, std::wstring& program) {
  if (line.front() == L'"') {
    size_t close = line.find(L'"', 1);
    size_t end = close == std::wstring_view::npos ? line.size() : close;
    program.assign(line.substr(1, end - 1));
    return close == std::wstring_view::npos ? line.size() : close + 1;
  }
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]))
    ++end;
  program.assign(line.substr(0, end));
  return end;
}

// Reads one later element starting at `pos` (not a blank). Returns the position after it.
size_t ReadArgument(std::wstring_view line, size_t pos, std::wstring& argument) {
  bool quoted = false;
  while (pos < line.size()) {
    wchar_t c = line[pos];
    if (IsBlank(c) && !quoted)
      break;
    if (c == L'\\') {
      size_t count = 0;
      while (pos + count < line.size() && line[pos + count] == L'\\')
        ++count;
      pos += count;
      bool beforeQuote = pos < line.size() && line[pos] == L'"';
      if (!beforeQuote) {
        argument.append(count, L'\\');
        continue;
      }
      argument.append(count / 2, L'\\');
      if (count % 2 == 1) {
        argument.push_back(L'"');
        ++pos;
      }
      continue;  // an even run leaves the quote to the branch below
    }
    if (c == L'"') {
      if (quoted && pos + 1 < line.size() && line[pos + 1] == L'"') {
        argument.push_back(L'"');
        pos += 2;
        continue;
      }
      quoted = !quoted;
      ++pos;
      continue;
    }
    argument.push_back(c);
    ++pos;
  }
  return pos;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine) {
  std::vector<std::wstring> elements;
  if (commandLine.empty())
    return elements;
  elements.emplace_back();
  size_t pos = ReadProgram(commandLine, elements.back());
  while (true) {
    while (pos < commandLine.size() && IsBlank(commandLine[pos]))
      ++pos;
    if (pos == commandLine.size())
      break;
    elements.emplace_back();
    pos = ReadArgument(commandLine, pos, elements.back());
  }
  return elements;
}

std::wstring QuoteArgument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: double them there, and escape the quote.
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // The closing quote follows: the trailing run must stay literal.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring QuoteProgram(std::wstring_view program) {
  if (program.empty() || program.find(L'"') != std::wstring_view::npos)
    return L"";
  return L"\"" + std::wstring(program) + L"\"";
}

}  // namespace platform
