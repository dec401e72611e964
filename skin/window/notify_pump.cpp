/*
 * Keeps a flat list of handlers keyed by notification type and control name, searched in order.
 * Adding first removes any entry of the same pair, so each pair holds at most one handler.
 * Dispatch tries the sender's own name, then the empty name as a wildcard for the type.
 */
#include "skin/window/notify_pump.h"

#include <algorithm>

#include "skin/core/control.h"

namespace SkinUI {

void CNotifyPump::AddNotifyHandler(std::wstring_view type, std::wstring_view controlName,
                                   Handler handler) {
  // Removing first keeps the pair unique, so the first match Find returns is the only one.
  RemoveNotifyHandler(type, controlName);
  entries_.push_back({std::wstring(type), std::wstring(controlName), std::move(handler)});
}

bool CNotifyPump::RemoveNotifyHandler(std::wstring_view type, std::wstring_view controlName) {
  return std::erase_if(entries_, [&](const Entry& e) {
           return e.type == type && e.controlName == controlName;
         }) > 0;
}

const CNotifyPump::Entry* CNotifyPump::Find(std::wstring_view type,
                                            std::wstring_view controlName) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.type == type && e.controlName == controlName;
  });
  return it != entries_.end() ? &*it : nullptr;
}

bool CNotifyPump::NotifyPump(TSkinNotify& msg) {
  const Entry* entry = nullptr;
  if (msg.sender != nullptr && !msg.sender->GetName().empty())
    entry = Find(msg.type, msg.sender->GetName());
  // A sender without a name, or without an exact entry, falls back to the type's wildcard: a
  // "click" from "okbtn" with only ("click", "") registered reaches that handler.
  if (entry == nullptr)
    entry = Find(msg.type, {});
  if (entry == nullptr || !entry->handler)
    return false;
  // A copy: the handler may change the table (or end the window) while it runs.
  const Handler handler = entry->handler;
  handler(msg);
  return true;
}

}  // namespace SkinUI
