// Where a running installer tells a second start which window is its own: a small file
// beside the instance lock in the user's private runtime folder (UserRuntimeFolder), holding
// the window's native id. Only this user can write there; a reader still checks what the id
// names before it acts on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Records `nativeWindow` under `name` ("<runtime dir>/<name>.window"); false when it cannot
// be written.
bool RecordInstanceWindow(const std::wstring& name, uint64_t nativeWindow);

// The window recorded under `name`: none when there is no record, or it is not a regular
// file of this user holding a number.
std::optional<uint64_t> RecordedInstanceWindow(const std::wstring& name);

// Removes the record under `name`, when there is one.
void ForgetInstanceWindow(const std::wstring& name);

}  // namespace platform
