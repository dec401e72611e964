// Private-profile (INI) files, read and written the way the installer's callers expect of
// the desktop system's profile functions:
// - section and key names match without regard to case;
// - values are trimmed, and one pair of matching surrounding quotes ('...' or "...") is
//   removed; lines starting with ";" are comments; there are no inline comments;
// - a write changes only the line of its key (or adds one), keeping every other line of
//   the file byte for byte, and creates the file and the section when missing.
// Files are UTF-8 (a leading byte-order mark is accepted and kept). Writes replace the file
// atomically under a lock (atomic_file.h), so readers never see a half-written file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {

// The value of the key, untruncated; std::nullopt when the file, section or key is missing.
std::optional<std::wstring> ReadPrivateProfileValue(const std::wstring& file,
                                                    std::wstring_view section,
                                                    std::wstring_view key);

// The value of the key, or `defaultValue` when it is missing, cut to bufferChars - 1
// characters as it would be in a buffer of that size.
std::wstring GetPrivateProfileString(const std::wstring& file, std::wstring_view section,
                                     std::wstring_view key, std::wstring_view defaultValue,
                                     size_t bufferChars);

// The value read as a decimal number: optional white space and sign, then digits; trailing
// characters are ignored. A missing key or an empty value gives `defaultValue`; a value that
// is not a number, or one outside the 32-bit range, gives 0.
int GetPrivateProfileInt(const std::wstring& file, std::wstring_view section, std::wstring_view key,
                         int defaultValue);

// The decimal reading of GetPrivateProfileInt applied to a text.
int ParseProfileInt(std::wstring_view text);

// Writes key=value into the section. A missing value (std::nullopt) deletes the key; a
// missing key deletes the whole section. Deleting from a missing file succeeds without
// creating it. Names that could not be read back (empty, holding a line break, a section
// name holding "]", a key holding "=" or starting with "[" or ";") and values holding a line
// break are refused, so a value can never smuggle further lines into the file. A link at the
// file's name is followed, or with LinkAtName::kReplace replaced by a regular file without
// reading or writing its target (atomic_file.h). Returns false when nothing was written
// (errno tells why); the file is then unchanged.
bool WritePrivateProfileString(const std::wstring& file, std::wstring_view section,
                               std::optional<std::wstring_view> key,
                               std::optional<std::wstring_view> value,
                               LinkAtName link = LinkAtName::kFollow);

// One change of a batch, with the meaning of WritePrivateProfileString's arguments: a
// missing value deletes the key, a missing key the whole section.
struct ProfileChange {
  std::wstring section;
  std::optional<std::wstring> key;
  std::optional<std::wstring> value;
};

// Applies the changes in order and replaces the file once, so a run that writes several keys
// costs one atomic replace, and readers see all of the changes or none. The rules are those
// of WritePrivateProfileString: one refused name or value refuses the whole batch; a file is
// not created for deletions alone; nothing is written when the text stays as it was. Returns
// false when nothing was written (errno tells why); the file is then unchanged.
bool WritePrivateProfileValues(const std::wstring& file, const std::vector<ProfileChange>& changes,
                               LinkAtName link = LinkAtName::kFollow);

}  // namespace platform
