/*
 * Holds the skin's process-wide resource settings (folder, archive name and kind, cached archive,
 * language strings) behind one mutex, and reads resource files by them. ReadResourceFile copies
 * the settings under the lock, then reads without it: from the folder when no archive is named,
 * else from the cached 7z archive or from the archive file opened anew for that read.
 * ApplyLanguageTokens replaces "%{n}" tokens with the strings added by number.
 */
#include "skin/archive/skin_resources.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/text_encoding.h"
#include "skin/archive/skin_archive.h"

namespace SkinUI {
namespace {

// The archive is shared so that a read which copied it keeps it alive after the settings replace
// or drop it.
struct ResourceState {
  std::mutex mutex;
  std::wstring path;
  std::wstring archiveName;
  bool cached = false;
  ResourceArchiveKind kind = ResourceArchiveKind::kSevenZip;
  std::shared_ptr<const SkinArchive> archive;  // the cached one
  std::map<int, std::wstring> languageStrings;
};

ResourceState& State() {
  static ResourceState state;
  return state;
}

bool Fail(std::string& error, const char* message) {
  error = message;
  return false;
}

std::wstring WithSlashes(std::wstring_view name) {
  std::wstring result(name);
  std::replace(result.begin(), result.end(), L'\\', L'/');
  return result;
}

// Resource path + name as a path on disk: a trailing "\\" of the resource path and every
// "\\" in the name separate folders, as "/" does.
std::wstring DiskPath(std::wstring_view resourcePath, std::wstring_view name) {
  // Only the path's last "\\" is turned: "C:\\skin\\" with "img\\a.png" gives
  // "C:\\skin/img/a.png".
  std::wstring path(resourcePath);
  if (!path.empty() && path.back() == L'\\')
    path.back() = L'/';
  return path + WithSlashes(name);
}

bool ReadDiskFile(const std::wstring& path, size_t maxSize, std::string& bytes,
                  std::string& error) {
  const std::filesystem::path file(platform::NativePath(path));
  // Only a regular file: a folder cannot be read and a pipe could block the reader.
  std::error_code code;
  if (!std::filesystem::is_regular_file(file, code))
    return Fail(error, "Error opening file");
  // Opened at the end so tellg gives the size; the size is checked against maxSize before any
  // buffer is allocated.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in)
    return Fail(error, "Error opening file");
  const std::streamoff size = in.tellg();
  if (size < 0 || !in.seekg(0))
    return Fail(error, "Could not read file");
  if (size == 0)
    return Fail(error, "File is empty");
  if (static_cast<unsigned long long>(size) > maxSize)
    return Fail(error, "File too large");
  std::string content(static_cast<size_t>(size), '\0');
  if (!in.read(content.data(), size))
    return Fail(error, "Could not read file");
  bytes = std::move(content);
  return true;
}

// Null when the file cannot be read or is no 7z archive.
std::shared_ptr<const SkinArchive> OpenArchiveFile(const std::wstring& path) {
  std::string bytes, error;
  // A skin archive file larger than the archive's total size limit is not read at all.
  if (!ReadDiskFile(path, SkinArchive::Limits{}.maxTotalSize, bytes, error))
    return nullptr;
  return SkinArchive::Open(std::move(bytes));
}

bool ReadArchivedFile(const SkinArchive& archive, std::wstring_view name, size_t maxSize,
                      std::string& bytes, std::string& error) {
  const std::optional<SkinArchive::Found> found = archive.Find(name);
  if (!found)
    return Fail(error, "Could not find ziped file");
  // Both checks use the declared size, so an empty or oversized file is refused before anything is
  // decoded.
  if (found->size == 0)
    return Fail(error, "File is empty");
  if (found->size > maxSize)
    return Fail(error, "File too large");
  if (!archive.Extract(found->index, bytes))
    return Fail(error, "Could not unzip file");
  return true;
}

struct LanguageToken {
  size_t length = 0;          // of the whole token, "%{" to "}"
  std::optional<int> number;  // none when the digits overflow an int
};

// The token that starts at the "%" at `percent`: "%{", ASCII digits, "}".
std::optional<LanguageToken> TokenAt(std::wstring_view text, size_t percent) {
  size_t at = percent + 1;
  if (at >= text.size() || text[at] != L'{')
    return std::nullopt;
  ++at;
  long long number = 0;
  bool overflow = false;
  // "%{}" passes with number 0. Clamping at INT_MAX keeps the long long from overflowing however
  // many digits follow, while marking the token as having no number.
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    number = number * 10 + (text[at] - L'0');
    if (number > INT_MAX) {
      overflow = true;
      number = INT_MAX;
    }
  }
  if (at >= text.size() || text[at] != L'}')
    return std::nullopt;
  // For "%{12}" at 0 the length is 5 and the number 12.
  LanguageToken token{at + 1 - percent, std::nullopt};
  if (!overflow)
    token.number = static_cast<int>(number);
  return token;
}

// Replaces every occurrence of `token` in `text`; false (and nothing changed) when the
// result would be longer than maxLength.
bool ReplaceEvery(std::wstring& text, std::wstring_view token, std::wstring_view replacement,
                  size_t maxLength) {
  // Counts the non-overlapping matches first so the length is checked before anything is built:
  // "a%{1}b%{1}" with "xyz" for "%{1}" gives 2 + 2 × 3 = 8 characters.
  size_t count = 0;
  for (size_t at = text.find(token); at != std::wstring::npos;
       at = text.find(token, at + token.size()))
    ++count;
  const size_t kept = text.size() - count * token.size();
  if (kept + count * replacement.size() > maxLength)
    return false;
  std::wstring result;
  result.reserve(kept + count * replacement.size());
  size_t from = 0;
  for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, from)) {
    result.append(text, from, at - from);
    result.append(replacement);
    from = at + token.size();
  }
  result.append(text, from);
  text = std::move(result);
  return true;
}

}  // namespace

