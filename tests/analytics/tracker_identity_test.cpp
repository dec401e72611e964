// The device identity and where the tracker keeps its files, on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "analytics/tracker/tracker_files.h"
#include "analytics/tracker/tracker_identity.h"
#include "platform/ini_file.h"
#include "platform/text_encoding.h"
#include "tests/support/lib/replace_counter.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

using namespace keltori::tracking;
namespace fs = std::filesystem;

// Reads one INI value through the platform's wide-string API, giving "-" when the key is missing.
std::string Value(const std::string& file, const wchar_t* section, const wchar_t* key) {
  return platform::WideToUtf8(
      platform::ReadPrivateProfileValue(platform::Utf8ToWide(file), section, key).value_or(L"-"));
}

// Each test gets its own configuration file path in a temporary folder.
class Identity : public testing::Test {
 protected:
  std::string Stored(const wchar_t* key) { return Value(config_, L"Base", key); }

  test::TempDir dir_;
  std::string config_ = dir_ / "app_KTSConfigure.ini";
};

TEST_F(Identity, FirstRunCreatesAndSavesTheDeviceId) {
  TrackerIdentity identity(config_);
  identity.Load();
  identity.ResetForCollector("");  // the collector it was saved with: nothing changes
  // A first run makes a 36-character device id that serves as both the distinct id and the primary
  // id.
  EXPECT_EQ(identity.distinctId().size(), 36u);
  EXPECT_EQ(identity.primaryDistinctId(), identity.distinctId());
  EXPECT_FALSE(identity.loggedIn());
  EXPECT_FALSE(fs::exists(config_)) << "written by Save, all at once";

  // Counts how often the configuration file is replaced, which proves Save writes the file at most
  // once per call.
  test::ReplaceCounter replaces(dir_.Path(), "app_KTSConfigure.ini");
  identity.Save({"store", "app", "1.0"});
  EXPECT_EQ(replaces.Take(), 1);
  EXPECT_EQ(Stored(L"DistinctId"), identity.distinctId());
  EXPECT_EQ(Stored(L"PrimaryDistinctId"), identity.distinctId());
  EXPECT_EQ(Stored(L"isLogined"), "NG");
  // The third value passed to Save is stored as the application version.
  EXPECT_EQ(Value(config_, L"UninstallInfo", L"AppVersion"), "1.0");
  identity.Save();
  EXPECT_EQ(replaces.Take(), 0) << "an unchanged identity costs no write";

  TrackerIdentity again(config_);
  again.Load();
  EXPECT_EQ(again.distinctId(), identity.distinctId()) << "the device keeps its id";
  EXPECT_EQ(again.primaryDistinctId(), identity.distinctId());
}

// A login saved with another collector URL is dropped: the user id is cleared, the device id is
// sent instead, and the VIP level stays.
TEST_F(Identity, ANewCollectorLogsTheUserOutAndSendsUnderTheDeviceId) {
  test::WriteFile(config_,
                  "[Base]\nDistinctId=user-7\nPrimaryDistinctId=DEVICE-1\nUserId=user-7\n"
                  "UserVipLevel=2\nURL=http://old.example/sa\nisLogined=OK\n");
  TrackerIdentity identity(config_);
  identity.Load();
  EXPECT_TRUE(identity.loggedIn());
  EXPECT_EQ(identity.sendingId(), "user-7");
  EXPECT_EQ(identity.vipLevel(), 2);

  identity.ResetForCollector("http://new.example/sa");
  identity.Save();
  EXPECT_FALSE(identity.loggedIn());
  EXPECT_EQ(identity.userId(), "");
  EXPECT_EQ(identity.sendingId(), "DEVICE-1");
  EXPECT_EQ(Stored(L"URL"), "http://new.example/sa");
  EXPECT_EQ(Stored(L"DistinctId"), "DEVICE-1");
  EXPECT_EQ(Stored(L"isLogined"), "NG");
  EXPECT_EQ(Stored(L"UserVipLevel"), "2");
}

