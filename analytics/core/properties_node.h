// The properties of one analytics call: an ObjectNode that holds no nested objects, so its
// object setter does nothing.
#pragma once

#include <string>

#include "analytics/core/object_node.h"

namespace analytics_core {

class PropertiesNode : public utils::ObjectNode {
 public:
  void SetObject(const std::string& key, const utils::ObjectNode& value) override;
};

}  // namespace analytics_core
