// The X atoms the backend's pieces speak in, interned in one round trip when the display
// opens. The backend owns the one instance; it never changes after that, so any thread may
// read it.
#pragma once

#include <X11/Xlib.h>

#include <iterator>
#include <utility>

#include "platform/x11/x11_backend.h"

namespace platform::x11 {

struct X11Backend::Atoms {
  // One round trip for all of them.
  explicit Atoms(Display* display) {
    // Each name sits beside a pointer to the member that receives its atom, so adding an atom
    // takes one table entry and one member, with no change to the loops below.
    static constexpr std::pair<const char*, Atom Atoms::*> kNames[] = {
        {"WM_PROTOCOLS", &Atoms::wmProtocols},
        {"WM_DELETE_WINDOW", &Atoms::wmDeleteWindow},
        {"_NET_SUPPORTED", &Atoms::netSupported},
        {"_NET_SUPPORTING_WM_CHECK", &Atoms::netSupportingWmCheck},
        {"_NET_WM_MOVERESIZE", &Atoms::netMoveResize},
        {"_NET_ACTIVE_WINDOW", &Atoms::netActiveWindow},
        {"_NET_WM_ICON", &Atoms::netWmIcon},
        {"_NET_WM_NAME", &Atoms::netWmName},
        {"_NET_WM_PID", &Atoms::netWmPid},
        {"_NET_STARTUP_ID", &Atoms::netStartupId},
        {"_NET_STARTUP_INFO_BEGIN", &Atoms::netStartupInfoBegin},
        {"_NET_STARTUP_INFO", &Atoms::netStartupInfo},
        {"_NET_WORKAREA", &Atoms::netWorkArea},
        {"_NET_WM_WINDOW_TYPE", &Atoms::netWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::netTypeNormal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &Atoms::netTypeDialog},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &Atoms::netTypePopupMenu},
        {"_NET_WM_CM_S0", &Atoms::netCompositor},
        {"_MOTIF_WM_HINTS", &Atoms::motifHints},
        {"CLIPBOARD", &Atoms::clipboard},
        {"UTF8_STRING", &Atoms::utf8String},
        {"TARGETS", &Atoms::targets},
        {"_QUORVANE_CLIPBOARD", &Atoms::transfer},
        {"_QUORVANE_MESSAGE", &Atoms::message},
    };
    // The count follows the table's length, so the name and atom arrays below always match it.
    constexpr int kCount = static_cast<int>(std::size(kNames));
    // XInternAtoms takes non-const char*, so the literal names are cast to fit that signature.
    char* names[kCount];
    Atom atoms[kCount] = {};
    for (int i = 0; i < kCount; ++i)
      names[i] = const_cast<char*>(kNames[i].first);
    // With only_if_exists False, the server creates any name it does not know yet, so each member
    // gets a real atom rather than None.
    XInternAtoms(display, names, kCount, False, atoms);
    // Through the member pointer, atoms[i] lands in the member paired with kNames[i].
    for (int i = 0; i < kCount; ++i)
      this->*kNames[i].second = atoms[i];
  }
  // The zero here is None; the constructor overwrites every one of these members.
  Atom wmProtocols = 0, wmDeleteWindow = 0, netSupported = 0, netSupportingWmCheck = 0,
       netMoveResize = 0, netActiveWindow = 0, netWmIcon = 0, netWmName = 0, netWmPid = 0,
       netStartupId = 0, netStartupInfoBegin = 0, netStartupInfo = 0, netWorkArea = 0,
       netWindowType = 0, netTypeNormal = 0, netTypeDialog = 0, netTypePopupMenu = 0,
       netCompositor = 0, motifHints = 0, clipboard = 0, utf8String = 0, targets = 0, transfer = 0,
       message = 0;
};

}  // namespace platform::x11
