/*
 * Checks how InstallerSettings is filled: compiled defaults, then the [Install] section of
 * KeltoriInstallerConfig.ini beside the executable path given to LoadSettings, then switches
 * through ParseCommandLine, which override only what they name. Load writes the file into a fresh
 * TempDir before loading, so each case sees only its own file. The last tests check what
 * Pipeline() and Analytics() build from the merged values, and the CommandLineArgs getters that
 * the switches are read through.
 */
#include "app/installer_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/command_line_args.h"
#include "platform/text_encoding.h"
#include "tests/test_util.h"

namespace {

// Settings loaded for an executable in a private folder, with `config` (when given) as the
// configuration file beside it.
InstallerSettings Load(const test::TempDir& dir, const char* config) {
  // With no config no file is written, so the compiled defaults apply.
  if (config)
    test::WriteFile(dir / "KeltoriInstallerConfig.ini", config);
  InstallerSettings settings;
  // The executable is never created; only its folder and name are used, and ExeFileName comes out
  // as "quorvane-setup".
  settings.LoadSettings(platform::FromNativePath(dir / "quorvane-setup"));
  return settings;
}

TEST(InstallerSettings, CompiledDefaultsWithoutAFile) {
  test::TempDir dir;
  InstallerSettings s = Load(dir, nullptr);
  EXPECT_EQ(s.ExeFileName, L"quorvane-setup");
  EXPECT_EQ(s.AppName, L"Quorvane");
  EXPECT_EQ(s.AppVersion, L"1.7.9");
  EXPECT_EQ(s.DlAppNameSuffix, L".downloader");
  EXPECT_EQ(s.DlAppVersion, L"");
  EXPECT_EQ(s.InstCmd, L"");
  EXPECT_EQ(s.AnalyticsServerUrl, L"");
  EXPECT_EQ(s.DownloadUrl, kDefaultDownloadUrl);
  EXPECT_TRUE(s.DownloadUrl.ends_with(L"/software/579"));
  EXPECT_EQ(s.DownloadType, 1);
  EXPECT_FALSE(s.IsCheckNet);
  // IsCheckNet is false without a file but true for a file that lacks the key, as the first case
  // below shows.
  EXPECT_TRUE(s.IsEnableAppAnalytics);
  EXPECT_EQ(s.DownloadScale, 0.7);
  EXPECT_TRUE(s.CurlReady);
  EXPECT_EQ(s.GetAbValue(), L"IN");
  EXPECT_EQ(s.Language, -1);
  EXPECT_FALSE(s.InstallNew);
}

TEST(InstallerSettings, ConfigurationFileValues) {
  using Check = std::function<void(const InstallerSettings&)>;
  struct Case {
    const char* config;
    Check check;
  } cases[] = {
      // A file without the keys gives the keys' own defaults, which differ for IsCheckNet.
      {"[Install]\n",
       [](const auto& s) {
         // The key's own default, unlike the compiled false.
         EXPECT_TRUE(s.IsCheckNet);
         EXPECT_TRUE(s.IsEnableAppAnalytics);
         EXPECT_EQ(s.DownloadType, 1);
         EXPECT_EQ(s.DownloadScale, 0.7);
         EXPECT_EQ(s.DownloadUrl, kDefaultDownloadUrl);
         EXPECT_EQ(s.AnalyticsServerUrl, L"");
         EXPECT_EQ(s.AgreementUrl, L"");
       }},
      {"[Install]\nAnalyticsServerUrl = https://collector.test/sa?project=p1\n"
       "AgreementUrl = https://vaelquist.test/agreement.html\n",
       [](const auto& s) {
         EXPECT_EQ(s.AnalyticsServerUrl, L"https://collector.test/sa?project=p1");
         EXPECT_EQ(s.AgreementUrl, L"https://vaelquist.test/agreement.html");
       }},
      {"[Install]\nDownloadUrl=\n", [](const auto& s) { EXPECT_EQ(s.DownloadUrl, L""); }},
      {"[install]\ndownloadurl = http://pkg.test/${ROUTE}/x/${ROUTE} \n",
       [](const auto& s) {
         // Section and key names match regardless of case, the trailing space is trimmed, and
         // every ${ROUTE} becomes download_silent.
         EXPECT_EQ(s.DownloadUrl, L"http://pkg.test/download_silent/x/download_silent");
       }},
      {"[Install]\nDownloadType=3\nDownloadScale=0.5\nIsCheckNet=false\n"
       "IsEnableAppAnalytics=false\nDlAppNameSuffix=.web\nm_DlAppVersion=2.0\nInstCmd=-q\n",
       [](const auto& s) {
         EXPECT_EQ(s.DownloadType, 3);
         EXPECT_EQ(s.DownloadScale, 0.5);
         EXPECT_FALSE(s.IsCheckNet);
         EXPECT_FALSE(s.IsEnableAppAnalytics);
         EXPECT_EQ(s.DlAppNameSuffix, L".web");
         // The file's key is m_DlAppVersion, while the switch is -dlappversion.
         EXPECT_EQ(s.DlAppVersion, L"2.0");
         EXPECT_EQ(s.InstCmd, L"-q");
       }},
      {"[Install]\nDownloadType=abc\nDownloadScale=abc\n",
       [](const auto& s) {
         // Text that is not a number gives 0 for both.
         EXPECT_EQ(s.DownloadType, 0);
         EXPECT_EQ(s.DownloadScale, 0.0);
       }},
      {"[Install]\nDownloadType=7x\nDownloadScale=\n",
       [](const auto& s) {
         // Leading digits are taken, so "7x" gives 7; an empty scale gives 0.
         EXPECT_EQ(s.DownloadType, 7);
         EXPECT_EQ(s.DownloadScale, 0.0);
       }},
      {"[Install]\nDownloadType=99999999999\nDownloadScale=1e999\n",
       [](const auto& s) {
         // In the file an out-of-range value gives 0, whereas the same scale as a switch gives
         // NaN.
         EXPECT_EQ(s.DownloadType, 0);
         EXPECT_EQ(s.DownloadScale, 0.0);
       }},
      {"[Install]\nIsCheckNet=True\nIsEnableAppAnalytics=TRUE\n",
       [](const auto& s) {
         // In the file only lower-case "true" is true.
         EXPECT_FALSE(s.IsCheckNet);
         EXPECT_FALSE(s.IsEnableAppAnalytics);
       }},
      {"[Install]\nAppName=Other\nAppVersion=9\n",
       [](const auto& s) {
         // AppName and AppVersion are compiled in and never read from the file.
         EXPECT_EQ(s.AppName, L"Quorvane");
         EXPECT_EQ(s.AppVersion, L"1.7.9");
       }},
      {"[Other]\nDownloadType=3\n", [](const auto& s) { EXPECT_EQ(s.DownloadType, 1); }},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh folder, so no file leaks from one to the next; the trace shows which
    // config failed.
    SCOPED_TRACE(c.config);
    test::TempDir dir;
    c.check(Load(dir, c.config));
  }
}

TEST(InstallerSettings, OverLongFileValuesAreCutTo259Characters) {
  test::TempDir dir;
  std::string url = "http://pkg.test/" + std::string(400, 'a');
  InstallerSettings s = Load(dir, ("[Install]\nDownloadUrl=" + url + "\n").c_str());
  // The URL is 16 + 400 = 416 characters, and its first 259 are kept.
  EXPECT_EQ(s.DownloadUrl.size(), 259u);
  EXPECT_EQ(platform::WideToUtf8(s.DownloadUrl), url.substr(0, 259));
}

// The first occurrence of a switch wins (3 and then 2 give 3); an int overflow gives 0 and a bad
// scale NaN, unlike the file's 0.
TEST(InstallerSettings, CommandLineSwitches) {
  using Check = std::function<void(const InstallerSettings&)>;
  struct Case {
    std::vector<std::wstring> args;
    Check check;
  } cases[] = {
      {{L"-ischecknet=True"}, [](const auto& s) { EXPECT_FALSE(s.IsCheckNet); }},
      {{L"-ischecknet"}, [](const auto& s) { EXPECT_FALSE(s.IsCheckNet); }},
      {{L"-ischecknet=true"}, [](const auto& s) { EXPECT_TRUE(s.IsCheckNet); }},
      {{L"-downloadtype=3", L"-downloadtype=2"},
       [](const auto& s) { EXPECT_EQ(s.DownloadType, 3); }},
      {{L"-downloadtype=7x"}, [](const auto& s) { EXPECT_EQ(s.DownloadType, 7); }},
      {{L"-downloadtype=abc"}, [](const auto& s) { EXPECT_EQ(s.DownloadType, 0); }},
      {{L"-downloadtype=4294967296"}, [](const auto& s) { EXPECT_EQ(s.DownloadType, 0); }},
      {{L"-downloadscale=abc"}, [](const auto& s) { EXPECT_TRUE(std::isnan(s.DownloadScale)); }},
      {{L"-downloadscale=1e999"}, [](const auto& s) { EXPECT_TRUE(std::isnan(s.DownloadScale)); }},
      {{L"-downloadscale=0.25"}, [](const auto& s) { EXPECT_EQ(s.DownloadScale, 0.25); }},
      {{L"-downloadurl="}, [](const auto& s) { EXPECT_EQ(s.DownloadUrl, L""); }},
      {{L"-downloadurl=http://h/${ROUTE}?a=b&c=${ROUTE}"},
       [](const auto& s) {
         // Every ${ROUTE} is replaced, and the '&' in the query is kept.
         EXPECT_EQ(s.DownloadUrl, L"http://h/download_silent?a=b&c=download_silent");
       }},
      {{L"-isenableappanalytics=false"},
       [](const auto& s) { EXPECT_FALSE(s.IsEnableAppAnalytics); }},
      {{L"-dlappnamesuffix=.x", L"-dlappversion=3.1"},
       [](const auto& s) {
         EXPECT_EQ(s.DlAppNameSuffix, L".x");
         EXPECT_EQ(s.DlAppVersion, L"3.1");
       }},
      {{L"-instcmd=/S -mode=quiet x"},
       [](const auto& s) { EXPECT_EQ(s.InstCmd, L"/S -mode=quiet x"); }},
      {{L"-language=5"}, [](const auto& s) { EXPECT_EQ(s.Language, 5); }},
      {{L"-language=de"}, [](const auto& s) { EXPECT_EQ(s.Language, 0); }},
      {{L"-insnew=true"}, [](const auto& s) { EXPECT_TRUE(s.InstallNew); }},
      // Only "-key=value" elements are switches, and keys are case-sensitive.
      {{L"/downloadtype=3", L"downloadtype=3", L"-DownloadType=3", L"-downloadtype", L"3"},
       [](const auto& s) { EXPECT_EQ(s.DownloadType, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.args.front()));
    InstallerSettings s;
    // Element 0 is the program path, as in argv.
    std::vector<std::wstring> elements = {L"/opt/quorvane-setup"};
    elements.insert(elements.end(), c.args.begin(), c.args.end());
    s.ParseCommandLine(elements);
    c.check(s);
  }
}

TEST(InstallerSettings, CommandLineOverridesTheFileAndAbsentSwitchesKeepIt) {
  test::TempDir dir;
  InstallerSettings s = Load(dir, "[Install]\nDownloadType=3\nDownloadScale=0.5\nInstCmd=-q\n");
  s.ParseCommandLine({L"/opt/quorvane-setup", L"-downloadtype=2"});
  // Only the switch given changes; DownloadScale and InstCmd keep the file's values.
  EXPECT_EQ(s.DownloadType, 2);
  EXPECT_EQ(s.DownloadScale, 0.5);
  EXPECT_EQ(s.InstCmd, L"-q");
}

TEST(InstallerSettings, TheOptionsHandedDownCarryTheFileAndTheCommandLine) {
  test::TempDir dir;
  InstallerSettings s =
      Load(dir, "[Install]\nInstCmd=-q\nDlAppNameSuffix=.web\nm_DlAppVersion=2.0\n");
  s.ParseCommandLine({L"/opt/quorvane-setup", L"-downloadtype=3", L"-insnew=true",
                      L"-isenableappanalytics=false"});
  // Set by hand to show that httpLibraryReady follows CurlReady.
  s.CurlReady = false;

  const PipelineOptions pipeline = s.Pipeline();
  EXPECT_EQ(pipeline.download.type, 3);
  EXPECT_FALSE(pipeline.download.httpLibraryReady);
  // The -insnew switch becomes waitForProductToQuit.
  EXPECT_TRUE(pipeline.waitForProductToQuit);
  EXPECT_EQ(pipeline.packageSwitches, L"-q");

  const AnalyticsOptions analytics = s.Analytics();
  EXPECT_FALSE(analytics.enabled);
  // The app name is AppName with DlAppNameSuffix appended, while dlAppId is AppName alone.
  EXPECT_EQ(analytics.appName, L"Quorvane.web");
  EXPECT_EQ(analytics.dlAppId, L"Quorvane");
  EXPECT_EQ(analytics.dlAppVersion, L"2.0");
}

// The publisher's keys: the file's, overridden by the switch, handed to the pipeline as given.
TEST(InstallerSettings, PublicKeyFromTheFileAndTheSwitch) {
  test::TempDir dir;
  const wchar_t kFirst[] = L"RWTkpDo/71j3f1xskM+xn9MTDKhb6LxTL7HQ/0rIq+tcvWFgVICrggpr";
  InstallerSettings none = Load(dir, "[Install]\n");
  EXPECT_EQ(none.PublicKey, L"");
  EXPECT_EQ(none.Pipeline().publicKeys, L"");

  // A second folder, because the first already holds a file without the key.
  test::TempDir other;
  const std::string config = "[Install]\nPublicKey=" + platform::WideToUtf8(kFirst) + "\n";
  InstallerSettings s = Load(other, config.c_str());
  EXPECT_EQ(s.PublicKey, kFirst);
  EXPECT_EQ(s.Pipeline().publicKeys, kFirst);
  // The switch replaces the file's key as a whole, and the two comma-joined keys reach publicKeys
  // unchanged.
  s.ParseCommandLine({L"/opt/quorvane-setup", std::wstring(L"-publickey=") + kFirst + L",RWQx"});
  EXPECT_EQ(s.Pipeline().publicKeys, std::wstring(kFirst) + L",RWQx");
}

TEST(CommandLineArgs, Getters) {
  CommandLineArgs args({L"prog", L"-a=1=2", L"-b= 42 ", L"-c", L"-d=true", L"-d=false"});
  // The value starts after the first '=', so later '=' signs stay in it.
  EXPECT_EQ(args.GetString(L"-a"), L"1=2");
  EXPECT_EQ(args.GetString(L"prog"), L"");
  // An element without '=' is present but has an empty value.
  EXPECT_TRUE(args.Has(L"prog"));
  EXPECT_EQ(args.GetString(L"-missing"), L"");
  // Spaces around the number are accepted, and a switch without a value falls back to the default.
  EXPECT_EQ(args.GetInt(L"-b", -7), 42);
  EXPECT_EQ(args.GetInt(L"-c", -7), -7);
  EXPECT_EQ(args.GetInt(L"-missing", -7), -7);
  EXPECT_EQ(args.GetDouble(L"-b", 1.5), 42.0);
  // Of the two -d switches the first wins.
  EXPECT_TRUE(args.GetBool(L"-d"));
  EXPECT_FALSE(args.GetBool(L"-c"));
}

}  // namespace
