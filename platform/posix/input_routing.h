// Turns input taken from a thread's queue into the messages its windows get: pointer input
// goes to the capture window, keys to the focus window, a hidden or disabled window gets
// none, and the window the pointer left gets kWmMouseLeave.
#pragma once

#include "platform/posix/thread_queue.h"
#include "platform/window_system.h"

namespace platform {

// Appends the messages for `input` to `queue.routed`. Owning thread only.
void RouteInput(ThreadQueue& queue, const Message& input);

bool IsPointerMessage(uint32_t message);
bool IsKeyMessage(uint32_t message);

}  // namespace platform
