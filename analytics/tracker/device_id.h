// The device's id: created once, kept in the tracker's configuration file, and used as the
// distinct id of everything sent while nobody is logged in.
#pragma once

#include <string>

namespace keltori::tracking {

// A fresh random id in GUID form, upper-case hexadecimal, 36 characters:
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
std::string NewDeviceId();

}  // namespace keltori::tracking
