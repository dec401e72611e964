/*
 * Loads a shared library from an image held in memory by writing it to a file and opening that
 * file with dlopen, which binds every symbol at once and keeps them local. The image goes first to
 * an anonymous memory file, opened through /proc/self/fd. Only when that route is unavailable and
 * left no error does loading fall back to a fresh private folder under the user's temp folder,
 * which is removed once dlopen has returned. The error text is cleared on entry and holds a reason
 * whenever the result is null.
 */
#include "platform/memory_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/temp_folder.h"
#include "platform/text_encoding.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Retries on EINTR and continues after short writes. Gives false on any other error or on a write
// of zero bytes.
bool WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

void* Open(const std::string& path, std::string& error) {
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
  // call; RTLD_LOCAL keeps the symbols out of lookups for libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "dlopen failed";
  }
  return handle;
}

// Through an anonymous memory file; null (error untouched) when memfd or /proc is missing.
void* LoadThroughMemoryFile(std::span<const std::byte> image, const char* name,
                            std::string& error) {
  UniqueFd fd(memfd_create(name, MFD_CLOEXEC));
  if (fd.Get() < 0)
    return nullptr;
  if (!WriteAll(fd.Get(), image)) {
    error = std::string("cannot write the module: ") + std::strerror(errno);
    return nullptr;
  }
  // This path names the file only while fd is open, which is why fd stays alive until Open
  // returns.
  const std::string path = "/proc/self/fd/" + std::to_string(fd.Get());
  // If /proc cannot be reached, the function returns null with error untouched, so the caller
  // falls back to a file.
  if (access(path.c_str(), R_OK) != 0)
    return nullptr;
  return Open(path, error);
}

void* LoadThroughPrivateFile(std::span<const std::byte> image, const char* name,
                             std::string& error) {
  const std::wstring folder = CreateFreshPrivateFolder(UserTempFolder() + L"/quorvane-module.");
  if (folder.empty()) {
    error = "cannot create a private folder for the module";
    return nullptr;
  }
  const std::filesystem::path dir(NativePath(folder));
  const std::filesystem::path file = dir / name;
  void* handle = nullptr;
  {
    // O_EXCL with O_NOFOLLOW refuses an existing file or link. The inner scope closes the
    // descriptor before dlopen opens the file.
    UniqueFd fd(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
    if (fd.Get() < 0 || !WriteAll(fd.Get(), image))
      error = std::string("cannot write the module: ") + std::strerror(errno);
  }
  // The caller cleared error, so an empty error here means the module was written.
  if (error.empty())
    handle = Open(file.string(), error);
  std::error_code ignored;
  // The folder is removed whatever happened; a library already loaded stays mapped after its file
  // is gone.
  std::filesystem::remove_all(dir, ignored);
  return handle;
}

}  // namespace

void* LoadLibraryFromMemory(std::span<const std::byte> image, const char* name,
                            std::string& error) {
  error.clear();
  if (void* handle = LoadThroughMemoryFile(image, name, error))
    return handle;
  // A non-empty error means the memory file existed but writing or dlopen failed, so that failure
  // is reported instead of being retried through a file.
  if (!error.empty())
    return nullptr;
  return LoadThroughPrivateFile(image, name, error);
}

}  // namespace platform
