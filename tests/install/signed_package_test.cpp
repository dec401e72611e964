// The install pipeline with the publisher's keys set: a package runs only with a valid
// minisign signature (made here by the real minisign) by one of them, served beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "install/download_installer.h"
#include "platform/text_encoding.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/minisign_tool.h"
#include "tests/support/lib/served_package.h"
#include "tests/support/lib/stage_reports.h"
#include "tests/test_util.h"
#include "utils/folders.h"

namespace {

using platform::FromNativePath;

// Each test runs the whole install pipeline against a local nginx server. SetUp makes three keys,
// but only first_ and second_ are ever set as the publisher's keys. PackageRan and
// OldVersionRemoved look for the .argv file a status-child copy writes when it runs, so they tell
// whether the package or the old uninstaller was started.
class SignedPackage : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // The previous TMPDIR, or nullopt when it was unset, so TearDown can restore exactly that
    // state.
    savedTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    std::filesystem::permissions(
        temp_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
    setenv("TMPDIR", temp_.Path().c_str(), 1);
    // This is asked for only after the setenv above, so it is taken while TMPDIR names temp_.
    // Every work-dir path below follows from it.
    workDir_ = platform::WideToUtf8(Utils::GetTempWorkDir());
    packagePath_ = workDir_ + "__Package_Quorvane.exe";
    first_ = test::MakeMinisignKey(keys_.Path(), "first");
    second_ = test::MakeMinisignKey(keys_.Path(), "second");
    stranger_ = test::MakeMinisignKey(keys_.Path(), "stranger");
    package_ = test::PackageFromProgram("status-child");
    // The doubled backslash keeps the two characters \n as text inside the script line, while the
    // real newline ends that line.
    test::WriteFile(packagePath_ + ".script", "write State=Success\\n\n");
    // The old version, whose uninstaller must run only for a package that is let through.
    oldUninstaller_ = dir_ / "old/uninst.exe";
    std::filesystem::create_directories(dir_ / "old");
    std::filesystem::copy_file(test::BinPath("status-child"), oldUninstaller_);
    // The script goes under the work-dir name that OldVersionRemoved checks, which is where the
    // test expects the uninstaller to run from.
    test::WriteFile(workDir_ + "Quorvane_un_asa.exe.script", "write State=Success\\n\n");
  }
  void TearDown() override {
    if (savedTmp_)
      setenv("TMPDIR", savedTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The signature `key` makes of `bytes` saved as "setup.exe" (the name the address ends in).
  std::string Sign(const test::MinisignKey& key, const std::string& bytes, bool legacy = false,
                   const std::string& trustedComment = "") {
    // Every call rewrites the same keys_/setup.exe, so each signature names setup.exe as its file.
    // That matches the last part of the served address.
    const std::string file = keys_ / "setup.exe";
    test::WriteFile(file, bytes);
    return test::MinisignSign(key, file, legacy, trustedComment);
  }

  // Serves `bytes` at /pkg/<md5>/setup.exe behind the redirect /short, with `signature`
  // beside it unless it is nullopt; runs the pipeline with `keys` and returns its reports.
  std::vector<StageReport> Install(const std::string& bytes,
                                   const std::optional<std::string>& signature,
                                   const std::string& keys, int downloadType = 1) {
    // The digest in the path gives each byte content its own address, so even a tampered body is
    // served under its own correct digest.
    const std::string md5 = test::Md5Hex(bytes);
    test::NginxServer server(
        {.locations = "location = /short { return 302 /pkg/" + md5 + "/setup.exe; }"});
    server.AddFile("/pkg/" + md5 + "/setup.exe", bytes);
    // With nullopt no .minisig is served, which is the DL_SIGNATURE_MISSING case below.
    if (signature)
      server.AddFile("/pkg/" + md5 + "/setup.exe.minisig", *signature);
    PipelineOptions options;
    options.download.type = downloadType;
    // Public key lines joined by a comma, with or without a blank after it, as the cases show.
    options.publicKeys = platform::Utf8ToWide(keys);
    StageReports reports;
    {
      // The pipeline lives only in this block, so it is destroyed before the reports are read.
      // reports is declared outside the block and outlives it, as StageReports requires.
      CDownloadInstaller pipeline(reports.Callback(), options, L"", L"", L"", true, true, true);
      pipeline.Init(FromNativePath(server.Url("/short")), L"", FromNativePath(oldUninstaller_),
                    FromNativePath(installDir_), true, true, true, true, L"");
      pipeline.Start();
      pipeline.WaitUntilIdle();
    }
    // Progress and notice reports are dropped, so the cases compare only stage starts, results and
    // failures.
    std::vector<StageReport> kept;
    for (const StageReport& report : reports.All()) {
      if (report.code != DL_CODE_PROGRESS && report.code != IST_CODE_PROGRESS &&
          report.code != UNIST_CODE_PROGRESS && report.code != DL_CODE_NOTICE)
        kept.push_back(report);
    }
    return kept;
  }

  bool PackageRan() const { return std::filesystem::exists(packagePath_ + ".argv"); }
  bool OldVersionRemoved() const {
    return std::filesystem::exists(workDir_ + "Quorvane_un_asa.exe.argv");
  }

  std::optional<std::string> savedTmp_;
  test::TempDir temp_;
  test::TempDir dir_;
  test::TempDir keys_;
  std::string installDir_ = dir_ / "Vaelquist";
  std::string workDir_;
  std::string packagePath_;
  std::string oldUninstaller_;
  std::string package_;
  test::MinisignKey first_;
  test::MinisignKey second_;
  test::MinisignKey stranger_;
};

TEST_F(SignedPackage, ValidSignaturesInstall) {
  struct Case {
    const char* name;
    std::function<std::string()> sign;
    std::string keys;
    int downloadType = 1;
  };
  // In "second of two keys" only second_ signs, so a key other than the first must be tried. The
  // last case reuses the first signature with downloadType 3.
  const std::vector<Case> cases = {
      {"prehashed", [&] { return Sign(first_, package_); }, first_.publicKeyLine},
      {"legacy", [&] { return Sign(first_, package_, true); }, first_.publicKeyLine},
      {"second of two keys", [&] { return Sign(second_, package_); },
       first_.publicKeyLine + "," + second_.publicKeyLine},
      {"two-range downloader", [&] { return Sign(first_, package_); }, first_.publicKeyLine, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both markers are removed first, so a run left over from the previous case cannot make
    // PackageRan or OldVersionRemoved true.
    std::filesystem::remove(packagePath_ + ".argv");
    std::filesystem::remove(workDir_ + "Quorvane_un_asa.exe.argv");
    const std::vector<StageReport> reports = Install(package_, c.sign(), c.keys, c.downloadType);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().code, IST_CODE_SUCCESS);
    EXPECT_TRUE(PackageRan());
    EXPECT_TRUE(OldVersionRemoved());
  }
}

TEST_F(SignedPackage, RefusedPackagesNeverRunAndKeepTheOldVersion) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;  // what is served as the package
    std::function<std::optional<std::string>()> signature;
    int failure;
    std::string text;  // the report's text, when it is known beforehand
  };
  // The package with bytes appended. It is served at its own digest address, with a signature made
  // over the untampered bytes.
  const std::string tampered = package_ + "tampered";
  // Every case sets first_ and second_ as keys. The oversized case only appends 65 * 1024 = 66560
  // newlines after a whole signature.
  const std::vector<Case> cases = {
      // Served under its own correct digest: only the signature can tell.
      {"tampered package", [&] { return tampered; }, [&] { return Sign(first_, package_); },
       DL_SIGNATURE_MISMATCH},
      {"another key", [&] { return package_; }, [&] { return Sign(stranger_, package_); },
       DL_SIGNATURE_UNKNOWN_KEY, stranger_.keyId},
      {"tampered trusted comment", [&] { return package_; },
       [&] {
         std::string text = Sign(first_, package_);
         // Replaces the ten characters of "timestamp:" with "timestamp:9", so only the trusted
         // comment changes, by one digit.
         text.replace(text.find("timestamp:"), 10, "timestamp:9");
         return text;
       },
       DL_SIGNATURE_MISMATCH},
      {"signed for another file", [&] { return package_; },
       [&] { return Sign(first_, package_, false, "file:other.exe"); }, DL_SIGNATURE_MISMATCH},
      {"truncated signature", [&] { return package_; },
       [&] {
         const std::string text = Sign(first_, package_);
         // Cuts off the last 30 characters, so the signature text ends early.
         return text.substr(0, text.size() - 30);
       },
       DL_SIGNATURE_MALFORMED},
      {"oversized signature", [&] { return package_; },
       [&] { return Sign(first_, package_) + std::string(65 * 1024, '\n'); },
       DL_SIGNATURE_MALFORMED},
      {"no signature", [&] { return package_; }, [] { return std::nullopt; }, DL_SIGNATURE_MISSING},
      {"the public key in its place", [&] { return package_; },
       [&] { return test::ReadFile(first_.publicKeyFile); }, DL_SIGNATURE_MALFORMED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StageReport> reports =
        Install(c.bytes(), c.signature(), first_.publicKeyLine + ", " + second_.publicKeyLine);
    // Exactly three reports: the download starts and succeeds, then the signature check fails,
    // with no install or uninstall report after it.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].code, DL_CODE_START);
    EXPECT_EQ(reports[1].code, DL_CODE_SUCCESS);
    EXPECT_EQ(reports[2].code, DL_CODE_SIGNATURE_FAIL);
    EXPECT_EQ(reports[2].value, c.failure);
    if (!c.text.empty()) {
      EXPECT_EQ(reports[2].text, platform::Utf8ToWide(c.text));
    }
    EXPECT_FALSE(PackageRan());
    EXPECT_FALSE(OldVersionRemoved()) << "the old version stays";
    EXPECT_TRUE(std::filesystem::exists(oldUninstaller_));
    // The refused file is also gone from packagePath_, not merely left unrun.
    EXPECT_FALSE(std::filesystem::exists(packagePath_)) << "no downloaded copy is left";
  }
}

TEST_F(SignedPackage, AKeySettingThatNamesNoKeyRefusesEveryPackage) {
  // A non-empty key setting that yields no key still demands a signature, and finds its key
  // unknown. The empty setting below behaves differently.
  const std::vector<StageReport> reports = Install(package_, Sign(first_, package_), "not a key");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, DL_CODE_SIGNATURE_FAIL);
  EXPECT_EQ(reports.back().value, DL_SIGNATURE_UNKNOWN_KEY);
  EXPECT_FALSE(PackageRan());
}

TEST_F(SignedPackage, WithoutKeysNoSignatureIsAsked) {
  // With an empty key setting and no .minisig served, the package installs.
  const std::vector<StageReport> reports = Install(package_, std::nullopt, "");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, IST_CODE_SUCCESS);
  EXPECT_TRUE(PackageRan());
}

}  // namespace
