// The CLIPBOARD selection: text we offer to other programs, and text we ask them for.
#include <X11/Xatom.h>

#include <chrono>

#include <poll.h>

#include "platform/text_encoding.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_backend.h"

namespace platform::x11 {
namespace {

// How long a paste waits for the program that owns the clipboard.
constexpr auto kClipboardWait = std::chrono::milliseconds(500);

}  // namespace

void X11Backend::SetClipboardText(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  // The text is kept as UTF-8 so AnswerSelectionRequest can hand out its bytes unchanged; once
  // another client takes ownership, HandleEvent clears it on the SelectionClear.
  clipboard_ = WideToUtf8(text);
  XSetSelectionOwner(display_, atoms_->clipboard, clipboardOwner_, CurrentTime);
  XFlush(display_);
}

std::wstring X11Backend::ClipboardText() {
  std::lock_guard lock(mutex_);
  const Window owner = XGetSelectionOwner(display_, atoms_->clipboard);
  if (owner == None) {
    WakeIfQueued();
    return {};
  }
  // We own it, so clipboard_ is read directly. Asking ourselves would only time out, because
  // requests are answered by ProcessEvents, which needs the mutex held here.
  if (owner == clipboardOwner_)
    return Utf8ToWide(clipboard_);
  // Asks the owner to write the text as UTF8_STRING into the transfer property of clipboardOwner_
  // and then send a SelectionNotify.
  XConvertSelection(display_, atoms_->clipboard, atoms_->utf8String, atoms_->transfer,
                    clipboardOwner_, CurrentTime);
  XFlush(display_);
  const auto deadline = std::chrono::steady_clock::now() + kClipboardWait;
  std::wstring text;
  XEvent event;
  while (true) {
    // Checking also reads the connection, so other events collect in Xlib's queue meanwhile; the
    // WakeIfQueued calls make sure the loop still handles them.
    if (XCheckTypedWindowEvent(display_, clipboardOwner_, SelectionNotify, &event)) {
      // Property None means the owner refused the conversion, and the text stays empty.
      if (event.xselection.property != None) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reads up to 1 << 20 32-bit units and deletes the property once read (True); only 8-bit
        // data is taken as text.
        if (XGetWindowProperty(display_, clipboardOwner_, atoms_->transfer, 0, 1 << 20, True,
                               AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
            data) {
          if (format == 8)
            text = Utf8ToWide(std::string_view(reinterpret_cast<char*>(data), items));
          XFree(data);
        }
      }
      break;
    }
    // The mutex stays held for the whole wait, so ProcessEvents cannot run until the paste ends or
    // the wait times out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
  WakeIfQueued();
  return text;
}

void X11Backend::AnswerSelectionRequest(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  // A requestor that names no property gets the data in a property named after the target.
  const Atom property = request.property != None ? request.property : request.target;
  if (request.selection == atoms_->clipboard) {
    // TARGETS gets the three offered atoms. UTF8_STRING and STRING both get clipboard_'s UTF-8
    // bytes, typed as asked. Any other target or selection leaves property None, which tells the
    // requestor it was refused.
    if (request.target == atoms_->targets) {
      Atom offered[] = {atoms_->targets, atoms_->utf8String, XA_STRING};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 3);
      reply.xselection.property = property;
    } else if (request.target == atoms_->utf8String || request.target == XA_STRING) {
      XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(clipboard_.data()),
                      static_cast<int>(clipboard_.size()));
      reply.xselection.property = property;
    }
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
}

}  // namespace platform::x11
