/*
 * Checks ResumeRecord, the file kept beside a save path that describes the entity a partial
 * download belongs to. The tests cover where that file lives and its permissions, which entities
 * it will store, and the If-Range value each entity yields. They also check that it refuses
 * truncated, symlinked or foreign-owned records. Each test builds its entity from Sample, changes
 * one field, and compares what Store, Load and Remove do.
 */
#include "download/resume_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/test_util.h"

namespace {

ResumeRecord::Entity Sample() {
  ResumeRecord::Entity entity;
  entity.checksum = std::string(32, 'a');
  // 3 MiB plus 5 bytes, 3145733; any nonzero length passes here, and the "no size" case sets 0 to
  // make the entity unresumable.
  entity.length = 3 * 1048576 + 5;
  entity.etag = "\"5f3-1a\"";
  entity.lastModified = "Sat, 12 Dec 2026 10:00:00 GMT";
  return entity;
}

TEST(ResumeRecord, StoresAndLoadsTheEntityBesideTheSavePath) {
  test::TempDir dir;
  ResumeRecord record(dir / "package.exe");
  EXPECT_EQ(record.Path(), dir / "package.exe.resume");
  EXPECT_FALSE(record.Load());
  ASSERT_TRUE(record.Store(Sample()));
  EXPECT_EQ(record.Load(), Sample());
  struct stat info {};
  ASSERT_EQ(::stat(record.Path().c_str(), &info), 0);
  // Only the permission bits are compared: the record must be readable and writable by its owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  record.Remove();
  EXPECT_FALSE(record.Load());
}

TEST(ResumeRecord, OnlyAnEntityItCanConfirmIsResumable) {
  struct Case {
    const char* what;
    void (*change)(ResumeRecord::Entity&);
    bool resumable;
    const char* ifRange;
  } cases[] = {
      {"strong ETag first", [](ResumeRecord::Entity&) {}, true, "\"5f3-1a\""},
      {"weak ETag: Last-Modified", [](ResumeRecord::Entity& e) { e.etag = "W/\"x\""; }, true,
       "Sat, 12 Dec 2026 10:00:00 GMT"},
      {"weak ETag alone",
       [](ResumeRecord::Entity& e) {
         e.etag = "W/\"x\"";
         e.lastModified.clear();
       },
       false, ""},
      {"no checksum segment", [](ResumeRecord::Entity& e) { e.checksum = "abcd"; }, false,
       "\"5f3-1a\""},
      {"SHA-256 segment", [](ResumeRecord::Entity& e) { e.checksum = std::string(64, 'b'); }, true,
       "\"5f3-1a\""},
      {"no size", [](ResumeRecord::Entity& e) { e.length = 0; }, false, "\"5f3-1a\""},
      {"a line break smuggled in", [](ResumeRecord::Entity& e) { e.etag = "\"a\"\nlength=1"; },
       false, "\"a\"\nlength=1"},
  };
  test::TempDir dir;
  ResumeRecord record(dir / "p");
  for (const auto& c : cases) {
    ResumeRecord::Entity entity = Sample();
    c.change(entity);
    EXPECT_EQ(entity.Resumable(), c.resumable) << c.what;
    EXPECT_EQ(entity.IfRange(), c.ifRange) << c.what;
    // Store accepts an entity exactly when it is resumable, so its result follows the same column
    // of the table.
    EXPECT_EQ(record.Store(entity), c.resumable) << c.what;
  }
}

TEST(ResumeRecord, BrokenOrPlantedRecordsAreNotTrusted) {
  test::TempDir dir;
  ResumeRecord record(dir / "p");
  ASSERT_TRUE(record.Store(Sample()));
  std::string text = test::ReadFile(record.Path());
  // Cut short by a crash while it was written.
  test::WriteFile(record.Path(), text.substr(0, text.size() - 3));
  EXPECT_FALSE(record.Load());
  // A link planted at the name is neither read nor written through.
  std::filesystem::remove(record.Path());
  test::WriteFile(dir / "target", text);
  std::filesystem::create_symlink(dir / "target", record.Path());
  EXPECT_FALSE(record.Load());
  // Store puts a file of its own at the name instead of writing through the link, which the next
  // two checks confirm.
  ASSERT_TRUE(record.Store(Sample()));
  EXPECT_FALSE(std::filesystem::is_symlink(record.Path()));
  EXPECT_EQ(test::ReadFile(dir / "target"), text);
  // A record of another account.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(record.Path().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(record.Load());
  }
}

}  // namespace
