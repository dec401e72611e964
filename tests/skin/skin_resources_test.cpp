/*
 * Checks the process-wide skin resource settings: how the resource path is normalised, how
 * ReadResourceFile finds bytes in a folder, an in-memory archive or an archive file, and the fixed
 * text it reports for each failure. It also checks how language strings are stored and substituted
 * into %{id} tokens. These settings are shared state, so the fixture resets them before and after
 * every test. Within a test the order of the Set calls matters: a second in-memory archive is
 * ignored, and an archive setting takes reads away from the folder until its name is cleared.
 */
#include "skin/archive/skin_resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/text_encoding.h"
#include "tests/skin/skin_archive_support.h"
#include "tests/test_util.h"

namespace {

// Every test starts from and leaves behind the settings of a fresh process.
class SkinResourcesTest : public testing::Test {
 protected:
  void SetUp() override { SkinUI::ResetSkinResources(); }
  void TearDown() override { SkinUI::ResetSkinResources(); }
};

// A separator is appended only when the path does not already end in one. A trailing backslash
// counts as well as a slash, and an empty path stays empty rather than becoming a lone separator.
TEST_F(SkinResourcesTest, ResourcePathEndsInASeparator) {
  const struct {
    std::wstring given;
    std::wstring stored;
  } cases[] = {
      {L"", L""},
      {L"/opt/skin", L"/opt/skin/"},
      {L"/opt/skin/", L"/opt/skin/"},
      {L"C:\\skin\\", L"C:\\skin\\"},
      {L"skin", L"skin/"},
  };
  for (const auto& c : cases) {
    SkinUI::SetResourcePath(c.given);
    EXPECT_EQ(SkinUI::GetResourcePath(), c.stored) << platform::WideToUtf8(c.given);
  }
}

// The folder holds a file of exactly the size limit, one a byte over it, an empty file, a
// subdirectory and a FIFO. Each failure text and the size bound can therefore be checked with no
// archive set.
TEST_F(SkinResourcesTest, ReadsFilesFromTheResourceFolder) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "res").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "res/common").c_str(), 0755), 0);
  test::WriteFile(dir / "res/common/btn.png", "png bytes");
  test::WriteFile(dir / "empty.xml", "");
  test::WriteFile(dir / "limit.xml", std::string(SkinUI::kMaxSkinFileSize, 'x'));
  test::WriteFile(dir / "over.xml", std::string(SkinUI::kMaxSkinFileSize + 1, 'x'));
  // A named pipe is not a regular file; the case list expects the same open error as for a missing
  // file or a directory.
  ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
  SkinUI::SetResourcePath(platform::Utf8ToWide(dir.Path()));

  // Backslashes in a name reach the same file as slashes, so "res\common\btn.png" yields the 9
  // bytes of "png bytes". The limit is inclusive: kMaxSkinFileSize bytes pass and one more fails,
  // unless kNoSizeLimit lifts the bound.
  const struct {
    std::wstring name;
    size_t maxSize;
    std::string error;  // "" for success
    size_t size;
  } cases[] = {
      {L"res/common/btn.png", SkinUI::kMaxSkinFileSize, "", 9},
      {L"res\\common\\btn.png", SkinUI::kMaxSkinFileSize, "", 9},
      {L"limit.xml", SkinUI::kMaxSkinFileSize, "", SkinUI::kMaxSkinFileSize},
      {L"over.xml", SkinUI::kMaxSkinFileSize, "File too large", 0},
      {L"over.xml", SkinUI::kNoSizeLimit, "", SkinUI::kMaxSkinFileSize + 1},
      {L"empty.xml", SkinUI::kMaxSkinFileSize, "File is empty", 0},
      {L"missing.xml", SkinUI::kMaxSkinFileSize, "Error opening file", 0},
      {L"res", SkinUI::kMaxSkinFileSize, "Error opening file", 0},
      {L"pipe.xml", SkinUI::kMaxSkinFileSize, "Error opening file", 0},
  };
  for (const auto& c : cases) {
    // The output starts non-empty so the size check shows that a failed read leaves it empty
    // rather than untouched.
    std::string bytes = "stale", error;
    const bool read = SkinUI::ReadResourceFile(c.name, bytes, error, c.maxSize);
    const std::string name = platform::WideToUtf8(c.name);
    EXPECT_EQ(read, c.error.empty()) << name;
    EXPECT_EQ(error, c.error) << name;
    EXPECT_EQ(bytes.size(), c.size) << name;
  }
}

