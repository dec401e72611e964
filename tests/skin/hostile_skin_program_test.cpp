// Skins made to exhaust the previewer (quorvane-skinview, run as a real program on a skin
// folder): includes that multiply, images that decode to gigabytes, a window too large to
// paint. Each must end with a message naming the cause, or a sound rendering, within a
// bounded resident set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/skin/blank_png.h"
#include "tests/skin/bounded_program.h"
#include "tests/skin/skin_program_env.h"
#include "tests/test_util.h"

namespace {

// Far above what the previewer needs for a small skin, also with the address sanitizer, and
// far below what any of these skins took unchecked.
constexpr long kPeakLimitKiB = 512 * 1024;

class HostileSkinProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's shadow of every byte touched counts as resident memory, several
    // times the program's own; the bounds are checked in the other builds.
    GTEST_SKIP() << "resident memory is not the program's own under the thread sanitizer";
#endif
  }

  SkinTest::BoundedResult View(const std::string& skin,
                               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {test::BinPath("quorvane-skinview"), skin,
                                     "-folder=" + folder_.Path()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    SkinTest::BoundedProgram program;
    return program.Run(argv, SkinTest::SkinProgramEnvironment());
  }
  void Write(const std::string& name, const std::string& content) {
    test::WriteFile(folder_ / name, content);
  }
  std::string Path(const std::string& name) const {
    return folder_ / name;
  }

 private:
  test::TempDir folder_;
};

void ExpectBounded(const SkinTest::BoundedResult& result, const std::string& what) {
  EXPECT_FALSE(result.killedForMemory) << what;
  EXPECT_FALSE(result.killedForTime) << what;
  EXPECT_EQ(result.signal, 0) << what;
  EXPECT_LT(result.peakRssKiB, kPeakLimitKiB) << what;
}

TEST_F(HostileSkinProgramTest, IncludesThatMultiplyAreRefusedNamingTheSkin) {
  // Six levels, each including the next ten times: a million labels.
  for (int level = 1; level < 6; ++level) {
    Write("L" + std::to_string(level) + ".xml", "<Window><Include source=\"L" +
                                                    std::to_string(level + 1) +
                                                    ".xml\" count=\"10\"/>" + "</Window>");
  }
  Write("L6.xml", "<Window><Label text=\"leaf\"/></Window>");
  Write("FanOut.xml",
        "<Window size=\"200,100\"><VerticalLayout><Include source=\"L1.xml\" count=\"10\"/>"
        "</VerticalLayout></Window>");
  Write("Huge.xml",
        "<Window size=\"200,100\"><VerticalLayout>"
        "<Include source=\"L6.xml\" count=\"2000000000\"/></VerticalLayout></Window>");
  const struct {
    std::string skin;
    std::string message;
  } cases[] = {
      {"FanOut.xml", "FanOut.xml: the include of L"},
      {"Huge.xml", "Huge.xml: the include of L6.xml makes more than 256 includes in one skin"},
  };
  for (const auto& c : cases) {
    const SkinTest::BoundedResult result = View(c.skin);
    ExpectBounded(result, c.skin);
    EXPECT_EQ(result.exitCode, 1) << c.skin;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("more than 256 includes"), std::string::npos) << result.err;
  }
}

TEST_F(HostileSkinProgramTest, AnImageDeclaringHugeDimensionsIsRefusedUndecoded) {
  Write("bomb.png", SkinTest::BlankPng(20000, 20000));
  Write("Bomb.xml",
        "<Window size=\"200,100\"><VerticalLayout name=\"root\" bkimage=\"bomb.png\"/>"
        "</Window>");
  const SkinTest::BoundedResult result = View("Bomb.xml", {"-png=" + Path("out.png")});
  ExpectBounded(result, "20000 x 20000 PNG");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("bomb.png refused: it declares 20000 x 20000 pixels"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "VerticalLayoutUI root 0,0,200,100\n");
}

TEST_F(HostileSkinProgramTest, AnImageWhoseDataInflatesWithoutEndIsRefused) {
  // 16 x 16 pixels declared, 1 GiB of rows inside (about 1 MB on disk).
  Write("deep.png", SkinTest::OverlongPng(16, 16, size_t{1} << 30));
  Write("Deep.xml",
        "<Window size=\"200,100\"><VerticalLayout name=\"root\" bkimage=\"deep.png\"/>"
        "</Window>");
  const SkinTest::BoundedResult result = View("Deep.xml", {"-png=" + Path("out.png")});
  ExpectBounded(result, "PNG inflating to 1 GiB");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("deep.png refused: not a PNG, damaged, or larger inside"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "VerticalLayoutUI root 0,0,200,100\n");
}

TEST_F(HostileSkinProgramTest, TheImagesOfOneWindowTakeBoundedMemory) {
  // Forty different images of 4000 x 4000 pixels: 2.4 GiB decoded.
  std::string controls;
  const std::string png = SkinTest::BlankPng(4000, 4000);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "big" + std::to_string(i) + ".png";
    Write(name, png);
    controls += "<Control height=\"2\" bkimage=\"" + name + "\"/>";
  }
  Write("Many.xml",
        "<Window size=\"200,100\"><VerticalLayout>" + controls + "</VerticalLayout></Window>");
  const SkinTest::BoundedResult result = View("Many.xml", {"-png=" + Path("out.png")});
  ExpectBounded(result, "forty 4000 x 4000 images");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("big2.png refused: the window's images would take more than 128 MiB"),
            std::string::npos)
      << result.err;
}

// The PNG's width and height from its header.
std::pair<int, int> PngSize(const std::string& png) {
  auto at = [&png](size_t offset) {
    int value = 0;
    for (size_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<unsigned char>(png.at(offset + i));
    return value;
  };
  return {at(16), at(20)};
}

TEST_F(HostileSkinProgramTest, AWindowBeyondTheLargestSizeKeepsItsDefault) {
  Write("Wide.xml",
        "<Window size=\"20000,20000\" mininfo=\"20000,20000\">"
        "<VerticalLayout name=\"root\" bkcolor=\"#FF336699\"/></Window>");
  const SkinTest::BoundedResult result = View("Wide.xml", {"-png=" + Path("out.png")});
  ExpectBounded(result, "20000 x 20000 window");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("size=\"20000,20000\" refused"), std::string::npos) << result.err;
  // The previewer's own size.
  EXPECT_EQ(result.out, "VerticalLayoutUI root 0,0,600,400\n");
  EXPECT_EQ(PngSize(test::ReadFile(Path("out.png"))), (std::pair{600, 400}));
}

}  // namespace
