// Turns input taken from a thread's queue into the messages its windows get: pointer input
// goes to the capture window, keys to the focus window, a hidden, disabled or minimised
// window gets none, and the window the pointer left gets kWmMouseLeave. A left press on the
// caption or a border of a top-level window moves or resizes it until the button is up.
#pragma once

#include <optional>

#include "platform/posix/thread_queue.h"
#include "platform/window_system.h"

namespace platform {

// Appends the messages for `input` to `queue.routed`. `screen` is where the pointer was for
// pointer input (else it is worked out from the client point in lParam). Owning thread only.
void RouteInput(ThreadQueue& queue, const Message& input,
                std::optional<Point> screen = std::nullopt);
// A message from another program: routed like input when the window allows its number.
void RouteExternalMessage(ThreadQueue& queue, const Message& message);

bool IsPointerMessage(uint32_t message);
bool IsKeyMessage(uint32_t message);

// The cursor the desktop shows over a hit-test area: sizing arrows over the borders.
Cursor CursorForHitTest(intptr_t hitTest);
// Ends a move or resize that follows the pointer, telling the window (kWmExitSizeMove)
// when it still exists.
void EndSizeMove(ThreadQueue& queue);

}  // namespace platform
