#include "platform/posix/input_routing.h"

#include "platform/posix/window_registry.h"

namespace platform {
namespace {

bool TakesInput(HWND window) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(window);
  return record && !record->destroying && record->visible && record->enabled;
}

// A client point of `from` in the client coordinates of `to`.
intptr_t TranslatePoint(HWND from, HWND to, intptr_t lParam) {
  auto& registry = WindowRegistry::Instance();
  std::shared_ptr<WindowRecord> source = registry.Find(from);
  std::shared_ptr<WindowRecord> target = registry.Find(to);
  if (!source || !target)
    return lParam;
  return MakeLParam(LParamX(lParam) + source->rect.left - target->rect.left,
                    LParamY(lParam) + source->rect.top - target->rect.top);
}

void RoutePointer(ThreadQueue& queue, Message message) {
  ThreadInputState& input = queue.input;
  if (input.capture && IsWindow(input.capture)) {
    // While captured the pointer never leaves: everything goes to the capture window.
    if (message.message == kWmMouseLeave)
      return;
    if (message.window != input.capture) {
      if (message.message != kWmMouseWheel)  // wheel positions are screen coordinates
        message.lParam = TranslatePoint(message.window, input.capture, message.lParam);
      message.window = input.capture;
    }
  } else if (message.message == kWmMouseLeave) {
    if (input.hover != message.window)
      return;  // it left before, or never entered
    input.hover = nullptr;
  } else if (message.window != input.hover) {
    if (input.hover && TakesInput(input.hover))
      queue.routed.push_back({input.hover, kWmMouseLeave, 0, 0});
    input.hover = message.window;
  }
  if (TakesInput(message.window))
    queue.routed.push_back(message);
}

void RouteKey(ThreadQueue& queue, Message message) {
  if (queue.input.focus && IsWindow(queue.input.focus))
    message.window = queue.input.focus;
  if (TakesInput(message.window))
    queue.routed.push_back(message);
}

}  // namespace

bool IsPointerMessage(uint32_t message) {
  return (message >= kWmMouseMove && message <= kWmMouseWheel) || message == kWmMouseLeave ||
         message == kWmMouseHover;
}

bool IsKeyMessage(uint32_t message) {
  return message >= kWmKeyDown && message <= kWmSysKeyUp;
}

void RouteInput(ThreadQueue& queue, const Message& input) {
  if (IsPointerMessage(input.message))
    RoutePointer(queue, input);
  else if (IsKeyMessage(input.message))
    RouteKey(queue, input);
  else if (TakesInput(input.window))
    queue.routed.push_back(input);
}

}  // namespace platform
