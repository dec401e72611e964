// Skin archives for the tests: the packed fixtures, and archives packed on the spot.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace test {

// The bytes of tests/fixtures/skins/<name>/ as the build packed it.
inline std::string FixtureArchive(const std::string& name) {
  return ReadFile(std::string(QUORVANE_FIXTURES_DIR) + "/" + name + ".7z");
}

// Packs everything in `folder` the way the build packs a skin (or with the given 7z
// switches); "" when 7z failed.
inline std::string PackFolder(const std::string& folder,
                              const std::vector<std::string>& switches = {"-m0=lzma2", "-ms=on",
                                                                          "-mx=9"}) {
  const std::string archive = folder + ".7z";
  std::vector<std::string> argv = {QUORVANE_7Z, "a", "-t7z", "-bso0", "-bsp0"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.push_back(archive);
  argv.push_back(".");
  const ProgramResult packed = RunProgram(argv, {}, folder);
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  return packed.exitCode == 0 ? ReadFile(archive) : std::string();
}

}  // namespace test
