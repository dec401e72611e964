/*
 * Tests that an embedded resource is found byte for byte by its type and id, and that the
 * installer binary carries the shipped skin archive. AsString turns the returned byte span into a
 * string so it can be compared with the fixture.
 */
#include "platform/embedded_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "skin/archive/skin_archive.h"
#include "tests/skin/skin_archive_support.h"
#include "tests/test_util.h"

namespace {

std::string AsString(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// This test program embeds the archive fixture as ZIPRES 147, the way the installer
// embeds its skin.
TEST(EmbeddedResourceTest, FindsTheResourceByTypeAndId) {
  EXPECT_EQ(AsString(platform::FindEmbeddedResource("ZIPRES", 147)),
            test::FixtureArchive("archive"));
  EXPECT_TRUE(platform::FindEmbeddedResource("ZIPRES", 148).empty());
  // The type name is matched case for case: the lowercase spelling finds nothing.
  EXPECT_TRUE(platform::FindEmbeddedResource("zipres", 147).empty());
  EXPECT_TRUE(platform::FindEmbeddedResource("", 147).empty());
}

TEST(EmbeddedResourceTest, InstallerCarriesTheShippedSkin) {
  const std::string skin = test::ReadFile(QUORVANE_SKIN_ARCHIVE);
  const auto archive = SkinUI::SkinArchive::Open(skin.data(), skin.size());
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->Find(L"MainWnd.xml"));
  const std::string installer = test::ReadFile(test::BinPath("quorvane-setup"));
  // The whole archive must appear as one unbroken run of bytes inside the installer.
  EXPECT_NE(installer.find(skin), std::string::npos);
}

}  // namespace
