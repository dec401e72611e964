// What a later run needs to resume a package download safely: the entity the part files
// hold (the checksum segment of the final address, the size, and the server's validator),
// stored beside the package's save path as "<save path>.resume".
//
// A later run resumes only an entity it can name exactly: the same checksum segment and
// size, confirmed by the server through If-Range with the stored validator. Anything else
// (no record, a record that is not ours, a broken one) means starting from zero. The record
// is read and written without following links, like the part files (part_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ResumeRecord {
 public:
  struct Entity {
    std::string checksum;      // the second-to-last segment of the final address
    int64_t length = -1;       // the package's size in bytes
    std::string etag;          // as the server sent it, quotes included; "" when none
    std::string lastModified;  // as the server sent it; "" when none

    // The value for If-Range: a strong ETag, else Last-Modified; "" when the server gave
    // nothing it could confirm the entity with (a weak ETag is not enough for ranges).
    std::string IfRange() const;
    // A checksum segment that names a digest, a size and a validator.
    bool Resumable() const;
    bool operator==(const Entity&) const = default;
  };

  // `savePath` in the code page of the file functions.
  explicit ResumeRecord(std::string savePath);

  const std::string& Path() const { return path_; }

  // The stored entity; std::nullopt when there is none or it cannot be trusted.
  std::optional<Entity> Load() const;
  // Stores a resumable entity; false when it is not resumable or could not be written.
  bool Store(const Entity& entity) const;
  void Remove() const;

 private:
  std::string path_;
};
