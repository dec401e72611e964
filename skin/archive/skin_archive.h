// The skin archive: a 7z archive whose list of files is read when it is opened and whose
// files are decoded on first read, in archive order, each kept in memory from then on. A
// window needs only some of the files for its first frame; the rest wait until asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct archive;

namespace SkinUI {

// The archive comes from outside the program: the list ends before the first file that
// would take the declared total past maxTotalSize or the entry count (folders included) past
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
    uint64_t size = 0;      // as the archive declares it; the content must match
  };

  struct Found {
    size_t index = 0;
    uint64_t size = 0;
  };

  using Limits = SkinArchiveLimits;

  // Reads the list of files of a 7z archive held in memory; the bytes need not outlive the
  // call (the archive keeps a copy to decode from). Null when its structure cannot be read.
  static std::unique_ptr<const SkinArchive> Open(const void* bytes, size_t length,
                                                 const Limits& limits = {});
  // The same for bytes the archive takes over, saving the copy.
  static std::unique_ptr<const SkinArchive> Open(std::string bytes, const Limits& limits = {});

  // The first file whose name equals `name` ignoring case, "\\" taken as "/".
  std::optional<Found> Find(std::wstring_view name) const;

  // Copies the content of the file with that archive index, decoding it (and the files
  // before it) when it is read for the first time; false when there is no such file or it
  // fails to decode. A file that fails to decode ends the decoding: the files before it are
  // kept, the ones from it on can no longer be read. Safe from several threads.
  bool Extract(size_t index, std::string& bytes) const;

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  struct ReaderDeleter {
    void operator()(archive* reader) const;
  };
  using ArchiveReader = std::unique_ptr<archive, ReaderDeleter>;

  SkinArchive() = default;
  // Decodes the files up to and including entries_[position]; false when one fails.
  bool DecodeThrough(size_t position) const;
  bool DecodeNext() const;

  std::string bytes_;
  std::vector<Entry> entries_;  // in archive order, so by ascending index

  mutable std::mutex mutex_;
  mutable ArchiveReader reader_;               // positioned after the decoded files
  mutable size_t readerIndex_ = 0;             // archive index of the next header
  mutable std::vector<std::string> contents_;  // of entries_[0 .. contents_.size())
  mutable bool failed_ = false;
};

}  // namespace SkinUI
