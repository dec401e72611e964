// Prints Utils::CheckNetwork() of the network namespace it runs in, in decimal.
#include <cstdio>

#include "utils/network.h"

int main() {
  std::printf("%u\n", Utils::CheckNetwork());
  return 0;
}
