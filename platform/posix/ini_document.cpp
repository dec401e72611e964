/*
 * Holds an INI file as its original lines, so edits change only the lines they touch and Text
 * returns everything else byte for byte. The constructor splits the text at newlines and
 * classifies each line. Renumber then records for every line the index of the section header above
 * it, which section lookups follow. Set, the deletions and Insert call Renumber after changing the
 * list, and Insert reuses the constructor to parse new text. Names compare without regard to case.
 */
#include "platform/posix/ini_document.h"

#include <algorithm>
#include <cwctype>

#include "platform/text_encoding.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool SameName(std::wstring_view a, std::wstring_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
  });
}

// "'abc'" and "\"abc\"" read as abc, as the system's profile reader does.
std::wstring Unquote(std::wstring_view value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::wstring(value);
}

std::string_view WithoutLineEnd(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\n')
    bytes.remove_suffix(1);
  if (!bytes.empty() && bytes.back() == '\r')
    bytes.remove_suffix(1);
  return bytes;
}

}  // namespace

std::wstring_view IniDocument::Trim(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && std::iswspace(text.back()))
    text.remove_suffix(1);
  return text;
}

IniDocument::IniDocument(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Each piece keeps its own newline, so joining the bytes rebuilds the input exactly.
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines_.push_back(Parse(text.substr(start, end - start), lines_.empty()));
    start = end;
  }
  // The first line that has a newline decides the style: if it ends in "\r\n", new lines use that;
  // otherwise newline_ is left as it was.
  auto ended = std::find_if(lines_.begin(), lines_.end(),
                            [](const Line& line) { return line.bytes.ends_with('\n'); });
  if (ended != lines_.end() && ended->bytes.ends_with("\r\n"))
    newline_ = "\r\n";
  Renumber();
}

IniDocument::Line IniDocument::Parse(std::string_view bytes, bool first) {
  Line line;
  line.bytes = std::string(bytes);
  std::string_view content = WithoutLineEnd(bytes);
  // Only the first line drops a byte-order mark before parsing, and its stored bytes still keep
  // the mark.
  if (first && content.starts_with(kUtf8Bom))
    content.remove_prefix(kUtf8Bom.size());
  std::wstring wide = Utf8ToWide(content);
  std::wstring_view text = Trim(wide);
  if (text.empty()) {
    line.kind = Kind::kBlank;
  } else if (text.front() == L';') {
    line.kind = Kind::kComment;
  } else if (text.front() == L'[') {
    line.kind = Kind::kSection;
    std::wstring_view name = text.substr(1);
    // The name runs to the first ']' or to the end of the line; anything after the bracket is
    // ignored.
    line.name = Trim(name.substr(0, name.find(L']')));
  } else if (size_t equals = text.find(L'='); equals != std::wstring_view::npos) {
    line.kind = Kind::kKey;
    line.name = Trim(text.substr(0, equals));
    line.value = Trim(text.substr(equals + 1));
  }
  return line;
}

void IniDocument::Renumber() {
  // -1 marks lines before the first header; InSection rejects them, so keys there are never found.
  int section = -1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection)
      section = static_cast<int>(i);
    lines_[i].section = section;
  }
}

bool IniDocument::InSection(const Line& line, std::wstring_view section) const {
  return line.section >= 0 && SameName(lines_[static_cast<size_t>(line.section)].name, section);
}

bool IniDocument::IsKey(const Line& line, std::wstring_view section, std::wstring_view key) const {
  return line.kind == Kind::kKey && SameName(line.name, key) && InSection(line, section);
}

std::optional<std::wstring> IniDocument::Find(std::wstring_view section,
                                              std::wstring_view key) const {
  for (const Line& line : lines_) {
    if (IsKey(line, section, key))
      return Unquote(line.value);
  }
  return std::nullopt;
}

bool IniDocument::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  std::string valueBytes = WideToUtf8(value);
  // An existing key keeps its spelling and its line end; only the value changes.
  for (Line& line : lines_) {
    if (!IsKey(line, section, key))
      continue;
    // The comparison is with the stored trimmed value, quotes included, so an equal value returns
    // false without touching the bytes.
    if (line.value == value)
      return false;
    std::string_view rest(line.bytes);
    std::string lineEnd(rest.substr(WithoutLineEnd(rest).size()));
    // The rewritten line loses the spaces around '=' and any quotes; e.g. "Size = 'big'\r\n" set
    // to small becomes "Size=small\r\n".
    line.bytes = WideToUtf8(line.name) + "=" + valueBytes + lineEnd;
    line.value = value;
    return true;
  }
  std::string entry = MakeLine(WideToUtf8(key) + "=" + valueBytes);
  // A new key goes after the last entry of the section, before the blank lines and
  // comments that lead to the next section.
  std::optional<size_t> last;
  // Blank lines and comments are skipped, but the header itself counts, so in an empty section the
  // key goes right after the header.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!InSection(lines_[i], section))
      continue;
    if (lines_[i].kind != Kind::kBlank && lines_[i].kind != Kind::kComment)
      last = i;
  }
  if (last) {
    Insert(*last + 1, entry);
  } else {
    std::string header = "[";
    header += WideToUtf8(section);
    header += "]";
    // A missing section is appended at the end with its header and the key; Insert first gives the
    // old last line a newline.
    Insert(lines_.size(), MakeLine(header) + entry);
  }
  return true;
}

bool IniDocument::DeleteKey(std::wstring_view section, std::wstring_view key) {
  return Erase([&](const Line& line) { return IsKey(line, section, key); });
}

bool IniDocument::DeleteSection(std::wstring_view section) {
  return Erase([&](const Line& line) { return InSection(line, section); });
}

bool IniDocument::Erase(const std::function<bool(const Line&)>& doomed) {
  // Decide first, remove after: the predicate looks up section headers by index.
  std::vector<Line> kept;
  for (const Line& line : lines_) {
    if (!doomed(line))
      kept.push_back(line);
  }
  if (kept.size() == lines_.size())
    return false;
  lines_ = std::move(kept);
  // Removal shifts indices, so the stored header indices must be rebuilt.
  Renumber();
  return true;
}

void IniDocument::EnsureLineEnd(size_t index) {
  if (!lines_[index].bytes.ends_with('\n'))
    lines_[index].bytes += newline_;
}

void IniDocument::Insert(size_t position, const std::string& text) {
  if (position > 0)
    EnsureLineEnd(position - 1);
  // Parsing the new text as its own document splits and classifies its lines; their section
  // indices are fixed by the Renumber below.
  IniDocument added(text);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position), added.lines_.begin(),
                added.lines_.end());
  Renumber();
}

std::string IniDocument::Text() const {
  std::string text;
  for (const Line& line : lines_)
    text += line.bytes;
  return text;
}

}  // namespace platform
