// Utils::CheckNetwork in network namespaces of its own: a probe program prints the result
// from inside them. Only 10.x addresses are used, between two namespaces made here; no
// traffic leaves them.
#include "utils/network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/network_status.h"
#include "tests/test_util.h"

namespace {

// Looks in four fixed system folders and returns the first executable match, or an empty string so
// the caller can skip.
std::string FindTool(const std::string& name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0)
      return path;
  }
  return {};
}

struct Probe {
  bool ran = false;
  uint32_t flags = 0;
  uint32_t status = 0;
};

// The probe prints one number whose low 16 bits are the connectivity flags and high 16 bits the
// status; for example 65537 gives flags 1 and status 1. A failed run or empty output leaves ran
// false.
Probe ReadProbe(const test::ProgramResult& result) {
  Probe probe;
  if (result.exitCode != 0 || result.out.empty())
    return probe;
  uint32_t value = static_cast<uint32_t>(std::stoul(result.out));
  return {true, value & 0xFFFF, value >> 16};
}

// Makes two namespaces per test, named after this process's id so parallel runs do not clash, and
// skips rather than fails when not root, when ip is missing or when namespaces cannot be made.
class NetworkNamespaces : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "network namespaces need root";
    ip_ = FindTool("ip");
    if (ip_.empty())
      GTEST_SKIP() << "no ip command";
    std::string tag = std::to_string(getpid());
    inside_ = "qv-net-" + tag + "-in";
    peer_ = "qv-net-" + tag + "-peer";
    if (Ip({"netns", "add", inside_}) != 0)
      GTEST_SKIP() << "ip netns is not available";
    // Only namespaces that were really created are recorded, so TearDown deletes none it did not
    // add.
    created_.push_back(inside_);
    ASSERT_EQ(Ip({"netns", "add", peer_}), 0);
    created_.push_back(peer_);
  }

  void TearDown() override {
    // Removing a namespace also removes the veth end inside it, and so the pair.
    for (const auto& name : created_)
      Ip({"netns", "delete", name});
  }

  // arguments is taken by value so the tool path can be put in front of it.
  int Ip(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ip_);
    return test::RunProgram(arguments).exitCode;
  }

  Probe ProbeInside() {
    // ip netns exec runs the probe inside the first namespace.
    return ReadProbe(
        test::RunProgram({ip_, "netns", "exec", inside_, test::BinPath("network-probe")}));
  }

  std::string ip_;
  std::string inside_;
  std::string peer_;
  std::vector<std::string> created_;
};

// A fresh network namespace from unshare has only the loopback device; the probe must report no
// flags and status 1.
TEST(CheckNetwork, OnlyLoopbackMeansNoConnectivity) {
  if (geteuid() != 0)
    GTEST_SKIP() << "network namespaces need root";
  std::string unshare = FindTool("unshare");
  if (unshare.empty())
    GTEST_SKIP() << "no unshare command";
  test::ProgramResult result = test::RunProgram({unshare, "--net", test::BinPath("network-probe")});
  if (result.exitCode != 0)
    GTEST_SKIP() << "unshare --net is not available: " << result.err;
  Probe probe = ReadProbe(result);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.flags, 0u);
  EXPECT_EQ(probe.status, 1u);
}

TEST_F(NetworkNamespaces, AddressWithoutDefaultRouteIsLocalThenRouteMakesItInternet) {
  std::string tag = std::to_string(getpid());
  std::string here = "qvi" + tag, there = "qvp" + tag;
  // A veth pair joins the two namespaces, one end in each, and both ends get addresses from one
  // /30 subnet.
  ASSERT_EQ(Ip({"link", "add", here, "netns", inside_, "type", "veth", "peer", "name", there,
                "netns", peer_}),
            0);
  ASSERT_EQ(Ip({"-n", inside_, "addr", "add", "10.213.7.1/30", "dev", here}), 0);
  ASSERT_EQ(Ip({"-n", peer_, "addr", "add", "10.213.7.2/30", "dev", there}), 0);
  ASSERT_EQ(Ip({"-n", inside_, "link", "set", here, "up"}), 0);
  ASSERT_EQ(Ip({"-n", peer_, "link", "set", there, "up"}), 0);

  // With an address but no default route, the result is status 2, with IPv4 limited to the local
  // network and no IPv6 traffic.
  Probe local = ProbeInside();
  ASSERT_TRUE(local.ran);
  EXPECT_EQ(local.status, 2u);
  EXPECT_EQ(local.flags,
            platform::kConnectivityIpv4LocalNetwork | platform::kConnectivityIpv6NoTraffic);

  // Adding a default route through the peer turns the same setup into status 0 with IPv4 internet,
  // though no traffic leaves the namespaces.
  ASSERT_EQ(Ip({"-n", inside_, "route", "add", "default", "via", "10.213.7.2"}), 0);
  Probe internet = ProbeInside();
  ASSERT_TRUE(internet.ran);
  EXPECT_EQ(internet.status, 0u);
  EXPECT_EQ(internet.flags,
            platform::kConnectivityIpv4Internet | platform::kConnectivityIpv6NoTraffic);
}

}  // namespace
