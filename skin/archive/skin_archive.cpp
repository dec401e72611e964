#include "skin/archive/skin_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>

#include <algorithm>
#include <utility>

#include "platform/text_encoding.h"

namespace SkinUI {
namespace {

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return x == y || g_unichar_tolower(static_cast<gunichar>(x)) ==
                         g_unichar_tolower(static_cast<gunichar>(y));
  });
}

// A reader over the bytes with the archive's structure read; null when it cannot be read.
archive* OpenReader(const std::string& bytes) {
  archive* reader = archive_read_new();
  if (!reader)
    return nullptr;
  if (archive_read_support_format_7zip(reader) != ARCHIVE_OK ||
      archive_read_open_memory(reader, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    archive_read_free(reader);
    return nullptr;
  }
  return reader;
}

// Reads the current entry's content, which must be exactly `size` bytes; false on a
// decoding error or any other length.
bool ReadContent(archive* reader, uint64_t size, std::string& data) {
  data.reserve(static_cast<size_t>(size));
  char chunk[65536];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, chunk, sizeof chunk);
    if (got < 0)
      return false;
    if (got == 0)
      return data.size() == size;
    if (static_cast<uint64_t>(got) > size - data.size())
      return false;
    data.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

void SkinArchive::ReaderDeleter::operator()(archive* reader) const {
  archive_read_free(reader);
}

std::unique_ptr<const SkinArchive> SkinArchive::Open(const void* bytes, size_t length,
                                                     const Limits& limits) {
  return Open(std::string(static_cast<const char*>(bytes), length), limits);
}

std::unique_ptr<const SkinArchive> SkinArchive::Open(std::string bytes, const Limits& limits) {
  std::unique_ptr<SkinArchive> result(new SkinArchive);
  result->bytes_ = std::move(bytes);
  ArchiveReader lister(OpenReader(result->bytes_));
  if (!lister)
    return nullptr;
  archive_entry* header = nullptr;
  int status = archive_read_next_header(lister.get(), &header);
  // The 7z reader reads the archive's whole structure with its first header; listing the
  // entries after it decodes nothing.
  if (status != ARCHIVE_EOF && status < ARCHIVE_WARN)
    return nullptr;
  uint64_t total = 0;
  for (size_t index = 0;
       status != ARCHIVE_EOF && status >= ARCHIVE_WARN && index < limits.maxEntries;
       ++index, status = archive_read_next_header(lister.get(), &header)) {
    if (archive_entry_filetype(header) == AE_IFDIR)
      continue;
    const char* name = archive_entry_pathname_utf8(header);
    if (!name)
      continue;  // a name that is not text can never be asked for
    // 7z declares every file's size; one without cannot be checked, so the list ends there.
    if (!archive_entry_size_is_set(header) || archive_entry_size(header) < 0)
      break;
    const auto size = static_cast<uint64_t>(archive_entry_size(header));
    if (size > limits.maxTotalSize - total)
      break;
    total += size;
    Entry entry;
    entry.name = platform::Utf8ToWide(name);
    entry.nameLength = entry.name.size() + 1;
    entry.index = index;
    entry.size = size;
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
  const auto position = static_cast<size_t>(entry - entries_.begin());
  std::lock_guard lock(mutex_);
  if (!DecodeThrough(position))
    return false;
  bytes = contents_[position];
  return true;
}

bool SkinArchive::DecodeThrough(size_t position) const {
  while (contents_.size() <= position) {
    if (failed_ || !DecodeNext()) {
      failed_ = true;
      reader_.reset();
      return false;
    }
  }
  return true;
}

// Walks the archive's headers to the next listed file and decodes it. The headers come in
// the order the list was made in, folders and nameless entries included.
bool SkinArchive::DecodeNext() const {
  if (!reader_) {
    reader_.reset(OpenReader(bytes_));
    readerIndex_ = 0;
    if (!reader_)
      return false;
  }
  const Entry& wanted = entries_[contents_.size()];
  archive_entry* header = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader_.get(), &header);
    if (status == ARCHIVE_EOF || status < ARCHIVE_WARN)
      return false;
    if (readerIndex_++ == wanted.index)
      break;
  }
  std::string data;
  if (!ReadContent(reader_.get(), wanted.size, data))
    return false;
  contents_.push_back(std::move(data));
  return true;
}

}  // namespace SkinUI