void SetResourcePath(std::wstring_view path) {
  std::wstring stored(path);
  // An empty path stays empty, so names are then taken as they are.
  if (!stored.empty() && stored.back() != L'\\' && stored.back() != L'/')
    stored += L'/';
  std::lock_guard lock(State().mutex);
  State().path = std::move(stored);
}

std::wstring GetResourcePath() {
  std::lock_guard lock(State().mutex);
  return State().path;
}

void SetResourceArchiveKind(ResourceArchiveKind kind) {
  std::lock_guard lock(State().mutex);
  State().kind = kind;
}

ResourceArchiveKind GetResourceArchiveKind() {
  std::lock_guard lock(State().mutex);
  return State().kind;
}

void SetResourceArchive(const void* bytes, size_t length) {
  ResourceState& state = State();
  std::lock_guard lock(state.mutex);
  // Once bytes in memory are the archive, a later call returns at once, whatever bytes it passes;
  // an archive that failed to open stays null and reads then fail.
  if (state.archiveName == kMemoryArchiveName)
    return;
  state.archiveName = kMemoryArchiveName;
  state.cached = true;
  state.archive = SkinArchive::Open(bytes, length);
}

void SetResourceArchiveFile(std::wstring_view name, bool cached) {
  ResourceState& state = State();
  std::lock_guard lock(state.mutex);
  // The same name and caching keep the opened archive; any change drops it, and the file is opened
  // here only when cached with a name.
  if (state.archiveName == name && state.cached == cached)
    return;
  state.archiveName = name;
  state.cached = cached;
  state.archive.reset();
  if (cached && !name.empty())
    state.archive = OpenArchiveFile(DiskPath(state.path, name));
}

std::wstring GetResourceArchiveName() {
  std::lock_guard lock(State().mutex);
  return State().archiveName;
}

bool IsResourceArchiveCached() {
  std::lock_guard lock(State().mutex);
  return State().cached;
}

bool ReadResourceFile(std::wstring_view name, std::string& bytes, std::string& error,
                      size_t maxSize) {
  // Cleared first so a failed read leaves no old content.
  bytes.clear();
  // The settings as they are now; the reading itself runs unlocked.
  std::wstring folder, archiveName;
  bool cached = false;
  ResourceArchiveKind kind;
  std::shared_ptr<const SkinArchive> archive;
  {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    folder = state.path;
    archiveName = state.archiveName;
    cached = state.cached;
    kind = state.kind;
    archive = state.archive;
  }
  if (archiveName.empty())
    return ReadDiskFile(DiskPath(folder, name), maxSize, bytes, error);
  if (kind != ResourceArchiveKind::kSevenZip)
    return Fail(error, "Error opening zip file");
  // An uncached archive is read from disk and its list read again on every call.
  if (!cached)
    archive = OpenArchiveFile(DiskPath(folder, archiveName));
  if (!archive)
    return Fail(error, "Error opening zip file");
  return ReadArchivedFile(*archive, name, maxSize, bytes, error);
}

void AddLanguageString(int number, std::wstring_view text) {
  std::lock_guard lock(State().mutex);
  State().languageStrings[number] = text;
}

std::optional<std::wstring> GetLanguageString(int number) {
  ResourceState& state = State();
  std::lock_guard lock(state.mutex);
  const auto found = state.languageStrings.find(number);
  if (found == state.languageStrings.end())
    return std::nullopt;
  return found->second;
}

void ClearLanguageStrings() {
  std::lock_guard lock(State().mutex);
  State().languageStrings.clear();
}

std::wstring ApplyLanguageTokens(std::wstring_view text) {
  std::wstring copy(text);
  // Text without "%" is returned without taking the lock.
  if (copy.find(L'%') == std::wstring::npos)
    return copy;
  ResourceState& state = State();
  std::lock_guard lock(state.mutex);
  // The limit is never below the input's own length, so a substitution that keeps the length is
  // always allowed.
  const size_t maxLength = std::max(copy.size(), kMaxLanguageTextLength);
  size_t substitutions = 0;
  // The search resumes just past the replaced token's start, so tokens inside a replacement string
  // are expanded too, bounded by the substitution count and the length limit.
  for (size_t percent = copy.find(L'%');
       percent != std::wstring::npos && substitutions < kMaxLanguageSubstitutions;
       percent = copy.find(L'%', percent + 1)) {
    const std::optional<LanguageToken> token = TokenAt(copy, percent);
    // Malformed tokens, overflowing numbers and numbers with no string stay as text.
    if (!token || !token->number)
      continue;
    const auto found = state.languageStrings.find(*token->number);
    if (found == state.languageStrings.end())
      continue;
    const std::wstring whole = copy.substr(percent, token->length);
    // Every occurrence of the same token goes in one substitution; a result too long ends the loop
    // with the rest left as it is.
    if (!ReplaceEvery(copy, whole, found->second, maxLength))
      break;
    ++substitutions;
  }
  return copy;
}

void ResetSkinResources() {
  ResourceState& state = State();
  std::lock_guard lock(state.mutex);
  state.path.clear();
  state.archiveName.clear();
  state.cached = false;
  // The kind goes back to 7z, as for a fresh state.
  state.kind = ResourceArchiveKind::kSevenZip;
  state.archive.reset();
  state.languageStrings.clear();
}

}  // namespace SkinUI
