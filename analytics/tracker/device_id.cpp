#include "analytics/tracker/device_id.h"

#include <cstdio>

#include "platform/guid.h"

namespace keltori::tracking {

std::string NewDeviceId() {
  // The platform retries a failing random source and then falls back to a seeded generator,
  // so the id keeps its form either way.
  platform::Guid g = platform::NewRandomGuid();
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

}  // namespace keltori::tracking
