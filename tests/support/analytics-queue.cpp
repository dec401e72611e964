// A short-lived program that uses the analytics core the way an installer run does:
//   analytics-queue DATA_FOLDER COLLECTOR_URL FIRST COUNT
// queues COUNT "Queued" records numbered FIRST, FIRST+1, ... in property "n", flushes once,
// prints "flush=1" or "flush=0", shuts the core down and exits 0 (2 for bad arguments).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analytics/core/sdk.h"

int main(int argc, char** argv) {
  if (argc != 5)
    return 2;
  const std::string dataFolder = argv[1];
  const std::string url = argv[2];
  const int first = std::atoi(argv[3]);
  const int count = std::atoi(argv[4]);
  if (!analytics_core::Sdk::Init(dataFolder, url, "device-1", false))
    return 2;
  for (int n = first; n < first + count; ++n) {
    analytics_core::PropertiesNode properties;
    properties.SetNumber("n", n);
    analytics_core::Sdk::Track("Queued", properties);
  }
  std::printf("flush=%d\n", analytics_core::Sdk::Flush() ? 1 : 0);
  analytics_core::Sdk::Shutdown();
  return 0;
}