// One expected outcome of ReadResourceFile: an empty error means the read must succeed and return
// exactly size bytes.
struct ReadCase {
  std::wstring name;
  size_t maxSize;
  std::string error;  // "" for success
  size_t size;
};

// Shared check for the later tests. For each case, the returned flag must agree with whether an
// error is expected, and the failure text and byte count must both match.
void ExpectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    std::string bytes = "stale", error;
    const bool read = SkinUI::ReadResourceFile(c.name, bytes, error, c.maxSize);
    const std::string name = platform::WideToUtf8(c.name);
    EXPECT_EQ(read, c.error.empty()) << name;
    EXPECT_EQ(error, c.error) << name;
    EXPECT_EQ(bytes.size(), c.size) << name;
  }
}

// The folder is packed into an archive held in memory, so reads go to the archive and not to the
// resource path. The archive reports the fixed memory name and counts as cached.
TEST_F(SkinResourcesTest, ReadsFilesFromTheMemoryArchive) {
  test::TempDir dir;
  const std::string skin = dir / "skin";
  ASSERT_EQ(::mkdir(skin.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((skin + "/res").c_str(), 0755), 0);
  test::WriteFile(skin + "/res/Btn.png", "png bytes");
  test::WriteFile(skin + "/empty.xml", "");
  test::WriteFile(skin + "/limit.xml", std::string(SkinUI::kMaxSkinFileSize, 'x'));
  test::WriteFile(skin + "/over.xml", std::string(SkinUI::kMaxSkinFileSize + 1, 'x'));
  const std::string archive = test::PackFolder(skin);
  SkinUI::SetResourceArchive(archive.data(), archive.size());
  EXPECT_EQ(SkinUI::GetResourceArchiveName(), SkinUI::kMemoryArchiveName);
  EXPECT_TRUE(SkinUI::IsResourceArchiveCached());

  // Archive lookups ignore case and separator style, so "RES\BTN.PNG" finds res/Btn.png. Neither a
  // directory entry nor a name without its extension matches; both give the not-found text rather
  // than the open error used for folders.
  ExpectReads({
      {L"RES\\BTN.PNG", SkinUI::kMaxSkinFileSize, "", 9},
      {L"limit.xml", SkinUI::kMaxSkinFileSize, "", SkinUI::kMaxSkinFileSize},
      {L"over.xml", SkinUI::kMaxSkinFileSize, "File too large", 0},
      {L"over.xml", SkinUI::kNoSizeLimit, "", SkinUI::kMaxSkinFileSize + 1},
      {L"empty.xml", SkinUI::kMaxSkinFileSize, "File is empty", 0},
      {L"res", SkinUI::kMaxSkinFileSize, "Could not find ziped file", 0},
      {L"res/Btn", SkinUI::kMaxSkinFileSize, "Could not find ziped file", 0},
  });

  // The in-memory archive is set once per process: a second one is ignored.
  const std::string other = test::FixtureArchive("archive");
  SkinUI::SetResourceArchive(other.data(), other.size());
  // res/btn.png still comes from the first archive, and MainWnd.xml, which only the second archive
  // holds, is not found, so the second call changed nothing.
  ExpectReads({{L"res/btn.png", SkinUI::kMaxSkinFileSize, "", 9},
               {L"MainWnd.xml", SkinUI::kMaxSkinFileSize, "Could not find ziped file", 0}});
}

// An archive cut short by 10 bytes cannot be opened, so every read fails with the archive open
// error before any name is looked up.
TEST_F(SkinResourcesTest, UnreadableArchiveFailsEveryRead) {
  const std::string good = test::FixtureArchive("archive");
  const std::string truncated = good.substr(0, good.size() - 10);
  SkinUI::SetResourceArchive(truncated.data(), truncated.size());
  ExpectReads({{L"MainWnd.xml", SkinUI::kMaxSkinFileSize, "Error opening zip file", 0}});

  // Only 7z archives are read.
  SkinUI::ResetSkinResources();
  // The reset comes first because, as shown above, a later in-memory archive would otherwise be
  // ignored. With the kind set to kZip, even the intact 7z bytes fail to open.
  SkinUI::SetResourceArchiveKind(SkinUI::ResourceArchiveKind::kZip);
  SkinUI::SetResourceArchive(good.data(), good.size());
  ExpectReads({{L"MainWnd.xml", SkinUI::kMaxSkinFileSize, "Error opening zip file", 0}});
}

// The archive name is resolved against the resource path, so skin.7z here is the file written into
// the temporary folder.
TEST_F(SkinResourcesTest, ReadsFromAnArchiveFile) {
  test::TempDir dir;
  const std::string fixture = test::FixtureArchive("archive");
  // The expected size is taken from the unpacked fixture file, so the check follows any edit to
  // it.
  const std::string mainWnd = test::ReadFile(std::string(QUORVANE_SOURCE_DIR) +
                                             "/tests/fixtures/skins/archive/MainWnd.xml");
  test::WriteFile(dir / "skin.7z", fixture);
  SkinUI::SetResourcePath(platform::Utf8ToWide(dir.Path()));

  // Not cached: the file is opened for every read, so a changed file is read anew.
  SkinUI::SetResourceArchiveFile(L"skin.7z", false);
  EXPECT_EQ(SkinUI::GetResourceArchiveName(), L"skin.7z");
  ExpectReads({{L"mainwnd.xml", SkinUI::kMaxSkinFileSize, "", mainWnd.size()}});
  test::WriteFile(dir / "skin.7z", "no archive");
  // Overwriting the file with plain text makes the next uncached read fail, which shows the
  // archive is reopened for each read.
  ExpectReads({{L"mainwnd.xml", SkinUI::kMaxSkinFileSize, "Error opening zip file", 0}});

  // Cached: opened once when set; later changes to the file do not matter.
  test::WriteFile(dir / "skin.7z", fixture);
  // Set while the file is still a valid archive; the overwrite just after it has no effect on
  // later reads.
  SkinUI::SetResourceArchiveFile(L"skin.7z", true);
  test::WriteFile(dir / "skin.7z", "no archive");
  // Backslashed, lower-case names still resolve inside the cached archive, and a name it lacks
  // gives the not-found text.
  ExpectReads({{L"res\\common\\closebtn1.png", SkinUI::kMaxSkinFileSize, "", 254},
               {L"missing.png", SkinUI::kMaxSkinFileSize, "Could not find ziped file", 0}});

  // A cached archive that cannot be opened when it is set leaves every read failing with the open
  // error; reads do not fall back to the folder.
  SkinUI::SetResourceArchiveFile(L"missing.7z", true);
  ExpectReads({{L"mainwnd.xml", SkinUI::kMaxSkinFileSize, "Error opening zip file", 0}});

  // No archive name: back to the folder.
  SkinUI::SetResourceArchiveFile(L"", false);
  // With the archive name cleared, skin.7z is read as a plain file from the folder and holds the
  // 10 bytes of "no archive".
  ExpectReads({{L"skin.7z", SkinUI::kMaxSkinFileSize, "", 10}});
}

// Adding an id twice keeps only the later text, and an id that was never added yields no value
// rather than an empty string.
TEST_F(SkinResourcesTest, LanguageStringsAreReplacedAndLookedUp) {
  SkinUI::AddLanguageString(7, L"old");
  SkinUI::AddLanguageString(7, L"seven");
  EXPECT_EQ(SkinUI::GetLanguageString(7), L"seven");
  EXPECT_EQ(SkinUI::GetLanguageString(8), std::nullopt);
}

TEST_F(SkinResourcesTest, ClearingLanguageStringsLeavesTokensAsWritten) {
  SkinUI::SetResourcePath(L"/opt/skin");
  SkinUI::AddLanguageString(7, L"seven");
  SkinUI::AddLanguageString(0, L"zero");
  SkinUI::ClearLanguageStrings();
  EXPECT_EQ(SkinUI::GetLanguageString(7), std::nullopt);
  // With no strings left, neither the numbered token nor the empty one, which otherwise maps to id
  // 0, is touched.
  EXPECT_EQ(SkinUI::ApplyLanguageTokens(L"%{7} %{}"), L"%{7} %{}");
  // Only the texts go: the resource settings stay.
  EXPECT_EQ(SkinUI::GetResourcePath(), L"/opt/skin/");
  // Strings added after clearing are used again, so clearing empties the table without disabling
  // it.
  SkinUI::AddLanguageString(7, L"sieben");
  EXPECT_EQ(SkinUI::ApplyLanguageTokens(L"%{7}"), L"sieben");
}

// A token is %{digits}, where leading zeros are allowed, or %{}, which means id 0. An unknown id,
// an unclosed brace, a non-digit, a missing "%" or a number too large to hold leaves the text as
// written. In "%%{7}%" the first "%" is not followed by "{", so the second one starts the token,
// which gives "%seven%".
TEST_F(SkinResourcesTest, LanguageTokensAreReplaced) {
  SkinUI::AddLanguageString(0, L"zero");
  SkinUI::AddLanguageString(7, L"seven");
  SkinUI::AddLanguageString(9, L"<%{7}>");
  SkinUI::AddLanguageString(10, L"%{7}!");
  const struct {
    std::wstring text;
    std::wstring expected;
  } cases[] = {
      {L"no tokens", L"no tokens"},
      {L"%{7}", L"seven"},
      {L"a %{7} b %{7} c", L"a seven b seven c"},
      {L"%{8} stays", L"%{8} stays"},
      {L"%{}", L"zero"},
      {L"%{007}", L"seven"},
      {L"%%{7}%", L"%seven%"},
      {L"%{7", L"%{7"},
      {L"%{7x}", L"%{7x}"},
      {L"{7}", L"{7}"},
      {L"%{99999999999999999999}", L"%{99999999999999999999}"},
      // A token inside an inserted text is replaced in turn...
      {L"[%{9}]", L"[<seven>]"},
      // ...but not one that starts the inserted text: the search goes on past its "%".
      {L"[%{10}]", L"[%{7}!]"},
      {L"%{10} %{7}", L"seven! seven"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SkinUI::ApplyLanguageTokens(c.text), c.expected) << platform::WideToUtf8(c.text);
}

// These strings refer to themselves or to each other and would expand without end. Substitution
// stops at a count and at a length limit, so each result stays bounded and still holds an
// unexpanded token.
TEST_F(SkinResourcesTest, SelfReferencingLanguageStringsEnd) {
  SkinUI::AddLanguageString(1, L"a%{1}");
  SkinUI::AddLanguageString(2, L"x%{3}%{3}");
  SkinUI::AddLanguageString(3, L"y%{2}%{2}");
  for (const std::wstring text : {L"%{1}", L"%{2}", L"%{2}%{3}%{1}"}) {
    const std::wstring result = SkinUI::ApplyLanguageTokens(text);
    EXPECT_LE(result.size(), SkinUI::kMaxLanguageTextLength) << platform::WideToUtf8(text);
    EXPECT_NE(result.find(L"%{"), std::wstring::npos) << platform::WideToUtf8(text);
  }
  // Fully expanded, "a%{1}" grows by one "a" per substitution until the limit.
  EXPECT_EQ(SkinUI::ApplyLanguageTokens(L"%{1}"),
            std::wstring(SkinUI::kMaxLanguageSubstitutions, L'a') + L"%{1}");
}

// One call restores the path, archive name, cache flag and language strings to their empty
// starting values.
TEST_F(SkinResourcesTest, ResetForgetsEverything) {
  SkinUI::SetResourcePath(L"/opt/skin");
  SkinUI::SetResourceArchiveFile(L"skin.7z", false);
  SkinUI::AddLanguageString(3, L"three");
  SkinUI::ResetSkinResources();
  EXPECT_EQ(SkinUI::GetResourcePath(), L"");
  EXPECT_EQ(SkinUI::GetResourceArchiveName(), L"");
  EXPECT_FALSE(SkinUI::IsResourceArchiveCached());
  EXPECT_EQ(SkinUI::GetLanguageString(3), std::nullopt);
}

}  // namespace
