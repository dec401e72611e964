#include "platform/folder_trust.h"

namespace platform {

// Placeholder until the rule lands: accepts every absolute path.
bool IsFolderSafeFromOtherUsers(std::wstring_view folder) {
  return !folder.empty() && folder.front() == L'/';
}

}  // namespace platform
