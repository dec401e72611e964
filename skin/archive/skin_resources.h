// The process-wide resource settings every skin and image load reads (where skin files
// come from: a folder, an archive handed over in memory or an archive file), and the
// language strings that control texts reach through tokens such as "%{104}".
//
// All functions may be called from any thread; the settings are normally written once on
// the UI thread at start-up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace SkinUI {

// The archive name that stands for the archive handed over with SetResourceArchive.
inline constexpr std::wstring_view kMemoryArchiveName = L"membuffer";

// Largest skin document ReadResourceFile accepts by default; images pass a larger limit.
inline constexpr size_t kMaxSkinFileSize = 4194304;
inline constexpr size_t kNoSizeLimit = static_cast<size_t>(-1);

enum class ResourceArchiveKind {
  kZip = 0,  // no zip reader is built: an archive of this kind never opens
  kSevenZip = 1,
};

// The folder skin files are read from, or the folder of a named archive file. A path that
// ends in neither "\\" nor "/" gets a "/" appended.
void SetResourcePath(std::wstring_view path);
std::wstring GetResourcePath();

void SetResourceArchiveKind(ResourceArchiveKind kind);
ResourceArchiveKind GetResourceArchiveKind();

// Opens the bytes as the process's archive, kept open (cached) from then on; the bytes are
// decoded at once and need not outlive the call. Ignored when the in-memory archive is
// already set. An archive that cannot be read leaves every later read failing.
void SetResourceArchive(const void* bytes, size_t length);

// Reads skin files from the archive file resource path + name: opened once and kept when
// cached, else opened for every read. An empty name returns to reading from the folder.
void SetResourceArchiveFile(std::wstring_view name, bool cached);

// "" (files come from the resource path), kMemoryArchiveName, or an archive file's name.
std::wstring GetResourceArchiveName();
bool IsResourceArchiveCached();

// Reads one resource file whole, by its name relative to the resource path or the
// archive root ("\\" and "/" both separate folders). On failure `bytes` is left empty and
// `error` holds the reason. Files larger than maxSize bytes are refused.
bool ReadResourceFile(std::wstring_view name, std::string& bytes, std::string& error,
                      size_t maxSize = kMaxSkinFileSize);

// Stores (or replaces) the text of language string `number`.
void AddLanguageString(int number, std::wstring_view text);
std::optional<std::wstring> GetLanguageString(int number);
// Forgets every language string, so that the texts of the next language loaded stand alone.
void ClearLanguageStrings();

// Replaces the language tokens "%{N}" in a control text by language string N ("%{}" is
// number 0); a token without a string stays as written. After each "%" the search goes on
// one character further, so tokens inside an inserted string are replaced in turn. A
// string that (directly or through others) contains its own token would expand forever:
// at most kMaxLanguageSubstitutions tokens are replaced per text, and the replacing stops
// before the one that would make the text longer than kMaxLanguageTextLength characters
// (or its original length, when that is longer). Tokens left then stay as written.
inline constexpr size_t kMaxLanguageSubstitutions = 256;
inline constexpr size_t kMaxLanguageTextLength = 65536;
std::wstring ApplyLanguageTokens(std::wstring_view text);

// Forgets every setting, the open archive and all language strings (for tests).
void ResetSkinResources();

}  // namespace SkinUI
