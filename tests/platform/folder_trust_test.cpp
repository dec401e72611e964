#include "platform/folder_trust.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/lib/other_user.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::FromNativePath;
using platform::IsFolderSafeFromOtherUsers;
using platform::IsFolderSafeToCreateIn;

// Whether root's group is a private group on this machine (named after root, no members).
bool RootGroupIsPrivate() {
  struct group* root = getgrgid(0);
  return root && std::string(root->gr_name) == "root" && (!root->gr_mem || !root->gr_mem[0]);
}

// An access ACL granting the account 65534 everything: the folder's group bits become the
// ACL's mask, rwx, while the owning group stays what it was.
bool GrantNobodyByAcl(const std::string& path) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, 7, ~0u},    // owner
                           {0x02, 7, 65534},  // user 65534
                           {0x04, 5, ~0u},    // owning group
                           {0x10, 7, ~0u},    // mask
                           {0x20, 5, ~0u}};   // others
  std::vector<char> value(sizeof version + sizeof entries);
  std::memcpy(value.data(), &version, sizeof version);
  std::memcpy(value.data() + sizeof version, entries, sizeof entries);
  return setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// A tree of folders and links that other accounts can or cannot change, below a private
// temporary folder.
class FolderTrust : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "folders of other accounts need the superuser";
    ASSERT_TRUE(IsFolderSafeFromOtherUsers(Path(""))) << "the temporary folder itself is open";
    chmod(dir_.Path().c_str(), 0755);  // reachable for other accounts
  }

  std::wstring Path(const std::string& relative) const {
    return FromNativePath(relative.empty() ? dir_.Path() : dir_ / relative);
  }
  void Folder(const std::string& relative, mode_t mode, uid_t owner = 0, gid_t group = 0) const {
    std::string path = dir_ / relative;
    fs::create_directory(path);
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  void Link(const std::string& relative, const std::string& target, uid_t owner = 0) const {
    std::string path = dir_ / relative;
    fs::create_symlink(target, path);
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
  }

  test::TempDir dir_;
};

TEST_F(FolderTrust, OnlyFoldersNoOtherAccountCanChangeAreSafe) {
  Folder("safe", 0755);
  Folder("safe/sub", 0700);
  Folder("open", 0757);
  Folder("open/sub", 0755);
  Folder("group", 0775, 0, test::kNobody);  // a shared group
  Folder("foreign", 0755, test::kNobody, test::kNobody);
  Folder("foreign/sub", 0755);
  Folder("sticky", 01777);
  Folder("sticky/mine", 0755);
  Folder("sticky/theirs", 0755, test::kNobody, test::kNobody);
  Folder("unsticky", 0777);
  Folder("unsticky/sub", 0755);
  test::WriteFile(dir_ / "file", "x");

  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"safe", true},
      {"safe/sub/", true},
      {"safe/missing/deeper", true},  // created by the installer
      {"open", false},                // others may write
      {"open/sub", false},            // ... above the folder
      {"group", false},               // a group shared with others may write
      {"foreign", false},             // another account owns it
      {"foreign/sub", false},         // ... or a folder above
      {"sticky", false},              // the folder itself: others add to it
      {"sticky/mine", true},          // only we (and root) can move what is ours there
      {"sticky/missing", true},
      {"sticky/theirs", false},
      {"unsticky/sub", false},  // without the sticky bit others rename it away
      {"file", false},
      {"file/sub", false},
      {"safe/../safe", true},
      {"safe/./sub", true},
      {"safe/missing/../sub", false},  // nobody examined where that leads
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFolderSafeFromOtherUsers(Path(c.path)), c.safe) << c.path;
  }

  EXPECT_TRUE(IsFolderSafeFromOtherUsers(L"/"));
  EXPECT_FALSE(IsFolderSafeFromOtherUsers(L"/tmp"));
  EXPECT_FALSE(IsFolderSafeFromOtherUsers(L""));
  EXPECT_FALSE(IsFolderSafeFromOtherUsers(L"relative/folder"));
  EXPECT_FALSE(IsFolderSafeFromOtherUsers(Path("safe") + std::wstring(1, L'\0') + L"/../open"));

  // A folder to create private things in may be a sticky one, as /tmp is.
  EXPECT_TRUE(IsFolderSafeToCreateIn(L"/tmp"));
  EXPECT_TRUE(IsFolderSafeToCreateIn(Path("sticky")));
  EXPECT_TRUE(IsFolderSafeToCreateIn(Path("safe")));
  EXPECT_FALSE(IsFolderSafeToCreateIn(Path("unsticky")));
  EXPECT_FALSE(IsFolderSafeToCreateIn(Path("open/sub")));
}

TEST_F(FolderTrust, LinksCountWhenTheirOwnerAndTheirTargetAreSafe) {
  Folder("safe", 0755);
  Folder("open", 0757);
  Folder("sticky", 01777);
  Folder("sticky/theirs", 0755, test::kNobody, test::kNobody);
  Folder("safe/sub", 0755);
  Link("to-safe", "safe");
  Link("to-sub", "safe/sub");
  Link("to-safe-absolute", dir_ / "safe");
  Link("theirs-to-safe", "safe", test::kNobody);
  Link("to-open", "open");
  Link("to-theirs", "sticky/theirs");
  Link("to-link", "to-safe");
  Link("loop", "loop");
  Link("dangling", "missing");

  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"to-safe", true},
      {"to-safe/new", true},
      {"to-safe-absolute", true},
      {"to-link", true},
      {"theirs-to-safe", false},
      {"to-open", false},
      {"to-theirs", false},
      {"loop", false},
      {"dangling", true},
      {"to-sub/../sub", true},
      {"to-sub/../../open", false},  // ".." leads up from the link's target
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFolderSafeFromOtherUsers(Path(c.path)), c.safe) << c.path;
  }
}

TEST_F(FolderTrust, GroupWriteIsSafeOnlyForTheOwnersPrivateGroup) {
  if (!RootGroupIsPrivate())
    GTEST_SKIP() << "root's group has members here";
  Folder("private", 0775);
  Folder("private/sub", 0755);
  EXPECT_TRUE(IsFolderSafeFromOtherUsers(Path("private")));
  EXPECT_TRUE(IsFolderSafeFromOtherUsers(Path("private/sub")));

  // With an access ACL the group bits are its mask, which may be there for someone else.
  Folder("acl", 0755);
  if (!GrantNobodyByAcl(dir_ / "acl"))
    GTEST_SKIP() << "no ACLs on this file system";
  struct stat info;
  ASSERT_EQ(stat((dir_ / "acl").c_str(), &info), 0);
  ASSERT_EQ(info.st_mode & 0777, 0775u);
  EXPECT_FALSE(IsFolderSafeFromOtherUsers(Path("acl")));
}

TEST_F(FolderTrust, OurOwnFoldersAndLinksAreSafeForUsOnly) {
  Folder("nobody", 0755, test::kNobody, test::kNobody);
  Folder("nobody/sub", 0755, test::kNobody, test::kNobody);
  Link("nobody-link", "nobody/sub", test::kNobody);
  Folder("root", 0755);
  for (const char* path : {"nobody", "nobody/sub", "nobody-link", "root"}) {
    std::wstring folder = Path(path);
    EXPECT_EQ(test::AnswerAs(test::kNobody, [&] { return IsFolderSafeFromOtherUsers(folder); }), 1)
        << path;
  }
  EXPECT_FALSE(IsFolderSafeFromOtherUsers(Path("nobody")));
  EXPECT_TRUE(IsFolderSafeFromOtherUsers(Path("root")));
}

}  // namespace
