/*
 * Loads the window module embedded in the executable on demand, and gives one user-facing line
 * saying why it cannot be used. Api runs Load once and caches the result, null included, so a
 * failure is never retried and Problem keeps its first reason. Load reads the module's
 * needed-library list from the embedded image and probes each library with dlopen through
 * MissingLibraries. Only when nothing is missing does it load the image from memory, look up the C
 * entry point and ask for the table of the expected version. Every failure message ends with the
 * hint to install silently.
 */
#include "app/window_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <string_view>

#include "platform/elf_needed.h"
#include "platform/embedded_resource.h"
#include "platform/memory_library.h"

namespace {

constexpr char kWithoutWindow[] = "; install without a window with -silent=true";

// Joins with commas: {"a.so", "b.so"} becomes "a.so, b.so", and an empty list gives an empty
// string.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names)
    joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

WindowModule& WindowModule::Instance() {
  static WindowModule module;
  return module;
}

const QuorvaneWindowApi* WindowModule::Api() {
  if (!tried_) {
    tried_ = true;
    api_ = Load();
  }
  return api_;
}

std::vector<std::string> WindowModule::MissingLibraries(const std::vector<std::string>& libraries) {
  std::vector<std::string> missing;
  for (const std::string& library : libraries) {
    // What loads stays loaded: the module needs it next, and unloading it would only run its
    // constructors twice. What does not load is named by the dynamic linker: the library
    // itself, or the one of its own needs that is missing.
    if (dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL))
      continue;
    // The dynamic linker's message begins with the file it could not find, before a colon.
    // "libfoo.so.1: cannot open shared object file" yields "libfoo.so.1", and a path such as
    // "/usr/lib/libbar.so: ..." is cut after its last slash to "libbar.so". A message without a
    // colon, or no message at all, keeps the requested library's name.
    const char* error = dlerror();
    std::string name = library;
    if (error) {
      const std::string_view text(error);
      const std::string_view file = text.substr(0, text.find(':'));
      const size_t slash = file.rfind('/');
      if (!file.empty() && text.find(':') != std::string_view::npos)
        name = std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
    }
    // Several libraries can lack the same dependency, so each name is listed only once.
    if (std::find(missing.begin(), missing.end(), name) == missing.end())
      missing.push_back(name);
  }
  return missing;
}

const QuorvaneWindowApi* WindowModule::Load() {
  std::span<const std::byte> image =
      platform::FindEmbeddedResource(kWindowModuleResourceType, kWindowModuleResourceId);
  std::optional<std::vector<std::string>> needed = platform::ElfNeededLibraries(image);
  // Any failure to read a needed-library list is reported as the window not being built into the
  // file.
  if (!needed) {
    problem_ = std::string("the installer window is not built into this file") + kWithoutWindow;
    return nullptr;
  }
  const std::vector<std::string> missing = MissingLibraries(*needed);
  if (!missing.empty()) {
    problem_ =
        "the installer window needs libraries this system does not have: " + JoinNames(missing) +
        kWithoutWindow;
    return nullptr;
  }
  std::string error;
  // An empty error falls back to blaming the build. That also covers a module that loads but lacks
  // the entry point or refuses kQuorvaneWindowApiVersion.
  void* handle = platform::LoadLibraryFromMemory(image, "quorvane-window.so", error);
  auto entry =
      handle ? reinterpret_cast<QuorvaneWindowApiEntry>(dlsym(handle, kQuorvaneWindowApiEntryName))
             : nullptr;
  const QuorvaneWindowApi* api = entry ? entry(kQuorvaneWindowApiVersion) : nullptr;
  if (!api) {
    problem_ = "the installer window cannot be loaded (" +
               (error.empty() ? std::string("not this build's window module") : error) + ")" +
               kWithoutWindow;
  }
  return api;
}
