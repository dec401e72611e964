// The folders the installer's records live in, as the desktop system names them, mapped to
// their Linux counterparts. Environment values that are empty count as unset; XDG folders
// given as relative paths are ignored, as the XDG base-directory rules ask.
#pragma once

#include <string>

namespace platform {

// $HOME, else the home folder of the effective user's account entry; "" when neither exists.
std::wstring HomeFolder();

// ${XDG_CONFIG_HOME:-$HOME/.config}
std::wstring ConfigHomeFolder();

// Roaming application data: $APPDATA when set, else ConfigHomeFolder().
std::wstring AppDataFolder();

// Local application data: ${XDG_DATA_HOME:-$HOME/.local/share}
std::wstring LocalAppDataFolder();

// Program files (32-bit and native alike): /opt for the superuser, else LocalAppDataFolder().
std::wstring ProgramFilesFolder();

// Documents shared by all users: /var/tmp
std::wstring SharedDocumentsFolder();

}  // namespace platform
