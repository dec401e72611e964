// The checks of an install request, without a window: which rule answers first, and what is
// made on the disk by then.
#include "session/install_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kProduct[] = L"Quorvane.exe";
constexpr wchar_t kOldUninstaller[] = L"Quorvane_un_asa.exe";

// The system as the checks read it: which programs run, the free space, the temporary folder.
struct Machine {
  std::set<std::wstring> running;
  uint64_t freeBytes = 2 * kRequiredFreeBytes;
  bool tempFolder = true;

  // Readers of this machine, for as long as it lives.
  InstallCheckReaders Readers() const {
    return {
        .programRuns = [this](const std::wstring& exe) { return running.count(exe) != 0; },
        .freeBytes = [this](const std::wstring&) { return freeBytes; },
        .hasPrivateTempFolder = [this] { return tempFolder; },
    };
  }
};

class InstallRequestCheck : public testing::Test {
 protected:
  enum class Folder {
    kFresh,            // a new folder in a private one
    kNone,             // no folder given
    kBelowAFile,       // a file is in the way
    kRelative,         // depends on the working folder
    kUncreatable,      // below a folder nothing can be made in
    kTooLong,          // 261 characters
    kInShared,         // below a folder anyone can change
    kTooLongInShared,  // both
  };

  InstallRequestCheck() {
    fs::create_directories(shared_);
    fs::permissions(shared_, fs::perms::all);  // 0777, not sticky: anyone may rename inside
    test::WriteFile(file_, "");
  }

  // A path of `kind`, new for every `index`.
  std::string PathOf(Folder kind, int index) const {
    const std::string name = "app" + std::to_string(index);
    switch (kind) {
      case Folder::kFresh:
        return target_ / name;
      case Folder::kNone:
        return "";
      case Folder::kBelowAFile:
        return file_ + "/" + name;
      case Folder::kRelative:
        return name;
      case Folder::kUncreatable:
        return "/proc/no-such-place/" + name;
      case Folder::kTooLong: {
        std::string path = target_ / name;
        return path.append(261 - path.size(), 'x');  // its last name stays below 255 bytes
      }
      case Folder::kInShared:
        return shared_ + "/" + name;
      case Folder::kTooLongInShared:
        return shared_ + "/" + name + std::string(250, 'x');
    }
    return "";
  }

  test::TempDir target_;
  const std::string shared_ = target_ / "shared";
  const std::string file_ = target_ / "a file";
};

TEST_F(InstallRequestCheck, TheFirstRuleThatAppliesAnswers) {
  using F = Folder;
  using V = InstallVerdict;
  const uint64_t tooLittle = kRequiredFreeBytes - 1;
  const Machine fine;
  // Nothing runs, but every later rule would refuse: the earlier rule must answer.
  const Machine poor{{}, tooLittle, false};
  const Machine busy{{kOldUninstaller, kProduct}, tooLittle, false};
  const Machine busyElseFine{{kOldUninstaller, kProduct}};
  const Machine product{{kProduct}, tooLittle, false};
  const Machine exact{.freeBytes = kRequiredFreeBytes};
  const Machine noTemp{.tempFolder = false};
  const Machine full{.freeBytes = tooLittle};
  const Machine unreadable{.freeBytes = 0};
  const struct Case {
    const char* what;
    Folder folder;
    bool installNew;
    bool needsTemp;
    const Machine& machine;
    InstallVerdict expected;
  } cases[] = {
      {"all is well", F::kFresh, false, true, fine, V::kGo},
      {"exactly the space needed", F::kFresh, false, false, exact, V::kGo},
      {"the old uninstaller comes first", F::kNone, false, true, busy, V::kOldUninstallerRuns},
      {"the product comes before the folder", F::kInShared, false, true, product, V::kProductRuns},
      {"a new install goes on beside them", F::kFresh, true, true, busyElseFine, V::kGo},
      {"no folder", F::kNone, true, true, poor, V::kInvalidFolder},
      {"a file in the way", F::kBelowAFile, false, true, poor, V::kUnsafeFolder},
      {"a relative path", F::kRelative, false, true, poor, V::kUnsafeFolder},
      {"nothing can be made there", F::kUncreatable, false, true, poor, V::kInvalidFolder},
      {"too long to create", F::kTooLong, false, true, poor, V::kInvalidFolder},
      {"others can change it", F::kInShared, false, true, poor, V::kUnsafeFolder},
      {"whose safety comes before the length", F::kTooLongInShared, false, true, fine,
       V::kUnsafeFolder},
      {"no temporary folder, asked for", F::kFresh, false, true, poor, V::kNoPrivateTempFolder},
      {"no temporary folder, not asked for", F::kFresh, false, false, noTemp, V::kGo},
      {"too little space", F::kFresh, false, true, full, V::kTooLittleSpace},
      {"unreadable space", F::kFresh, false, false, unreadable, V::kTooLittleSpace},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf(c.folder, index++);
    const InstallRequest request{.folder = platform::FromNativePath(path),
                                 .installNew = c.installNew,
                                 .needsPrivateTempFolder = c.needsTemp};
    EXPECT_EQ(CheckInstallRequest(request, c.machine.Readers()), c.expected);
    // The folder is made once the program checks pass, and only where it is safe.
    const bool made = c.folder == Folder::kFresh && c.expected != V::kOldUninstallerRuns &&
                      c.expected != V::kProductRuns;
    EXPECT_EQ(!path.empty() && fs::is_directory(path), made) << path;
  }
  EXPECT_TRUE(fs::is_empty(shared_)) << "nothing is made where others write";
}

TEST_F(InstallRequestCheck, OnlyTheProductKeepsAnUpdateFromBeingOffered) {
  const Machine product{.running = {kProduct}};
  const Machine uninstaller{.running = {kOldUninstaller}};
  EXPECT_TRUE(ProductRuns(product.Readers()));
  EXPECT_FALSE(ProductRuns(uninstaller.Readers()));
}

// The readers of the system find the programs by their file names.
TEST_F(InstallRequestCheck, ARunningProgramOfTheProductIsFoundOnTheSystem) {
  for (const wchar_t* name : {kOldUninstaller, kProduct}) {
    const std::string program = target_ / platform::NativePath(name);
    fs::copy_file(test::BinPath("status-child"), program, fs::copy_options::overwrite_existing);
    test::WriteFile(program + ".script", "sleep 60000\n");
    const std::string folder = target_ / "app";
    const InstallVerdict expected = name == std::wstring(kProduct)
                                        ? InstallVerdict::kProductRuns
                                        : InstallVerdict::kOldUninstallerRuns;
    {
      test::BackgroundProgram running({program});
      for (int i = 0; i < 1000 && !fs::exists(program + ".pid"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(fs::exists(program + ".pid"));
      EXPECT_EQ(CheckInstallRequest({.folder = platform::FromNativePath(folder)}), expected);
      EXPECT_FALSE(fs::exists(folder)) << "nothing is made while it runs";
      // A new install goes on: the real free space and temporary folder are read then.
      const InstallVerdict beside =
          CheckInstallRequest({.folder = platform::FromNativePath(folder), .installNew = true});
      EXPECT_TRUE(beside == InstallVerdict::kGo || beside == InstallVerdict::kTooLittleSpace);
      EXPECT_TRUE(fs::is_directory(folder));
    }
    fs::remove_all(folder);
  }
}

}  // namespace
