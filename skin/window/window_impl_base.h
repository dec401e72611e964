// WindowImplBase: a window whose whole surface is a skin. When the window is created it
// loads its skin (OnCreate), and then it routes its messages to the handlers below, lets
// the caption drag the window, gives it rounded corners and answers the standard title-bar
// buttons ("closebtn", "minbtn", "maxbtn", "restorebtn").
//
// Message handlers take `handled` as false and set it when they handle the message; what
// none handles goes to HandleCustomMessage, then to the window's CSkinManagerUI, then to
// the window system's default handling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "skin/core/skin_manager.h"
#include "skin/core/skin_types.h"
#include "skin/window/notify_pump.h"
#include "skin/window/window_wnd.h"

namespace SkinUI {

// Where a window's skin comes from (GetResourceType).
enum ResourceType : int {
  kResourceFile = 1,         // skin files in the resource folder
  kResourceZip = 2,          // an archive file in the resource folder (GetZipFileName)
  kResourceXml = 3,          // the skin document built into the executable as "xml" GetSkinFile
  kResourceZipResource = 4,  // the archive built into the executable as "ZIPRES" GetResourceId
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  // What happens when a window's skin does not build: by default the text ("加载资源文件失败",
  // then a line with the skin file and the cause) is shown in an error message box and the
  // process ends with exit code 1. A handler that returns makes the window's creation fail
  // instead.
  using SkinFailureHandler = std::function<void(std::wstring_view text, std::wstring_view caption)>;
  // Replaces the handler (an empty one restores the default); returns the previous one.
  static SkinFailureHandler SetSkinFailureHandler(SkinFailureHandler handler);

  WindowImplBase();
  ~WindowImplBase() override;

  CSkinManagerUI& GetManager() { return manager_; }
  const CSkinManagerUI& GetManager() const { return manager_; }

  virtual void InitWindow() {}

  // INotifyUI: through the notification table ("click" reaches OnClick).
  void Notify(TSkinNotify& msg) override;
  // IMessageFilterUI: Enter and Escape key-downs of an enabled window go to
  // ResponseDefaultKeyEvent.
  intptr_t MessageHandler(uint32_t message, uintptr_t wParam, intptr_t lParam,
                          bool& handled) override;
  // IDialogBuilderCallback: no controls of its own.
  std::unique_ptr<CControlUI> CreateControl(std::wstring_view element) override;

 protected:
  // --- The skin's location.
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  virtual int GetResourceType() const { return kResourceFile; }
  virtual std::wstring GetZipFileName() const { return {}; }
  virtual int GetResourceId() const { return 0; }

  // The style bits without the caption.
  virtual uint32_t GetStyle() const;

  // --- Behaviour.
  void OnFinalMessage(HWND window) override;
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  virtual void OnClick(TSkinNotify& msg);
  // Enter: not handled. Escape: closes the window with code 1.
  virtual bool ResponseDefaultKeyEvent(uintptr_t key);

  // --- Message handlers.
  virtual intptr_t OnCreate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnClose(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnDestroy(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnNcActivate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnNcCalcSize(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnNcPaint(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnNcHitTest(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  // Maximised: the work area; the tracking sizes: "mininfo" and "maxinfo" where the skin
  // gives them, at most the work area.
  virtual intptr_t OnGetMinMaxInfo(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                   bool& handled);
  virtual intptr_t OnMouseWheel(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnMouseHover(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnSize(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnChar(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnSysCommand(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnKeyDown(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnKillFocus(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnSetFocus(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnLButtonDown(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                 bool& handled);
  virtual intptr_t OnLButtonUp(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t OnMouseMove(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  virtual intptr_t HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                       bool& handled);

 private:
  intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
  // OnCreate's steps: where skin files come from, and the built tree (null on failure,
  // with the cause in `error`).
  bool PrepareResources();
  std::unique_ptr<CControlUI> BuildSkin(std::wstring& error);
  // The document GetSkinFile numbers among the executable's "xml" resources; "" when none.
  std::wstring EmbeddedSkinDocument();
  // The hit-test code of a point in client coordinates.
  intptr_t HitTest(Point pt) const;

  CSkinManagerUI manager_;
};

}  // namespace SkinUI
