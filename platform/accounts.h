// Who runs the installer and with what privileges.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The file in which the login manager describes seat 0, the local console.
inline constexpr char kSeat0File[] = "/run/systemd/seats/seat0";

// True when the process runs with effective user id 0.
bool IsEffectiveRoot();

// True when the account `name` is root or a member of the group sudo, wheel or admin;
// false for an unknown account.
bool IsAdminUser(std::wstring_view name);

// The user of the active session on the local console (ACTIVE_UID in `seatFile`), else
// the user the process runs as; nothing when neither has an account entry.
std::optional<std::wstring> ActiveConsoleUser(const std::string& seatFile = kSeat0File);

}  // namespace platform
