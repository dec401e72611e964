#include "skin/archive/skin_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>

#include <algorithm>

#include "platform/text_encoding.h"
#include "platform/unique_handle.h"

namespace SkinUI {
namespace {

using ArchiveReader = platform::UniqueHandle<archive, archive_read_free>;

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return x == y || g_unichar_tolower(static_cast<gunichar>(x)) ==
                         g_unichar_tolower(static_cast<gunichar>(y));
  });
}

// Reads the current entry's content, at most `budget` bytes; false on a decoding error
// or when the content is larger than the budget.
bool ReadContent(archive* reader, archive_entry* header, uint64_t budget, std::string& data) {
  if (archive_entry_size_is_set(header)) {
    const auto declared = static_cast<uint64_t>(archive_entry_size(header));
    if (declared > budget)
      return false;
    data.reserve(static_cast<size_t>(declared));
  }
  char chunk[65536];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, chunk, sizeof chunk);
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (static_cast<uint64_t>(got) > budget - data.size())
      return false;
    data.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

std::unique_ptr<const SkinArchive> SkinArchive::Open(const void* bytes, size_t length,
                                                     const Limits& limits) {
  ArchiveReader reader(archive_read_new());
  if (!reader || archive_read_support_format_7zip(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), bytes, length) != ARCHIVE_OK)
    return nullptr;
  archive_entry* header = nullptr;
  int status = archive_read_next_header(reader.get(), &header);
  // The 7z reader reads the archive's whole structure with its first header.
  if (status != ARCHIVE_EOF && status < ARCHIVE_WARN)
    return nullptr;

  std::unique_ptr<SkinArchive> result(new SkinArchive);
  uint64_t total = 0;
  for (size_t index = 0;
       status != ARCHIVE_EOF && status >= ARCHIVE_WARN && index < limits.maxEntries;
       ++index, status = archive_read_next_header(reader.get(), &header)) {
    if (archive_entry_filetype(header) == AE_IFDIR)
      continue;
    const char* name = archive_entry_pathname_utf8(header);
    if (!name)
      continue;  // a name that is not text can never be asked for
    Entry entry;
    entry.name = platform::Utf8ToWide(name);
    entry.nameLength = entry.name.size() + 1;
    entry.index = index;
    if (!ReadContent(reader.get(), header, limits.maxTotalSize - total, entry.data))
      break;
    entry.size = entry.data.size();
    total += entry.size;
    result->entries_.push_back(std::move(entry));
  }
  return result;
}

std::optional<SkinArchive::Found> SkinArchive::Find(std::wstring_view name) const {
  std::wstring wanted(name);
  std::replace(wanted.begin(), wanted.end(), L'\\', L'/');
  for (const Entry& entry : entries_) {
    if (entry.nameLength == wanted.size() + 1 && SameIgnoringCase(entry.name, wanted))
      return Found{entry.index, entry.size};
  }
  return std::nullopt;
}

bool SkinArchive::Extract(size_t index, std::string& bytes) const {
  const auto entry = std::lower_bound(entries_.begin(), entries_.end(), index,
                                      [](const Entry& e, size_t i) { return e.index < i; });
  if (entry == entries_.end() || entry->index != index)
    return false;
  bytes = entry->data;
  return true;
}

}  // namespace SkinUI
