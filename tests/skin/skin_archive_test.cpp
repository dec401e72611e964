/*
 * Tests the skin archive reader on the fixture archive the build packs and on archives packed on
 * the spot with 7z. It covers listing, case- and separator-blind lookup, refusal of unreadable
 * bytes, behaviour on damaged bytes, and the size and count limits. Each test opens bytes with
 * OpenBytes, walks Entries, and compares what Find and Extract give with the loose files
 * FixtureFile reads. Content and Lookup turn Extract's bool result into an optional, so a failed
 * decode and a missing name compare directly against the expected bytes.
 */
#include "skin/archive/skin_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/skin/skin_archive_support.h"
#include "tests/test_util.h"

namespace {

using SkinUI::SkinArchive;

// Reads the loose file an entry of the "archive" fixture was packed from. The name uses "/" as the
// archive lists it, so an entry's name can be passed through after conversion to UTF-8.
std::string FixtureFile(const std::string& name) {
  return test::ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/skins/archive/" + name);
}

// Returns null when Open refuses the bytes, which the structure tests compare against nullptr.
std::unique_ptr<const SkinArchive> OpenBytes(const std::string& bytes,
                                             const SkinArchive::Limits& limits = {}) {
  return SkinArchive::Open(bytes.data(), bytes.size(), limits);
}

// The content of an entry; nullopt when it does not decode.
std::optional<std::string> Content(const SkinArchive& archive, const SkinArchive::Entry& entry) {
  std::string bytes;
  if (!archive.Extract(entry.index, bytes))
    return std::nullopt;
  return bytes;
}

// The content Find and Extract give for a name; nullopt when it is not found.
std::optional<std::string> Lookup(const SkinArchive& archive, std::wstring_view name) {
  const auto found = archive.Find(name);
  if (!found)
    return std::nullopt;
  std::string bytes;
  // Every found name must also extract, and its extracted length must equal the size Find
  // reported, so each lookup case doubles as a consistency check.
  EXPECT_TRUE(archive.Extract(found->index, bytes));
  EXPECT_EQ(bytes.size(), found->size);
  return bytes;
}

TEST(SkinArchiveTest, HoldsEveryFileButNoFolder) {
  const auto archive = OpenBytes(test::FixtureArchive("archive"));
  ASSERT_TRUE(archive);
  std::vector<std::string> names;
  size_t previousIndex = 0;
  for (const SkinArchive::Entry& entry : archive->Entries()) {
    const std::string name = platform::WideToUtf8(entry.name);
    names.push_back(name);
    // The test expects nameLength to be the name's length plus one.
    EXPECT_EQ(entry.nameLength, entry.name.size() + 1) << name;
    EXPECT_EQ(entry.size, FixtureFile(name).size()) << name;
    EXPECT_EQ(Content(*archive, entry), FixtureFile(name)) << name;
    // Entries come in increasing index order, but the indexes need not be consecutive, since
    // folders take numbers too.
    EXPECT_TRUE(names.size() == 1 || entry.index > previousIndex) << name;
    previousIndex = entry.index;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MainWnd.xml", "empty.xml", "res/common/closebtn1.png",
                                             "res/mainWnd/bg1.png", "res/说明.txt"}));
  // The folders res, res/common and res/mainWnd count in the archive's numbering.
  EXPECT_GE(previousIndex, names.size() + 2);
  std::string bytes;
  // Extract refuses an index past the last listed file, whether it numbers a folder or nothing at
  // all.
  EXPECT_FALSE(archive->Extract(previousIndex + 1, bytes));
}

