// CNotifyPump: a table that routes a window's notifications to handlers by notification
// type and sender name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/core/skin_types.h"

namespace SkinUI {

class CNotifyPump {
 public:
  using Handler = std::function<void(TSkinNotify&)>;

  CNotifyPump() = default;
  virtual ~CNotifyPump() = default;
  CNotifyPump(const CNotifyPump&) = delete;
  CNotifyPump& operator=(const CNotifyPump&) = delete;

  // Routes notifications of `type` from the control named `controlName` (empty: from any
  // control) to `handler`, replacing an earlier handler of the same pair.
  void AddNotifyHandler(std::wstring_view type, std::wstring_view controlName, Handler handler);
  bool RemoveNotifyHandler(std::wstring_view type, std::wstring_view controlName);

  // Calls the handler of the notification's type and sender name, or else the one of its
  // type for any control; true when one was called.
  bool NotifyPump(TSkinNotify& msg);

 private:
  struct Entry {
    std::wstring type;
    std::wstring controlName;
    Handler handler;
  };

  const Entry* Find(std::wstring_view type, std::wstring_view controlName) const;

  std::vector<Entry> entries_;
};

}  // namespace SkinUI
