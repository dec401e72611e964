/*
 * Drops nested objects by giving SetObject an empty body.
 */
#include "analytics/core/properties_node.h"

namespace analytics_core {

void PropertiesNode::SetObject(const std::string&, const utils::ObjectNode&) {}

}  // namespace analytics_core
