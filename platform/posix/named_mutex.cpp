#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/text_encoding.h"

namespace platform {

std::wstring UserRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime)
    return FromNativePath(runtime);
  std::wstring folder = L"/tmp/quorvane-" + std::to_wstring(geteuid());
  return CreatePrivateFolder(folder) ? folder : std::wstring();
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::wstring& name) {
  std::wstring folder = UserRuntimeFolder();
  if (folder.empty())
    return nullptr;
  std::string path = NativePath(JoinPath(folder, name + L".lock"));
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd)
    return nullptr;
  while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR)
      return nullptr;  // EWOULDBLOCK: another process holds it
  }
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(fd)));
}

NamedMutex::~NamedMutex() {
  ::flock(lock_.Get(), LOCK_UN);
}

}  // namespace platform
