// The skin archive: a 7z archive whose files are all decoded into memory when it is
// opened, so every later read is a lookup and a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SkinUI {

// The archive comes from outside the program: decoding stops at the first file that would
// take the decoded total past maxTotalSize or the entry count (folders included) past
// maxEntries, as if the archive ended there.
struct SkinArchiveLimits {
  uint64_t maxTotalSize = 256ull << 20;
  size_t maxEntries = 65536;
};

class SkinArchive {
 public:
  struct Entry {
    std::wstring name;      // as stored, "/" between folders
    size_t nameLength = 0;  // in characters, the terminator included
    size_t index = 0;       // position among all entries of the archive, folders included
    uint64_t size = 0;
    std::string data;
  };

  struct Found {
    size_t index = 0;
    uint64_t size = 0;
  };

  using Limits = SkinArchiveLimits;

  // Decodes a 7z archive held in memory; the bytes need not outlive the call. Null when
  // its structure cannot be read. A file that fails to decode ends the decoding: the files
  // before it are kept.
  static std::unique_ptr<const SkinArchive> Open(const void* bytes, size_t length,
                                                 const Limits& limits = {});

  // The first file whose name equals `name` ignoring case, "\\" taken as "/".
  std::optional<Found> Find(std::wstring_view name) const;

  // Copies the content of the file with that archive index; false when there is none.
  bool Extract(size_t index, std::string& bytes) const;

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  SkinArchive() = default;

  std::vector<Entry> entries_;  // in archive order, so by ascending index
};

}  // namespace SkinUI