// Only "OK", with that exact case, and a non-empty user id count as logged in.
TEST_F(Identity, LoginNeedsExactlyOkAndAUser) {
  struct Case {
    const char* stored;
    bool loggedIn;
  } cases[] = {
      {"UserId=u1\nisLogined=OK\n", true},
      {"UserId=u1\nisLogined=ok\n", false},
      {"UserId=\nisLogined=OK\n", false},
      {"UserId=u1\n", false},
  };
  for (const auto& c : cases) {
    // The stored URL matches the one given to ResetForCollector, so the reset does not log the
    // user out.
    test::WriteFile(config_, std::string("[Base]\nDistinctId=d1\nURL=u\n") + c.stored);
    TrackerIdentity identity(config_);
    identity.Load();
    identity.ResetForCollector("u");
    EXPECT_EQ(identity.loggedIn(), c.loggedIn) << c.stored;
  }
}

TEST_F(Identity, ALongCollectorAddressIsKeptWhole) {
  // A 237-character URL must be stored and read back whole, or the next run would see another
  // collector and log the user out.
  std::string url = "https://collector.example/sa?project=" + std::string(200, 'p');
  TrackerIdentity first(config_);
  first.Load();
  first.ResetForCollector(url);
  first.LogIn("user-1");
  first.Save();

  TrackerIdentity second(config_);
  second.Load();
  second.ResetForCollector(url);
  EXPECT_TRUE(second.loggedIn()) << "the same collector keeps the login";
  EXPECT_EQ(second.sendingId(), "user-1");
  EXPECT_EQ(second.primaryDistinctId(), first.primaryDistinctId());
}

// A stored id the collector would refuse is replaced and the replacement stored; a valid
// one (255 bytes is the longest) is kept.
TEST_F(Identity, StoredIdsThatBreakTheIdRuleAreReplaced) {
  const std::string longest(255, 'k');
  const std::string tooLong(256, 'x');
  struct Case {
    std::string distinct, primary, user;
    bool keepsDistinct, keepsPrimary, keepsLogin;
  } cases[] = {
      {tooLong, "DEVICE-1", "", false, true, false},   // a new distinct id
      {"d1", tooLong, "", true, false, false},         // the distinct id becomes the device id
      {tooLong, tooLong, "", false, false, false},     // a new device id
      {"u1", "DEVICE-1", tooLong, true, true, false},  // the user is logged out
      {longest, longest, longest, true, true, true},   // all kept
  };
  for (const Case& c : cases) {
    test::WriteFile(config_, "[Base]\nDistinctId=" + c.distinct + "\nPrimaryDistinctId=" +
                                 c.primary + "\nUserId=" + c.user + "\nURL=u\nisLogined=OK\n");
    TrackerIdentity identity(config_);
    identity.Load();
    identity.ResetForCollector("u");
    identity.Save();
    // The first eight characters of each id keep the failure message short.
    const std::string label = c.distinct.substr(0, 8) + "/" + c.primary.substr(0, 8);
    EXPECT_EQ(identity.distinctId() == c.distinct, c.keepsDistinct) << label;
    EXPECT_EQ(identity.primaryDistinctId() == c.primary, c.keepsPrimary) << label;
    EXPECT_EQ(identity.loggedIn(), c.keepsLogin) << label;
    // Whatever was replaced, the ids sent must be non-empty and at most 255 bytes.
    for (const std::string& id : {identity.sendingId(), identity.primaryDistinctId()}) {
      EXPECT_FALSE(id.empty()) << label;
      EXPECT_LE(id.size(), 255u) << label;
    }
    if (!c.keepsDistinct) {
      EXPECT_EQ(identity.distinctId().size(), 36u) << "a new device id: " << label;
    }
    EXPECT_EQ(Stored(L"DistinctId"), identity.distinctId()) << label;
    EXPECT_EQ(Stored(L"PrimaryDistinctId"), identity.primaryDistinctId()) << label;
    EXPECT_EQ(Stored(L"isLogined"), c.keepsLogin ? "OK" : "NG") << label;

    // A fresh load must return the replacement ids, which proves they were saved.
    TrackerIdentity again(config_);
    again.Load();
    EXPECT_EQ(again.distinctId(), identity.distinctId()) << "the replacement stays: " << label;
    EXPECT_EQ(again.primaryDistinctId(), identity.primaryDistinctId()) << label;
  }
}

