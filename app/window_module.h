// The installer's window module: built into the executable as a resource and loaded at the
// first need of a window, so that a run without one never touches the window libraries.
#pragma once

#include <string>
#include <vector>

#include "app/window_module_api.h"

inline constexpr char kWindowModuleResourceType[] = "MODULE";
inline constexpr int kWindowModuleResourceId = 1;

class WindowModule {
 public:
  static WindowModule& Instance();

  // The module's functions, loaded at the first call; null when it cannot be loaded here
  // (Problem says why).
  const QuorvaneWindowApi* Api();
  // One line for the user: which libraries are missing (all of them), or what else failed.
  const std::string& Problem() const { return problem_; }

  // What the dynamic linker misses when it loads `libraries` (sonames) here: each library
  // that is not there, and each that is there but lacks one of its own needs, by that
  // need's name.
  static std::vector<std::string> MissingLibraries(const std::vector<std::string>& libraries);

 private:
  WindowModule() = default;
  const QuorvaneWindowApi* Load();

  bool tried_ = false;
  const QuorvaneWindowApi* api_ = nullptr;
  std::string problem_;
};