TEST(SkinArchiveTest, FindsNamesIgnoringCaseAndSeparator) {
  const auto archive = OpenBytes(test::FixtureArchive("archive"));
  ASSERT_TRUE(archive);
  // Only a whole relative path matches. A missing extension, an extra suffix, a dropped or leading
  // folder, the folder itself, a trailing separator and the empty name all find nothing.
  const struct {
    std::wstring name;
    const char* file;  // nullptr: not found
  } cases[] = {
      {L"res/common/closebtn1.png", "res/common/closebtn1.png"},
      {L"RES\\COMMON\\CLOSEBTN1.PNG", "res/common/closebtn1.png"},
      {L"res\\mainWnd\\bg1.png", "res/mainWnd/bg1.png"},
      {L"Res/MAINWND\\Bg1.Png", "res/mainWnd/bg1.png"},
      {L"mainwnd.xml", "MainWnd.xml"},
      {L"res\\说明.TXT", "res/说明.txt"},
      {L"res/common/closebtn1", nullptr},
      {L"res/common/closebtn1.png.bak", nullptr},
      {L"common/closebtn1.png", nullptr},
      {L"/res/common/closebtn1.png", nullptr},
      {L"res/common", nullptr},
      {L"res/common/", nullptr},
      {L"", nullptr},
  };
  // A found name must give the loose file's bytes exactly, and an absent name gives nullopt.
  for (const auto& c : cases) {
    const std::optional<std::string> content = Lookup(*archive, c.name);
    if (c.file)
      EXPECT_EQ(content, FixtureFile(c.file)) << platform::WideToUtf8(c.name);
    else
      EXPECT_EQ(content, std::nullopt) << platform::WideToUtf8(c.name);
  }
}

TEST(SkinArchiveTest, FirstOfNamesEqualIgnoringCaseWins) {
  test::TempDir dir;
  const std::string skin = dir / "skin";
  ASSERT_EQ(::mkdir(skin.c_str(), 0755), 0);
  // Three names are equal ignoring case, and one has a non-ASCII capital. Each file holds its own
  // name, so the content tells which entry a lookup found.
  for (const char* name : {"twin.txt", "Twin.txt", "TWIN.txt", "Ärger.txt"})
    test::WriteFile(skin + "/" + name, name);
  const auto archive = OpenBytes(test::PackFolder(skin));
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->Entries().size(), 4u);
  const SkinArchive::Entry* first = nullptr;
  for (const SkinArchive::Entry& entry : archive->Entries()) {
    // The first 8-character entry in listing order is the first twin ("Ärger.txt" has nine
    // characters). Every spelling of the twin name must find this entry.
    if (!first && entry.name.size() == 8)
      first = &entry;
  }
  ASSERT_TRUE(first);
  for (const std::wstring name : {L"twin.txt", L"Twin.txt", L"TWIN.TXT"})
    EXPECT_EQ(Lookup(*archive, name), Content(*archive, *first)) << platform::WideToUtf8(name);
  // Case blindness reaches beyond ASCII: "ä" finds "Ä".
  EXPECT_EQ(Lookup(*archive, L"äRGER.TXT"), "Ärger.txt");
}

TEST(SkinArchiveTest, UnreadableStructureGivesNoArchive) {
  const std::string good = test::FixtureArchive("archive");
  // The fixture must be longer than the 32-byte cut below, so every truncated case differs from
  // the whole archive.
  ASSERT_GT(good.size(), 64u);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not an archive", "<Window size=\"600,400\" />"},
      {"a zip archive", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
      {"signature only", good.substr(0, 6)},
      {"start header only", good.substr(0, 32)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"last byte missing", good.substr(0, good.size() - 1)},
  };
  // Every cut or foreign input must give null rather than a partly usable archive; even one byte
  // missing at the end must be noticed.
  for (const auto& c : cases)
    EXPECT_EQ(OpenBytes(c.bytes), nullptr) << c.what;
}

// Whatever byte is damaged, reading neither crashes nor hands out altered content, whichever
// file is read first.
TEST(SkinArchiveTest, DamagedArchiveNeverGivesWrongContent) {
  const std::string good = test::FixtureArchive("archive");
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    // XOR with a nonzero mask always changes the byte, so every position is tried once with a
    // value differing from the original.
    bad[at] = static_cast<char>(bad[at] ^ 0x5a);
    // Each pass opens a fresh archive, so no decoding state carries over. Reading in reverse makes
    // the last file the first one decoded.
    for (bool backwards : {false, true}) {
      const auto archive = OpenBytes(bad);
      // Damage that Open notices is acceptable; only the content that gets handed out is checked.
      if (!archive)
        continue;
      std::vector<SkinArchive::Entry> entries = archive->Entries();
      if (backwards)
        std::reverse(entries.begin(), entries.end());
      for (const SkinArchive::Entry& entry : entries) {
        const std::optional<std::string> content = Content(*archive, entry);
        // A failed extract is acceptable, but any content that is given must equal the undamaged
        // file.
        if (content) {
          EXPECT_EQ(*content, FixtureFile(platform::WideToUtf8(entry.name))) << "byte " << at;
        }
      }
    }
  }
}