// An empty path keeps the identity in memory only; Save writes nothing, so the folder stays empty.
TEST_F(Identity, WithoutAFileItLivesInMemory) {
  TrackerIdentity identity("");
  identity.Load();
  identity.ResetForCollector("http://c.example/");
  EXPECT_EQ(identity.distinctId().size(), 36u);
  identity.Save({"store", "app", "1.0"});
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

// The data folder is <XDG_DATA_HOME>/KTLocal/<app>/ with a trailing separator and is created; the
// configuration and log file names start with the application name.
TEST(TrackerFiles, DefaultFolderUnderLocalApplicationData) {
  test::TempDir home;
  test::TempDir exe;
  test::ScopedEnv data("XDG_DATA_HOME", home / "data");
  TrackerFiles files = FindTrackerFiles(platform::Utf8ToWide(exe.Path()), "Quorvane.downloader");
  EXPECT_EQ(files.dataFolder, home / "data/KTLocal/Quorvane.downloader/");
  EXPECT_EQ(files.configFile, files.dataFolder + "Quorvane.downloader_KTSConfigure.ini");
  EXPECT_TRUE(fs::is_directory(files.dataFolder));
  EXPECT_EQ(DefaultLogPath(files, "Quorvane.downloader"),
            files.dataFolder + "Quorvane.downloader_KTSLog.txt");
}

// A Set.ini or set.ini beside the executable can point the configuration elsewhere, while a value
// without a folder, or an empty one, leaves the default in place.
TEST(TrackerFiles, SetIniBesideTheExecutablePointsElsewhere) {
  test::TempDir home;
  test::TempDir exe;
  test::ScopedEnv data("XDG_DATA_HOME", home / "data");
  // The path with its first separator written the desktop system's way.
  std::string backslashed = home / "x\\deep\\z.ini";
  // The temporary path is absolute, so its first character is the separator that gets replaced.
  backslashed.front() = '\\';
  struct Case {
    const char* setIniName;
    std::string value;
    std::string config;  // "" for the default folder
  } cases[] = {
      {"Set.ini", home / "x/y.ini", home / "x/y.ini"},
      {"set.ini", home / "x/y.ini", home / "x/y.ini"},
      // Separators of the desktop system read as folders.
      {"Set.ini", backslashed, home / "x/deep/z.ini"},
      {"Set.ini", "plain.ini", ""},  // no folder in it: ignored
      {"Set.ini", "", ""},
  };
  for (const auto& c : cases) {
    // Both spellings are removed so each case sees only its own file.
    fs::remove(exe / "Set.ini");
    fs::remove(exe / "set.ini");
    test::WriteFile(exe / c.setIniName, "[Install]\nKTAnalyticsIni=" + c.value + "\n");
    TrackerFiles files = FindTrackerFiles(platform::Utf8ToWide(exe.Path()), "app");
    if (c.config.empty()) {
      EXPECT_EQ(files.configFile, home / "data/KTLocal/app/app_KTSConfigure.ini") << c.value;
    } else {
      EXPECT_EQ(files.configFile, c.config) << c.value;
      // The data folder becomes the configuration file's own folder, with a trailing separator.
      EXPECT_EQ(files.dataFolder, fs::path(c.config).parent_path().string() + "/");
      EXPECT_TRUE(fs::is_directory(files.dataFolder)) << "created with its parents";
    }
  }
}

}  // namespace
