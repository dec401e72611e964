/*
 * Keeps, beside a save path, a small text file with the checksum, length and validators needed to
 * resume a download. Entity::Resumable gates both Store and Load, so a record is written only when
 * it could be read back, and read back only when it is still usable. The file is opened only
 * through PartFile, so a link or someone else's file at the name is never followed.
 */
#include "download/resume_record.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "download/checksum.h"
#include "download/part_file.h"

namespace {

constexpr size_t kMaxRecordBytes = 4096;
constexpr std::string_view kChecksum = "checksum=";
constexpr std::string_view kLength = "length=";
constexpr std::string_view kEtag = "etag=";
constexpr std::string_view kLastModified = "last-modified=";

// A value that could not be read back as one line is never stored.
bool OneLine(std::string_view value) {
  // The three-character view includes the NUL, so CR, LF and NUL are all rejected.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool TakeField(std::string_view line, std::string_view key, std::string& value) {
  // Exact, case-sensitive prefix match; the value is everything after the key.
  if (line.substr(0, key.size()) != key)
    return false;
  value = line.substr(key.size());
  return true;
}

}  // namespace

std::string ResumeRecord::Entity::IfRange() const {
  // A strong ETag is preferred; a weak one, marked "W/", gives way to Last-Modified, since HTTP's
  // If-Range works only with a strong validator.
  if (!etag.empty() && etag.rfind("W/", 0) != 0)
    return etag;
  return lastModified;
}

bool ResumeRecord::Entity::Resumable() const {
  // Needs a known checksum kind, a positive length, some validator for If-Range, and values that
  // each fit on one line.
  return Utils::DigestKindOf(checksum) != Utils::DigestKind::kNone && length > 0 &&
         !IfRange().empty() && OneLine(checksum) && OneLine(etag) && OneLine(lastModified);
}

ResumeRecord::ResumeRecord(std::string savePath) : path_(std::move(savePath) + ".resume") {}

std::optional<ResumeRecord::Entity> ResumeRecord::Load() const {
  PartFile file = PartFile::OpenForReading(path_);
  // A record over 4096 bytes, or one that PartFile will not open, is ignored rather than read in
  // part.
  if (!file.IsOpen() || file.Size() > static_cast<int64_t>(kMaxRecordBytes))
    return std::nullopt;
  PartFile::Stream stream = file.TakeStream();
  std::string text(kMaxRecordBytes, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream.get()));
  Entity entity;
  std::string length;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos)
      return std::nullopt;  // cut short: written by a run that did not finish writing it
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // Unknown lines are skipped, and a repeated key keeps its last value.
    TakeField(line, kChecksum, entity.checksum) || TakeField(line, kLength, length) ||
        TakeField(line, kEtag, entity.etag) || TakeField(line, kLastModified, entity.lastModified);
  }
  const auto [end, error] =
      std::from_chars(length.data(), length.data() + length.size(), entity.length);
  // The length must be a whole decimal number; from_chars also rejects an empty one, so a missing
  // length line fails here.
  if (error != std::errc() || end != length.data() + length.size() || !entity.Resumable())
    return std::nullopt;
  return entity;
}

bool ResumeRecord::Store(const Entity& entity) const {
  if (!entity.Resumable())
    return false;
  const std::string text = std::string(kChecksum) + entity.checksum + "\n" + std::string(kLength) +
                           std::to_string(entity.length) + "\n" + std::string(kEtag) + entity.etag +
                           "\n" + std::string(kLastModified) + entity.lastModified + "\n";
  if (text.size() > kMaxRecordBytes)
    return false;
  // Always a new file of our own: whatever was at the name goes first.
  PartFile file = PartFile::OpenForAppend(path_, false);
  PartFile::Stream stream = file.TakeStream();
  bool written = stream && std::fwrite(text.data(), 1, text.size(), stream.get()) == text.size();
  // fclose runs whenever a stream exists, and its result counts because buffered bytes may fail to
  // write only when the file is closed.
  written = stream && std::fclose(stream.release()) == 0 && written;
  if (!written)
    Remove();
  return written;
}

void ResumeRecord::Remove() const {
  ::unlink(path_.c_str());
}
