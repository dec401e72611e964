// The installer's own needs hold no window library; the window module, built into it, holds
// them all, and reading its needs from its bytes gives what the linker wrote there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <span>

#include "platform/elf_needed.h"
#include "tests/support/lib/hidden_libraries.h"
#include "tests/test_util.h"

namespace {

std::string ModulePath() {
  return std::string(QUORVANE_BIN_DIR) + "/../lib/libquorvane-window.so";
}

// The NEEDED entries as readelf lists them.
std::vector<std::string> ReadelfNeeded(const std::string& file) {
  test::ProgramResult result = test::RunProgram({"/usr/bin/readelf", "-d", file});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> needed;
  const std::regex entry(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(result.out.begin(), result.out.end(), entry), end; it != end; ++it)
    needed.push_back((*it)[1]);
  return needed;
}

std::span<const std::byte> Bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

class WindowModuleFile : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/readelf"))
      GTEST_SKIP() << "no readelf";
  }
};

TEST_F(WindowModuleFile, InstallerNeedsNoWindowLibraryAndTheModuleAllOfThem) {
  const std::vector<std::string> setup = ReadelfNeeded(test::BinPath("quorvane-setup"));
  ASSERT_NE(std::find(setup.begin(), setup.end(), "libc.so.6"), setup.end()) << "readable";
  const std::vector<std::string> module = ReadelfNeeded(ModulePath());
  for (const std::string& library : test::WindowLibraries()) {
    EXPECT_EQ(std::find(setup.begin(), setup.end(), library), setup.end()) << library;
    EXPECT_NE(std::find(module.begin(), module.end(), library), module.end()) << library;
  }
}

TEST_F(WindowModuleFile, NeedsReadFromTheBytesAreTheLinkersOnes) {
  const std::string image = test::ReadFile(ModulePath());
  std::optional<std::vector<std::string>> needed = platform::ElfNeededLibraries(Bytes(image));
  ASSERT_TRUE(needed);
  EXPECT_EQ(*needed, ReadelfNeeded(ModulePath()));
}

// Whatever the bytes, the reader stays inside them and answers none for a broken object.
TEST_F(WindowModuleFile, BrokenImagesHaveNoNeeds) {
  const std::string image = test::ReadFile(ModulePath());
  std::string badSegments = image;
  badSegments[0x20] = '\x7f';  // e_phoff far past the end
  std::string badClass = image;
  badClass[4] = 1;  // 32-bit
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not ELF", std::string(4096, 'x')},
      {"header only", image.substr(0, 64)},
      {"cut after its program headers", image.substr(0, 4096)},
      {"segments out of range", badSegments},
      {"32-bit class", badClass},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(platform::ElfNeededLibraries(Bytes(c.bytes))) << c.what;
}

}  // namespace
