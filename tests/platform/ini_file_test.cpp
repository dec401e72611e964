/*
 * Tests the INI profile reader and writer against real files in temporary folders. Reading follows
 * the system profile reader's rules for case, spacing, quotes, defaults and buffer size. Writes
 * rewrite only the affected lines, deletions remove every matching key or section, and a batch
 * applies all of its changes or none. Further tests cover links, pipes, permissions, unwritable
 * folders and concurrent writers, with helpers that read file modes, list folders and run a write
 * as an unprivileged account.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/lib/replace_counter.h"
#include "tests/test_util.h"

namespace {

using platform::FromNativePath;
using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::ProfileChange;
using platform::WritePrivateProfileString;
using platform::WritePrivateProfileValues;

// Masking keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Lists the names in a folder, so a test can see that nothing was left beside the INI file.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Runs `write` as an unprivileged user: as the superuser in a child process that gave up its
// rights (uid 65534), since permission bits do not stop the superuser.
bool WritesAsUnprivilegedUser(const std::function<bool()>& write) {
  // Without root, permission bits already hold the caller back, so the write runs in this process.
  if (geteuid() != 0)
    return write();
  pid_t pid = fork();
  if (pid == 0) {
    // Group first: once setuid has given up root, setgid would no longer be allowed.
    bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
    // Exit code 2 marks a failed drop of rights, kept apart from a write that returned false,
    // which exits with 1.
    _exit(!dropped ? 2 : write() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop privileges";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Covers comments, spacing around names and values, double and single quotes, a mismatched pair,
// an empty value, a semicolon after a value, a commented-out key, UTF-8 text and a padded section
// name.
constexpr char kSettings[] =
    "; settings of the installer\n"
    "[Install]\n"
    "DownloadUrl = http://example.test/software/579  \n"
    "  DownloadType=3\n"
    "IsCheckNet=\"true\"\n"
    "Quoted='single'\n"
    "Mismatched=\"abc'\n"
    "Inner=a \"quoted\" word\n"
    "Empty=\n"
    "Comment=value ; not a comment\n"
    ";Hidden=yes\n"
    "Name=\xe5\xae\x89\xe8\xa3\x85\n"
    "[ Other ]\n"
    "Key=other";

TEST(IniFile, ReadsLikeTheSystemProfileReader) {
  test::TempDir dir;
  test::WriteFile(dir / "set.ini", kSettings);
  std::wstring file = FromNativePath(dir / "set.ini");
  struct Case {
    std::wstring section, key, defaultValue;
    size_t buffer;
    std::wstring expected;
  } cases[] = {
      {L"Install", L"DownloadUrl", L"", 260, L"http://example.test/software/579"},
      {L"INSTALL", L"downloadtype", L"", 260, L"3"},  // names without regard to case
      {L"Install", L"IsCheckNet", L"", 260, L"true"},
      {L"Install", L"Quoted", L"", 260, L"single"},
      {L"Install", L"Mismatched", L"", 260, L"\"abc'"},
      {L"Install", L"Inner", L"", 260, L"a \"quoted\" word"},
      {L"Install", L"Empty", L"dflt", 260, L""},  // present but empty is not missing
      {L"Install", L"Comment", L"", 260, L"value ; not a comment"},
      {L"Install", L"Hidden", L"no", 260, L"no"},  // commented out
      {L"Install", L"Name", L"", 260, L"\u5b89\u88c5"},
      {L"Install", L"Missing", L"dflt", 260, L"dflt"},
      {L"Install", L"Key", L"dflt", 260, L"dflt"},  // belongs to another section
      {L"Other", L"Key", L"", 260, L"other"},
      {L"Nowhere", L"Key", L"dflt", 260, L"dflt"},
      {L"Install", L"DownloadUrl", L"", 5, L"http"},  // cut to buffer size - 1
      {L"Install", L"Missing", L"abcdef", 3, L"ab"},
      {L"Install", L"DownloadType", L"", 0, L""},
  };
  // The buffer counts the terminator: 5 keeps four characters, "http"; 3 on a missing key cuts the
  // default "abcdef" to "ab"; 0 gives nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileString(file, c.section, c.key, c.defaultValue, c.buffer), c.expected)
        << c.section << L"/" << c.key << L" buffer " << c.buffer;
  }
  EXPECT_EQ(GetPrivateProfileString(file + L".missing", L"Install", L"DownloadType", L"d", 260),
            L"d");
  // This reader tells an empty value from a missing key, which the string reader with a default
  // cannot.
  EXPECT_EQ(platform::ReadPrivateProfileValue(file, L"Install", L"Empty"), L"");
  EXPECT_EQ(platform::ReadPrivateProfileValue(file, L"Install", L"Missing"), std::nullopt);
}

TEST(IniFile, AcceptsByteOrderMarkAndCrLf) {
  test::TempDir dir;
  // The UTF-8 byte order mark must not become part of the section name, and the CR must not stay
  // on the value.
  test::WriteFile(dir / "a.ini", "\xEF\xBB\xBF[Install]\r\nA = 1\r\n");
  std::wstring file = FromNativePath(dir / "a.ini");
  EXPECT_EQ(GetPrivateProfileString(file, L"Install", L"A", L"", 260), L"1");
}

TEST(IniFile, ReadsIntegersDecimally) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"7x", 7},
      {"x", 0},
      {"-5", -5},
      {"+12", 12},
      {"0x10", 0},
      {"- 5", 0},
      {"\"8\"", 8},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", 0},  // out of range: as junk
      {"-2147483649", 0},
      {"99999999999999999999", 0},
  };
  test::TempDir dir;
  // Each case gets its own key, K0, K1 and so on, so one file holds them all.
  std::string content = "[Install]\nEmpty=\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    content.append("K").append(std::to_string(i)).append("=").append(cases[i].text).append("\n");
  }
  test::WriteFile(dir / "a.ini", content);
  std::wstring file = FromNativePath(dir / "a.ini");
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Parsing is decimal with an optional sign and stops at the first other character, so "7x"
    // reads 7 and "0x10" reads 0; double quotes are removed; a value outside int's range reads 0
    // rather than being clamped.
    EXPECT_EQ(GetPrivateProfileInt(file, L"Install", L"K" + std::to_wstring(i), 99),
              cases[i].expected)
        << cases[i].text;
  }
  EXPECT_EQ(GetPrivateProfileInt(file, L"Install", L"Missing", 99), 99);
  // Unlike the string reader, the integer reader gives the default for an empty value.
  EXPECT_EQ(GetPrivateProfileInt(file, L"Install", L"Empty", 99), 99);
}

TEST(IniFile, WritesChangeOnlyTheirLine) {
  test::TempDir dir;
  std::string path = dir / "set.ini";
  // CRLF line ends, a stray byte that is not UTF-8, odd spacing and no final line end.
  test::WriteFile(path,
                  "; keep \xff this\r\n"
                  "[install]\r\n"
                  "  appname = Old  \r\n"
                  "Other=1\r\n"
                  "\r\n"
                  "; about the next section\r\n"
                  "[Uninstall]\r\n"
                  "IsOverride=false");
  std::wstring file = FromNativePath(path);

  // Names match without case and keep the spelling already in the file; a new key goes after the
  // section's last key line, before the blank line; a new section is appended; the missing final
  // line end is added in CRLF like the rest.
  ASSERT_TRUE(WritePrivateProfileString(file, L"Install", L"AppName", L"Quorvane"));
  ASSERT_TRUE(WritePrivateProfileString(file, L"Install", L"DeviceID", L"0123"));
  ASSERT_TRUE(WritePrivateProfileString(file, L"Uninstall", L"Extra", L"x"));
  ASSERT_TRUE(WritePrivateProfileString(file, L"Init", L"UpdateTime", L"2024-01-02 03:04:05"));
  // Untouched lines must come back byte for byte, even the one that is not valid UTF-8.
  EXPECT_EQ(test::ReadFile(path),
            "; keep \xff this\r\n"
            "[install]\r\n"
            "appname=Quorvane\r\n"
            "Other=1\r\n"
            "DeviceID=0123\r\n"
            "\r\n"
            "; about the next section\r\n"
            "[Uninstall]\r\n"
            "IsOverride=false\r\n"
            "Extra=x\r\n"
            "[Init]\r\n"
            "UpdateTime=2024-01-02 03:04:05\r\n");
  EXPECT_EQ(GetPrivateProfileString(file, L"Install", L"AppName", L"", 260), L"Quorvane");
}

TEST(IniFile, CreatesAMissingFileWithTheUsualMode) {
  test::TempDir dir;
  std::string path = dir / "new.ini";
  // With umask 022, a file created as 0666 ends up as 0644.
  mode_t old = umask(022);
  bool written =
      WritePrivateProfileString(FromNativePath(path), L"Install", L"AppName", L"Quorvane");
  umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(test::ReadFile(path), "[Install]\nAppName=Quorvane\n");
  EXPECT_EQ(ModeOf(path), 0644u);
  // Only the INI file may remain in the folder afterwards.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"new.ini"});  // no leftovers
}

TEST(IniFile, DeletesKeysAndSections) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  test::WriteFile(path, "[A]\nk=1\nK=2\nj=3\n[B]\nk=4\n[a]\nk=5\nm=6\n");
  std::wstring file = FromNativePath(path);

  // Every occurrence goes, so the key really reads as missing afterwards.
  ASSERT_TRUE(WritePrivateProfileString(file, L"a", L"k", std::nullopt));
  // k and K in [A] and k in [a] all go, because names match without case and a repeated section
  // counts too; k in [B] stays.
  EXPECT_EQ(test::ReadFile(path), "[A]\nj=3\n[B]\nk=4\n[a]\nm=6\n");
  EXPECT_EQ(GetPrivateProfileString(file, L"A", L"k", L"gone", 260), L"gone");

  // A null key removes the whole section and its keys; here that is both [A] and [a].
  ASSERT_TRUE(WritePrivateProfileString(file, L"A", std::nullopt, std::nullopt));
  EXPECT_EQ(test::ReadFile(path), "[B]\nk=4\n");

  // Deleting what is not there changes nothing and creates nothing.
  ASSERT_TRUE(WritePrivateProfileString(file, L"B", L"none", std::nullopt));
  EXPECT_EQ(test::ReadFile(path), "[B]\nk=4\n");
  std::wstring missing = FromNativePath(dir / "missing.ini");
  EXPECT_TRUE(WritePrivateProfileString(missing, L"B", std::nullopt, std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

TEST(IniFile, KeepsPermissionBitsAndLinks) {
  test::TempDir dir;
  std::string target = dir / "real.ini";
  std::string link = dir / "link.ini";
  test::WriteFile(target, "[A]\nk=1\n");
  chmod(target.c_str(), 0640);
  std::filesystem::create_symlink("real.ini", link);

  // By default the link is followed: the target is changed, the link stays, and the target keeps
  // its 0640 mode.
  ASSERT_TRUE(WritePrivateProfileString(FromNativePath(link), L"A", L"k", L"2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFile(target), "[A]\nk=2\n");
  EXPECT_EQ(ModeOf(target), 0640u);
}

// In a folder someone else may have written to, a link at the file's name must not carry
// the write (or the read) elsewhere.
TEST(IniFile, ReplacesALinkAtTheNameWhenToldNotToFollowIt) {
  test::TempDir dir;
  std::string outside = dir / "outside.ini";
  std::string path = dir / "set.ini";
  std::wstring file = FromNativePath(path);
  // Both a link to an existing file and a dangling link must be replaced.
  for (const char* target : {"outside.ini", "missing.ini"}) {
    SCOPED_TRACE(target);
    test::WriteFile(outside, "[A]\nsecret=1\n");
    // The outside file is writable by anyone, so permissions alone would not stop a write through
    // the link.
    chmod(outside.c_str(), 0666);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);

    ASSERT_TRUE(WritePrivateProfileString(file, L"A", L"k", L"2", platform::LinkAtName::kReplace));
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    // The new file holds only the written key; the secret in the link's target was not read in.
    EXPECT_EQ(test::ReadFile(path), "[A]\nk=2\n");  // nothing read through the link
    EXPECT_EQ(test::ReadFile(outside), "[A]\nsecret=1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
  }

  // Neither way does a pipe at the name hold the writer up.
  std::filesystem::remove(path);
  // Opening a pipe that has no reader for writing would block, so the writer must fail instead and
  // leave the pipe in place.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (auto link : {platform::LinkAtName::kReplace, platform::LinkAtName::kFollow})
    EXPECT_FALSE(WritePrivateProfileString(file, L"A", L"k", L"2", link));
  EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST(IniFile, RefusesTextThatWouldAddLines) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  test::WriteFile(path, "[A]\nk=1\n");
  std::wstring file = FromNativePath(path);
  // Each of these would add a line, a section or a key of its own, or would leave a name empty;
  // none may change the file.
  EXPECT_FALSE(WritePrivateProfileString(file, L"A", L"k", L"x\n[Evil]\nrun=1"));
  EXPECT_FALSE(WritePrivateProfileString(file, L"A", L"k=v", L"1"));
  EXPECT_FALSE(WritePrivateProfileString(file, L"A]x", L"k", L"1"));
  EXPECT_FALSE(WritePrivateProfileString(file, L"", L"k", L"1"));
  EXPECT_FALSE(WritePrivateProfileString(file, L"A", L"", L"1"));
  EXPECT_EQ(test::ReadFile(path), "[A]\nk=1\n");
}

TEST(IniFile, FailedWriteLeavesTheFileAlone) {
  test::TempDir dir;
  std::string folder = dir / "locked";
  std::string path = folder + "/a.ini";
  std::filesystem::create_directory(folder);
  test::WriteFile(path, "[A]\nk=1\n");
  chmod(path.c_str(), 0666);
  // The file itself stays writable and only the folder is read-only, so a refusal can only come
  // from the folder.
  chmod(folder.c_str(), 0555);
  chmod(dir.Path().c_str(), 0755);  // reachable for the unprivileged child

  std::wstring file = FromNativePath(path);
  // The write runs unprivileged, because root would pass the folder's permission bits.
  EXPECT_FALSE(
      WritesAsUnprivilegedUser([&] { return WritePrivateProfileString(file, L"A", L"k", L"2"); }));
  EXPECT_EQ(test::ReadFile(path), "[A]\nk=1\n");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"a.ini"});

  // The same writer succeeds once the folder lets it, so the refusal came from the folder.
  chmod(folder.c_str(), 0777);
  EXPECT_TRUE(
      WritesAsUnprivilegedUser([&] { return WritePrivateProfileString(file, L"A", L"k", L"2"); }));
  EXPECT_EQ(test::ReadFile(path), "[A]\nk=2\n");

  // A folder that does not exist cannot hold the file.
  EXPECT_FALSE(WritePrivateProfileString(FromNativePath(dir / "none/a.ini"), L"A", L"k", L"1"));
}

TEST(IniFile, ConcurrentWritersLoseNothing) {
  test::TempDir dir;
  std::wstring file = FromNativePath(dir / "shared.ini");
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> writers;
  // Four threads write 25 keys each to one file at the same time, and all 100 keys must be present
  // afterwards.
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int k = 0; k < kKeysEach; ++k) {
        std::wstring key = L"w" + std::to_wstring(w) + L"k" + std::to_wstring(k);
        EXPECT_TRUE(WritePrivateProfileString(file, L"Shared", key, std::to_wstring(k)));
      }
    });
  }
  for (auto& writer : writers)
    writer.join();
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      std::wstring key = L"w" + std::to_wstring(w) + L"k" + std::to_wstring(k);
      EXPECT_EQ(GetPrivateProfileString(file, L"Shared", key, L"lost", 260), std::to_wstring(k));
    }
  }
  // No writer may leave an extra file behind.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"shared.ini"});
}

TEST(IniFile, BatchAppliesEveryChangeInOneReplace) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  test::WriteFile(path, "; kept\n[Base]\nDistinctId=old\nURL=x\nStale=1\n[Gone]\nk=1\n");
  std::wstring file = FromNativePath(path);
  // Counts replacements of files in the folder, so the test can tell how often a batch rewrote the
  // file.
  test::ReplaceCounter replaces(dir.Path());

  // Names match without regard to case; a value may be set twice, the last one counts.
  ASSERT_TRUE(WritePrivateProfileValues(file, {{L"base", L"distinctid", L"new"},
                                               {L"Base", L"UserId", L""},
                                               {L"BASE", L"stale", std::nullopt},
                                               {L"gone", std::nullopt, std::nullopt},
                                               {L" UninstallInfo ", L" AppName ", L"first"},
                                               {L"UninstallInfo", L"AppName", L"Quorvane"}}));
  // Changes apply in order: DistinctId keeps the file's spelling, UserId is added empty after URL,
  // Stale and all of [Gone] go, and the padded names are trimmed, so the two UninstallInfo changes
  // meet and the later one wins.
  EXPECT_EQ(test::ReadFile(path),
            "; kept\n[Base]\nDistinctId=new\nURL=x\nUserId=\n[UninstallInfo]\nAppName=Quorvane\n");
  EXPECT_EQ(replaces.Take(), 1);

  // A batch that changes nothing writes nothing.
  ASSERT_TRUE(WritePrivateProfileValues(file, {{L"Base", L"URL", L"x"},
                                               {L"Base", L"none", std::nullopt},
                                               {L"None", std::nullopt, std::nullopt}}));
  ASSERT_TRUE(WritePrivateProfileValues(file, {}));
  EXPECT_EQ(replaces.Take(), 0);

  // Deletions alone create no file; a batch that also sets a key does.
  std::wstring missing = FromNativePath(dir / "missing.ini");
  ASSERT_TRUE(WritePrivateProfileValues(
      missing, {{L"A", L"k", std::nullopt}, {L"B", std::nullopt, std::nullopt}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
  ASSERT_TRUE(WritePrivateProfileValues(
      missing, {{L"A", L"k", std::nullopt}, {L"A", L"j", L"1"}, {L"B", L"k", L"2"}}));
  // Sections appear in the order they were first set, each key under its own section.
  EXPECT_EQ(test::ReadFile(dir / "missing.ini"), "[A]\nj=1\n[B]\nk=2\n");
  EXPECT_EQ(replaces.Take(), 1);
}

TEST(IniFile, OneRefusedChangeRefusesTheBatch) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  test::WriteFile(path, "[A]\nk=1\n");
  std::wstring file = FromNativePath(path);
  // Each change breaks the line structure: a newline, '=' in a key, ']' in a section, an empty
  // name, or a key starting with ';' or '[' that would read as a comment or a section header.
  const ProfileChange refused[] = {
      {L"A", L"k", L"x\n[Evil]\nrun=1"},
      {L"A", L"k=v", L"1"},
      {L"A]x", L"k", L"1"},
      {L"", L"k", L"1"},
      {L"A", L"", L"1"},
      {L"A", L";k", L"1"},
      {L"A", L"[k", L"1"},
      {L"A\nB", std::nullopt, std::nullopt},
  };
  for (const ProfileChange& change : refused) {
    SCOPED_TRACE(platform::WideToUtf8(change.section + L"/" + change.key.value_or(L"-")));
    // errno is cleared first, so an EINVAL afterwards is known to come from this call.
    errno = 0;
    // Good changes on either side of it are not written either.
    EXPECT_FALSE(WritePrivateProfileValues(file, {{L"A", L"k", L"2"}, change, {L"B", L"j", L"3"}}));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(test::ReadFile(path), "[A]\nk=1\n");
  }
}

TEST(IniFile, BatchHandlesALinkAtTheNameAsTold) {
  test::TempDir dir;
  std::string target = dir / "real.ini";
  std::string path = dir / "set.ini";
  const std::vector<ProfileChange> changes = {{L"A", L"k", L"2"}, {L"A", L"secret", std::nullopt}};
  // When following, the link stays and its target is rewritten; when replacing, the link gives way
  // to a new file and the target keeps its secret.
  for (auto link : {platform::LinkAtName::kFollow, platform::LinkAtName::kReplace}) {
    bool follow = link == platform::LinkAtName::kFollow;
    SCOPED_TRACE(follow ? "follow" : "replace");
    test::WriteFile(target, "[A]\nsecret=1\n");
    std::filesystem::remove(path);
    std::filesystem::create_symlink("real.ini", path);

    ASSERT_TRUE(WritePrivateProfileValues(FromNativePath(path), changes, link));
    EXPECT_EQ(std::filesystem::is_symlink(path), follow);
    // Either way the name reads only k=2: the secret is deleted through the link, or never read in
    // when the link is replaced.
    EXPECT_EQ(test::ReadFile(path), "[A]\nk=2\n");
    EXPECT_EQ(test::ReadFile(target), follow ? "[A]\nk=2\n" : "[A]\nsecret=1\n");
  }
}

}  // namespace
