#include "analytics/core/sdk.h"

namespace analytics_core {

// Bodies follow; until then the core accepts nothing.
bool Sdk::Init(const std::string&, const std::string&, const std::string&, bool) {
  return false;
}
bool Sdk::Track(const std::string&, const PropertiesNode&) {
  return false;
}
bool Sdk::Login(const std::string&) {
  return false;
}
bool Sdk::TrackInstallation(const std::string&, const PropertiesNode&) {
  return false;
}
bool Sdk::ProfileSet(const PropertiesNode&) {
  return false;
}
bool Sdk::ProfileSet(const std::string&, const std::string&) {
  return false;
}
bool Sdk::ProfileSet(const std::string&, int32_t) {
  return false;
}
bool Sdk::ProfileSet(const std::string&, double) {
  return false;
}
bool Sdk::ProfileSetOnce(const PropertiesNode&) {
  return false;
}
bool Sdk::ProfileSetOnce(const std::string&, const std::string&) {
  return false;
}
bool Sdk::ProfileSetOnce(const std::string&, int32_t) {
  return false;
}
bool Sdk::ProfileSetOnce(const std::string&, double) {
  return false;
}
bool Sdk::ProfileIncrement(const PropertiesNode&) {
  return false;
}
bool Sdk::ProfileIncrement(const std::string&, int32_t) {
  return false;
}
bool Sdk::ProfileAppend(const std::string&, const std::string&) {
  return false;
}
void Sdk::RegisterSuperProperties(const PropertiesNode&) {}
void Sdk::ClearSuperProperties() {}
bool Sdk::Flush() {
  return false;
}
void Sdk::Shutdown() {}
bool Sdk::LastUploadSucceeded() {
  return false;
}

}  // namespace analytics_core
