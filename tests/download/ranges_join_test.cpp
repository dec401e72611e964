// Joining the parts of a package: in the kernel, and through a buffer where the kernel cannot.
#include "download/part_joiner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

platform::UniqueFd Open(const std::string& path, int flags) {
  return platform::UniqueFd(::open(path.c_str(), flags | O_CLOEXEC));
}

// The part files are open for appending, as the downloader writes them; the sizes straddle
// the 1 MiB block and include an empty part.
TEST(PartJoiner, AppendsTheWholeSourceAfterTheTarget) {
  struct Case {
    size_t head;
    size_t tail;
  } cases[] = {{0, 0}, {5, 0}, {0, 3}, {1048576, 1048577}, {123457, 3 * 1048576 + 11}};
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.head) + " + " + std::to_string(c.tail));
    const std::string head = test::PatternContent(c.head, 1);
    const std::string tail = test::PatternContent(c.tail, 2);
    test::WriteFile(dir / "part_0", head);
    test::WriteFile(dir / "part_1", tail);
    platform::UniqueFd target = Open(dir / "part_0", O_WRONLY | O_APPEND);
    platform::UniqueFd source = Open(dir / "part_1", O_RDONLY);
    ASSERT_TRUE(target && source);

    EXPECT_EQ(PartJoiner::Append(target.Get(), source.Get()), static_cast<int64_t>(c.tail));

    target.Reset();
    EXPECT_TRUE(test::ReadFile(dir / "part_0") == head + tail);
    EXPECT_TRUE(test::ReadFile(dir / "part_1") == tail) << "the source is left as it was";
  }
}

// The buffered copy the join falls back to: offsets on both sides, a source that ends before
// the length asked for, and a target it cannot write.
TEST(PartJoiner, CopiesByBlocksWhereTheKernelCannot) {
  test::TempDir dir;
  const std::string source = test::PatternContent(2 * 1048576 + 5, 3);
  test::WriteFile(dir / "source", source);
  platform::UniqueFd in = Open(dir / "source", O_RDONLY);
  ASSERT_TRUE(in);
  struct Case {
    const char* name;
    int64_t targetOffset;
    int64_t sourceOffset;
    int64_t length;
    int64_t copied;
  } cases[] = {
      {"all of it", 0, 0, static_cast<int64_t>(source.size()), static_cast<int64_t>(source.size())},
      {"from the middle to behind kept bytes", 7, 1048570, 1048580, 1048580},
      {"past the end of the source", 3, 2 * 1048576, 1048576, 5},
      {"nothing", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept(static_cast<size_t>(c.targetOffset), 'k');
    test::WriteFile(dir / "target", kept);
    platform::UniqueFd out = Open(dir / "target", O_WRONLY);
    ASSERT_TRUE(out);

    EXPECT_EQ(
        PartJoiner::CopyByBlocks(out.Get(), c.targetOffset, in.Get(), c.sourceOffset, c.length),
        c.copied);

    out.Reset();
    EXPECT_TRUE(
        test::ReadFile(dir / "target") ==
        kept + source.substr(static_cast<size_t>(c.sourceOffset), static_cast<size_t>(c.copied)));
  }
  platform::UniqueFd readOnly = Open(dir / "target", O_RDONLY);
  EXPECT_EQ(PartJoiner::CopyByBlocks(readOnly.Get(), 0, in.Get(), 0, 10), -1);
}

}  // namespace
