// Sets (or, with std::nullopt, removes) an environment variable for the life of the object
// and puts the previous state back afterwards.
#pragma once

#include <optional>
#include <string>

namespace test {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace test
