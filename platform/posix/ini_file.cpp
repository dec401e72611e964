/*
 * Implements the private-profile functions over IniDocument. Reads parse the whole file on every
 * call and look up one section and key, both trimmed. Writes check every change in a batch first.
 * If any change is bad, nothing is written and errno is EINVAL. Otherwise all changes are applied
 * in one pass inside RewriteFileAtomically, so the file is replaced whole or left as it was. Names
 * are trimmed before they are checked or matched, while values keep their spaces.
 */
#include "platform/ini_file.h"

#include <cerrno>
#include <climits>
#include <cwctype>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/number_text.h"
#include "platform/posix/ini_document.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// Reads the whole file as raw bytes, in binary mode so line ends stay as stored. Gives nullopt
// when the file cannot be opened, which readers treat like a missing key.
std::optional<std::string> ReadText(const std::wstring& file) {
  std::ifstream in(NativePath(file), std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasLineBreak(std::wstring_view text) {
  return text.find_first_of(L"\r\n") != text.npos;
}

// An empty name is refused. So is ']' or a line break, since either would end or split the header
// line once it is written.
bool IsWritableSection(std::wstring_view section) {
  return !section.empty() && !HasLineBreak(section) && section.find(L']') == section.npos;
}

// The first '=' on a line separates key from value, so a key cannot contain one. A leading '[' or
// ';' would make the line read back as a section header or a comment.
bool IsWritableKey(std::wstring_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find(L'=') == key.npos && key.front() != L'[' &&
         key.front() != L';';
}

// Applies one change to the document; false when the text stays as it was.
bool Change(IniDocument& document, std::wstring_view section, std::optional<std::wstring_view> key,
            std::optional<std::wstring_view> value) {
  // No key deletes the whole section, a key without a value deletes that key, and a key with a
  // value sets it.
  if (!key)
    return document.DeleteSection(section);
  if (!value)
    return document.DeleteKey(section, *key);
  return document.Set(section, *key, *value);
}

// A change with its names trimmed as they are matched, viewing the caller's strings.
struct Normalized {
  std::wstring_view section;
  std::optional<std::wstring_view> key;
  std::optional<std::wstring_view> value;
};

// Names that could not be read back, and values that would add lines, are refused.
std::optional<Normalized> Normalize(const ProfileChange& change) {
  // Only section and key are trimmed; the value is checked for line breaks alone. A value given
  // without a key is dropped, because a missing key already means deleting the section.
  Normalized normalized{IniDocument::Trim(change.section), std::nullopt, std::nullopt};
  if (change.key) {
    normalized.key = IniDocument::Trim(*change.key);
    if (change.value)
      normalized.value = *change.value;
  }
  // Example: the key " [x" trims to "[x" and is refused, because its first character is '['.
  if (!IsWritableSection(normalized.section) ||
      (normalized.key && !IsWritableKey(*normalized.key)) ||
      (normalized.value && HasLineBreak(*normalized.value)))
    return std::nullopt;
  return normalized;
}

}  // namespace

std::optional<std::wstring> ReadPrivateProfileValue(const std::wstring& file,
                                                    std::wstring_view section,
                                                    std::wstring_view key) {
  std::optional<std::string> text = ReadText(file);
  if (!text)
    return std::nullopt;
  // Both names are trimmed first, so " Main " finds the section [Main].
  return IniDocument(*text).Find(IniDocument::Trim(section), IniDocument::Trim(key));
}

std::wstring GetPrivateProfileString(const std::wstring& file, std::wstring_view section,
                                     std::wstring_view key, std::wstring_view defaultValue,
                                     size_t bufferChars) {
  std::optional<std::wstring> value = ReadPrivateProfileValue(file, section, key);
  std::wstring result = value ? std::move(*value) : std::wstring(defaultValue);
  // bufferChars leaves room for a terminating null, so at most bufferChars - 1 characters come
  // back. With 4, "abcdef" gives "abc"; with 0 the result is empty.
  size_t limit = bufferChars == 0 ? 0 : bufferChars - 1;
  if (result.size() > limit)
    result.resize(limit);
  return result;
}

int ParseProfileInt(std::wstring_view text) {
  // Text that the parser cannot read as a leading number gives 0.
  return ParseLeadingInt32(text).value_or(0);
}

int GetPrivateProfileInt(const std::wstring& file, std::wstring_view section, std::wstring_view key,
                         int defaultValue) {
  std::optional<std::wstring> value = ReadPrivateProfileValue(file, section, key);
  // A missing or empty value gives the default, but a non-empty value that is not a number gives
  // 0.
  if (!value || value->empty())
    return defaultValue;
  return ParseProfileInt(*value);
}

bool WritePrivateProfileString(const std::wstring& file, std::wstring_view section,
                               std::optional<std::wstring_view> key,
                               std::optional<std::wstring_view> value, LinkAtName link) {
  // A value without a key is not passed on, so the call deletes the section.
  ProfileChange change{std::wstring(section), std::nullopt, std::nullopt};
  if (key)
    change.key.emplace(*key);
  if (key && value)
    change.value.emplace(*value);
  return WritePrivateProfileValues(file, {change}, link);
}

bool WritePrivateProfileValues(const std::wstring& file, const std::vector<ProfileChange>& changes,
                               LinkAtName link) {
  // Every change is validated before the file is touched, so one bad entry aborts the whole batch.
  std::vector<Normalized> normalized;
  normalized.reserve(changes.size());
  for (const ProfileChange& change : changes) {
    std::optional<Normalized> checked = Normalize(change);
    if (!checked) {
      errno = EINVAL;
      return false;
    }
    normalized.push_back(*checked);
  }
  // current is null when the file does not exist yet; the document then starts empty.
  FileEdit edit = [&](const std::string* current) -> std::optional<std::string> {
    IniDocument document(current ? *current : std::string());
    bool changed = false;
    for (const Normalized& change : normalized)
      changed = Change(document, change.section, change.key, change.value) || changed;
    // Deletions alone never create a file: they change nothing in an empty document.
    if (!changed)
      return std::nullopt;
    return document.Text();
  };
  // errno takes the rewrite's result even on success, where it is 0.
  int error = RewriteFileAtomically(NativePath(file), edit, link);
  errno = error;
  return error == 0;
}

}  // namespace platform
