/*
 * Turns a fuzz input into skin files and packs them into an in-memory 7z archive. SplitInput cuts
 * the input at each file mark into name and bytes views over the input itself, so the input must
 * outlive the result. PackSevenZip writes those views through libarchive into a string via the
 * Append callback, without compression. Any writer failure gives an empty string, while a file
 * whose header libarchive only rejects is left out. IsSevenZip lets the caller pass an input that
 * already is an archive through unchanged.
 */
#include "bench/fuzz/skin_fuzz_input.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace SkinFuzz {
namespace {

constexpr std::string_view kSevenZipSignature = "7z\xBC\xAF\x27\x1C";

struct WriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// libarchive's write callback: target is the string given to archive_write_open, and returning the
// full length tells libarchive that every byte was taken.
la_ssize_t Append(archive*, void* target, const void* bytes, size_t length) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(bytes), length);
  return static_cast<la_ssize_t>(length);
}

// False when the writer can no longer be used; a file it only refuses is skipped.
bool WriteFile(archive* writer, const InputFile& file) {
  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), std::string(file.name).c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.bytes.size()));
  // ARCHIVE_FATAL makes the whole archive unusable. A status below ARCHIVE_WARN, such as
  // ARCHIVE_FAILED, skips just this file. OK or WARN goes on to write the bytes.
  const int status = archive_write_header(writer, entry.get());
  if (status == ARCHIVE_FATAL)
    return false;
  if (status < ARCHIVE_WARN)
    return true;
  // An empty file writes no data, and a negative result from archive_write_data counts as a writer
  // that can no longer be used.
  return file.bytes.empty() ||
         archive_write_data(writer, file.bytes.data(), file.bytes.size()) >= 0;
}

}  // namespace

std::vector<InputFile> SplitInput(std::string_view input) {
  std::vector<InputFile> files;
  // Worked example: for "A\n@file x\nB" the mark is at 1, the main file is "A", the name runs from
  // 8 to the newline at 9 ("x"), and the bytes from 10 to the end ("B"). Without any mark, the
  // whole input is the main file.
  size_t mark = input.find(kFileMark);
  files.push_back({kMainFile, input.substr(0, mark)});
  while (mark != std::string_view::npos) {
    const size_t nameStart = mark + kFileMark.size();
    // A name line without a newline runs to the end of the input, and min clamps npos so its bytes
    // are empty.
    const size_t nameEnd = std::min(input.find('\n', nameStart), input.size());
    const size_t bytesStart = std::min(nameEnd + 1, input.size());
    mark = input.find(kFileMark, nameEnd);
    const std::string_view name = input.substr(nameStart, nameEnd - nameStart);
    const size_t bytesEnd = mark == std::string_view::npos ? input.size() : mark;
    if (!name.empty())
      files.push_back({name, input.substr(bytesStart, bytesEnd - bytesStart)});
  }
  return files;
}

bool IsSevenZip(std::string_view input) {
  return input.starts_with(kSevenZipSignature);
}

std::string PackSevenZip(const std::vector<InputFile>& files) {
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  std::string packed;
  // A failure to set up the writer gives the same empty result as a failed write, so callers test
  // only for empty.
  if (!writer || archive_write_set_format_7zip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_format_option(writer.get(), "7zip", "compression", "store") != ARCHIVE_OK ||
      archive_write_open(writer.get(), &packed, nullptr, Append, nullptr) != ARCHIVE_OK)
    return {};
  for (const InputFile& file : files) {
    if (!WriteFile(writer.get(), file))
      return {};
  }
  // Closing writes the archive's remaining structure; before that, packed is not a complete
  // archive.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return {};
  return packed;
}

}  // namespace SkinFuzz