TEST(SkinArchiveTest, FileThatFailsToDecodeKeepsTheOnesBefore) {
  test::TempDir dir;
  const std::string skin = dir / "skin";
  ASSERT_EQ(::mkdir(skin.c_str(), 0755), 0);
  test::WriteFile(skin + "/a.txt", std::string(100, 'A'));
  test::WriteFile(skin + "/b.txt", std::string(100, 'B'));
  test::WriteFile(skin + "/c.txt", std::string(100, 'C'));
  // Stored, one block per file: the content of b.txt lies in the archive as it is.
  std::string bytes = test::PackFolder(skin, {"-m0=copy", "-ms=off"});
  const size_t b = bytes.find(std::string(100, 'B'));
  ASSERT_NE(b, std::string::npos);
  // One byte inside b.txt's stored data changes, and a.txt's block, which lies before it, is
  // untouched.
  bytes[b + 50] = 'X';
  // Whichever file is asked for first, b.txt and everything after it stay unreadable.
  for (const wchar_t* first : {L"a.txt", L"b.txt", L"c.txt"}) {
    // A fresh archive each round, so the first Extract decides which file the reader decodes
    // before the others are asked for.
    const auto archive = OpenBytes(bytes);
    ASSERT_TRUE(archive);
    std::string ignored;
    // The result is ignored, because this call only fixes the order of decoding.
    archive->Extract(archive->Find(first)->index, ignored);
    const struct {
      const wchar_t* name;
      std::optional<std::string> content;
    } cases[] = {
        {L"a.txt", std::string(100, 'A')},
        {L"b.txt", std::nullopt},
        {L"c.txt", std::nullopt},
    };
    for (const auto& c : cases) {
      const auto found = archive->Find(c.name);
      ASSERT_TRUE(found);
      std::string content;
      const bool read = archive->Extract(found->index, content);
      // Folds Extract's bool and its content into one optional, so a refused read compares against
      // nullopt.
      EXPECT_EQ(read ? std::optional(content) : std::nullopt, c.content)
          << platform::WideToUtf8(c.name) << " after " << platform::WideToUtf8(first);
    }
  }
}

TEST(SkinArchiveTest, DecodingStopsAtTheLimits) {
  test::TempDir dir;
  const std::string skin = dir / "skin";
  ASSERT_EQ(::mkdir(skin.c_str(), 0755), 0);
  test::WriteFile(skin + "/a.txt", std::string(10, 'a'));
  test::WriteFile(skin + "/b.txt", std::string(20, 'b'));
  test::WriteFile(skin + "/c.txt", std::string(30, 'c'));
  const std::string bytes = test::PackFolder(skin);
  // 256 MiB is far above the 60 bytes packed, so the size limit never bites in the entry-count
  // cases.
  constexpr uint64_t kBig = 256ull << 20;
  // Files are kept in listing order while their running total stays within maxTotalSize and their
  // count within maxEntries. With 10, 20 and 30 bytes, a limit of 60 keeps all three and 59 stops
  // before c (30 + 30 > 59). A limit of 29 stops before b (10 + 20 > 29), and two entries keep a
  // and b. The archive still opens when nothing is kept.
  const struct {
    SkinArchive::Limits limits;
    std::vector<std::wstring> kept;
  } cases[] = {
      {{kBig, 65536}, {L"a.txt", L"b.txt", L"c.txt"}},
      {{60, 65536}, {L"a.txt", L"b.txt", L"c.txt"}},
      {{59, 65536}, {L"a.txt", L"b.txt"}},
      {{29, 65536}, {L"a.txt"}},
      {{0, 65536}, {}},
      {{kBig, 2}, {L"a.txt", L"b.txt"}},
      {{kBig, 0}, {}},
  };
  for (const auto& c : cases) {
    const auto archive = OpenBytes(bytes, c.limits);
    ASSERT_TRUE(archive);
    std::vector<std::wstring> kept;
    for (const SkinArchive::Entry& entry : archive->Entries())
      kept.push_back(entry.name);
    EXPECT_EQ(kept, c.kept) << c.limits.maxTotalSize << " bytes, " << c.limits.maxEntries
                            << " entries";
  }
}

}  // namespace
