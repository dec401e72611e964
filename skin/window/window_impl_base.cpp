/*
 * Supplies the common behaviour of skinned windows: loading the skin from a folder, archive,
 * embedded zip or embedded XML document on creation, treating the whole window as client area,
 * hit-testing for resize borders and caption, and default handling of the caption buttons and
 * Escape. HandleMessage passes each message to a fixed switch of virtual handlers, then
 * HandleCustomMessage, then the CSkinManagerUI, then CWindowWnd; the first that reports it handled
 * ends the chain. Skin failures go to one process-wide handler guarded by a mutex, which by
 * default reports the error and exits. Notifications are routed through the CNotifyPump base.
 */
#include "skin/window/window_impl_base.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/embedded_resource.h"
#include "platform/module_path.h"
#include "platform/text_encoding.h"
#include "platform/window_region.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/control.h"
#include "skin/markup/skin_builder.h"
#include "skin/window/error_message_box.h"
#include "skin/window/window_styles.h"

namespace SkinUI {

// Contents:
//   1. construction, the skin failure handler
//   2. message dispatch
//   3. creation: loading the skin
//   4. caption, borders, shape, system commands
//   5. notifications, default buttons and keys

namespace {

// Becomes the first line of the failure text, with the skin file and cause below it.
constexpr std::wstring_view kSkinFailureText = L"加载资源文件失败";
constexpr std::wstring_view kSkinFailureCaption = L"SkinUI";

// Controls that take clicks: the point is theirs, not the caption's.
constexpr std::array<std::wstring_view, 7> kClickableClasses = {
    L"Button", L"Option", L"Text", L"CheckBox", L"Combo", L"Edit", L"SequenceButton"};

// Guards failureHandler, which any thread may replace through SetSkinFailureHandler.
std::mutex failureHandlerMutex;
WindowImplBase::SkinFailureHandler failureHandler;

// Never returns: the process ends with status 1 once the message has been shown or its dialog
// dismissed.
void DefaultSkinFailure(std::wstring_view text, std::wstring_view caption) {
  ShowErrorMessageBox(text, caption);
  std::exit(1);
}

WindowImplBase::SkinFailureHandler CurrentFailureHandler() {
  std::lock_guard<std::mutex> lock(failureHandlerMutex);
  // Returns a copy made under the lock, so the caller runs the handler without holding the mutex
  // and the handler may itself call SetSkinFailureHandler.
  return failureHandler ? failureHandler : DefaultSkinFailure;
}

// With its trailing "/"; "" when the system cannot tell.
std::wstring ExecutableFolder() {
  // "/opt/app/setup" gives "/opt/app/"; a path without "/" gives "", leaving the skin folder
  // relative.
  const std::wstring exe = platform::ModuleFilePath();
  const size_t slash = exe.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// 1. Construction, the skin failure handler

WindowImplBase::SkinFailureHandler WindowImplBase::SetSkinFailureHandler(
    SkinFailureHandler handler) {
  std::lock_guard<std::mutex> lock(failureHandlerMutex);
  // The old handler goes back to the caller so it can be restored; setting an empty handler
  // restores the default, since CurrentFailureHandler falls back to DefaultSkinFailure.
  SkinFailureHandler previous = std::move(failureHandler);
  failureHandler = std::move(handler);
  return previous;
}

WindowImplBase::WindowImplBase() {
  // A wildcard click handler for the caption buttons: a subclass adding ("click", name) takes
  // precedence for that control, and adding ("click", {}) replaces this one entirely.
  AddNotifyHandler(L"click", {}, [this](TSkinNotify& msg) { OnClick(msg); });
}

WindowImplBase::~WindowImplBase() {
  // While this level's handlers still exist.
  if (GetHWND() != nullptr)
    platform::DestroyWindow(GetHWND());
}

uint32_t WindowImplBase::GetStyle() const {
  // The caption bit is removed, as OnCreate does for the live window.
  return GetWindowStyle() & ~kWsCaption;
}

std::unique_ptr<CControlUI> WindowImplBase::CreateControl(std::wstring_view element) {
  (void)element;
  // Returns no control for any element; subclasses override this to supply their own.
  return nullptr;
}

void WindowImplBase::OnFinalMessage(HWND window) {
  // The manager stops calling this object as filter and notifier before CWindowWnd's final
  // cleanup.
  manager_.RemoveMessageFilter(this);
  manager_.RemoveNotifier(this);
  // The tree stays with the object (its values may still be read), but holds on to nothing
  // of the window.
  manager_.ReapObjects(manager_.GetRoot());
  manager_.RemoveAllTimers();
  CWindowWnd::OnFinalMessage(window);
}

// ---------------------------------------------------------------------------------------
// 2. Message dispatch

intptr_t WindowImplBase::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A key-down, for instance, reaches OnKeyDown first, then HandleCustomMessage, then the manager
  // (where OnCreate registered this object as a message filter), and only then the default
  // handling.
  bool handled = false;
  intptr_t result = Dispatch(message, wParam, lParam, handled);
  if (handled)
    return result;
  result = HandleCustomMessage(message, wParam, lParam, handled);
  if (handled)
    return result;
  if (manager_.MessageHandler(message, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

intptr_t WindowImplBase::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  bool& handled) {
  using namespace platform;
  // Unlisted messages return 0 with handled false, so they go on down the chain like any handler
  // that leaves handled false.
  switch (message) {
    case kWmCreate:
      return OnCreate(message, wParam, lParam, handled);
    case kWmDestroy:
      return OnDestroy(message, wParam, lParam, handled);
    case kWmSize:
      return OnSize(message, wParam, lParam, handled);
    case kWmSetFocus:
      return OnSetFocus(message, wParam, lParam, handled);
    case kWmKillFocus:
      return OnKillFocus(message, wParam, lParam, handled);
    case kWmClose:
      return OnClose(message, wParam, lParam, handled);
    case kWmNcCalcSize:
      return OnNcCalcSize(message, wParam, lParam, handled);
    case kWmGetMinMaxInfo:
      return OnGetMinMaxInfo(message, wParam, lParam, handled);
    case kWmNcHitTest:
      return OnNcHitTest(message, wParam, lParam, handled);
    case kWmNcPaint:
      return OnNcPaint(message, wParam, lParam, handled);
    case kWmNcActivate:
      return OnNcActivate(message, wParam, lParam, handled);
    case kWmKeyDown:
      return OnKeyDown(message, wParam, lParam, handled);
    case kWmChar:
      return OnChar(message, wParam, lParam, handled);
    case kWmSysCommand:
      return OnSysCommand(message, wParam, lParam, handled);
    case kWmMouseMove:
      return OnMouseMove(message, wParam, lParam, handled);
    case kWmLButtonDown:
      return OnLButtonDown(message, wParam, lParam, handled);
    case kWmLButtonUp:
      return OnLButtonUp(message, wParam, lParam, handled);
    case kWmMouseWheel:
      return OnMouseWheel(message, wParam, lParam, handled);
    case kWmMouseHover:
      return OnMouseHover(message, wParam, lParam, handled);
    default:
      return 0;
  }
}

intptr_t WindowImplBase::OnClose(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnDestroy(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnNcActivate(uint32_t, uintptr_t wParam, intptr_t, bool& handled) {
  // A minimised window gets the default handling; otherwise 1 is returned when deactivating
  // (wParam 0) and 0 when activating, and nothing non-client is drawn.
  if (platform::IsIconic(GetHWND()))
    return 0;
  handled = true;
  return wParam == 0 ? 1 : 0;
}

// The client area is the whole window, maximised or not: nothing to compute or paint.
intptr_t WindowImplBase::OnNcCalcSize(uint32_t, uintptr_t, intptr_t, bool& handled) {
  handled = true;
  return 0;
}

intptr_t WindowImplBase::OnGetMinMaxInfo(uint32_t, uintptr_t, intptr_t lParam, bool& handled) {
  auto* limits = reinterpret_cast<platform::MinMaxInfo*>(lParam);
  // A null limits pointer leaves the message to the default handling.
  if (limits == nullptr)
    return 0;
  handled = true;
  // Maximising fills the work area of the window's monitor.
  const Rect work = platform::GetWorkArea(GetHWND());
  limits->maxPosition = {work.left, work.top};
  limits->maxSize = {work.Width(), work.Height()};
  // A size the skin leaves at 0 keeps its default.
  auto pick = [](int skin, int fallback) { return skin > 0 ? skin : fallback; };
  const Size least = manager_.GetMinInfo();
  const Size most = manager_.GetMaxInfo();
  // With a 1920 x 1040 work area, a skin maximum of 2500 x 0 gives a maximum track size of 1920 x
  // 1040: the 2500 is capped and the 0 falls back to the work area.
  limits->minTrackSize = {pick(least.cx, limits->minTrackSize.cx),
                          pick(least.cy, limits->minTrackSize.cy)};
  limits->maxTrackSize = {std::min(pick(most.cx, work.Width()), work.Width()),
                          std::min(pick(most.cy, work.Height()), work.Height())};
  return 0;
}

intptr_t WindowImplBase::OnNcPaint(uint32_t, uintptr_t, intptr_t, bool& handled) {
  handled = true;
  return 0;
}

intptr_t WindowImplBase::OnMouseWheel(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnMouseHover(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnChar(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnKeyDown(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnKillFocus(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnSetFocus(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnLButtonDown(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnLButtonUp(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::OnMouseMove(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

intptr_t WindowImplBase::HandleCustomMessage(uint32_t, uintptr_t, intptr_t, bool&) {
  return 0;
}

// ---------------------------------------------------------------------------------------
// 3. Creation: loading the skin

intptr_t WindowImplBase::OnCreate(uint32_t, uintptr_t, intptr_t, bool& handled) {
  // Always handled, so the value returned here alone decides whether the window is made.
  handled = true;
  // The skin draws the whole window, title bar included.
  SetWindowStyle((GetWindowStyle() & ~kWsCaption) | kWsClipSiblings | kWsClipChildren);
  // The manager is bound to the window and the filter added before the skin loads, so even a
  // window with a missing archive has both.
  manager_.Init(GetHWND());
  manager_.AddMessageFilter(this);

  // A missing skin archive leaves the window empty.
  if (!PrepareResources())
    return 0;
  std::wstring error;
  std::unique_ptr<CControlUI> root = BuildSkin(error);
  if (!root) {
    // The cause on a line of its own, for whoever has to mend the skin.
    std::wstring text(kSkinFailureText);
    text += L"\n" + GetSkinFile() + L": " + (error.empty() ? L"the skin makes no control" : error);
    // The handler receives the failure text, then the skin file and cause on a line of their own;
    // the default one exits the process.
    CurrentFailureHandler()(text, kSkinFailureCaption);
    return -1;  // the handler returned: the window is not made
  }
  // The tree is attached before the notifier is added, and InitWindow runs last, so subclasses see
  // the full tree.
  manager_.AttachDialog(std::move(root));
  manager_.AddNotifier(this);
  InitWindow();
  return 0;
}

bool WindowImplBase::PrepareResources() {
  // An explicitly set resource path wins; otherwise the skin folder is taken beside the
  // executable.
  if (GetResourcePath().empty())
    SetResourcePath(ExecutableFolder() + GetSkinFolder());
  switch (GetResourceType()) {
    case kResourceZip:
      SetResourceArchiveFile(GetZipFileName(), true);
      return true;
    case kResourceZipResource: {
      // Decoded once per process; every window reads from it afterwards.
      if (GetResourceArchiveName() == kMemoryArchiveName)
        return true;
      // A missing resource of this number gives no bytes and an empty window, without calling the
      // failure handler.
      const auto bytes = platform::FindEmbeddedResource("ZIPRES", GetResourceId());
      if (bytes.empty())
        return false;
      SetResourceArchive(bytes.data(), bytes.size());
      return true;
    }
    // Plain folders and embedded XML need no preparation.
    default:
      return true;
  }
}

std::unique_ptr<CControlUI> WindowImplBase::BuildSkin(std::wstring& error) {
  CSkinBuilder builder;
  std::unique_ptr<CControlUI> root;
  // For every type but kResourceXml the builder resolves the skin file itself; for kResourceXml
  // the document text is passed instead.
  if (GetResourceType() != kResourceXml) {
    root = builder.Create(GetSkinFile(), this, &manager_);
  } else {
    const std::wstring document = EmbeddedSkinDocument();
    if (document.empty()) {
      error = L"no skin document is built into the program under this number";
      return nullptr;
    }
    root = builder.Create(document, this, &manager_);
  }
  if (!root) {
    // An empty builder message stays empty here, and OnCreate then reports that the skin makes no
    // control.
    error = builder.GetLastErrorMessage();
    // A message "unknown element" with location "Window/Foo" becomes: unknown element at
    // "Window/Foo".
    if (!error.empty() && !builder.GetLastErrorLocation().empty())
      error += L" at \"" + builder.GetLastErrorLocation() + L"\"";
  }
  return root;
}

std::wstring WindowImplBase::EmbeddedSkinDocument() {
  // The skin file names a document built into the executable by number.
  const std::string id = platform::WideToUtf8(GetSkinFile());
  int number = 0;
  // The whole name must be a decimal number: "101" gives 101, while "101.xml" or an empty name
  // gives an empty document.
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  if (error != std::errc() || end != id.data() + id.size())
    return {};
  const auto bytes = platform::FindEmbeddedResource("xml", number);
  if (bytes.empty())
    return {};
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::wstring document = platform::Utf8ToWide(text);
  // Text that begins with "<" is the document itself.
  if (document.empty() || document.front() != L'<')
    return {};
  return document;
}

// ---------------------------------------------------------------------------------------
// 4. Caption, borders, shape, system commands

intptr_t WindowImplBase::OnNcHitTest(uint32_t, uintptr_t, intptr_t lParam, bool& handled) {
  handled = true;
  // lParam holds screen coordinates; subtracting the window's origin gives window-relative ones,
  // which HitTest compares with the client size since client and window coincide here.
  const platform::Rect window = platform::GetWindowRect(GetHWND());
  return HitTest({platform::LParamX(lParam) - window.left, platform::LParamY(lParam) - window.top});
}

intptr_t WindowImplBase::HitTest(Point pt) const {
  const Size client = manager_.GetClientSize();
  // Resize borders exist only while the window is not maximised.
  if (!platform::IsZoomed(GetHWND())) {
    const Rect& box = manager_.GetSizeBox();
    const bool left = pt.x < box.left;
    const bool right = pt.x >= client.cx - box.right;
    // With a size box of 4 on every side and a 400 x 300 client, (2, 2) is the top-left corner,
    // (200, 298) the bottom edge, and (200, 150) goes on to the caption test.
    if (pt.y < box.top)
      return left ? platform::kHtTopLeft : right ? platform::kHtTopRight : platform::kHtTop;
    if (pt.y >= client.cy - box.bottom)
      return left    ? platform::kHtBottomLeft
             : right ? platform::kHtBottomRight
                     : platform::kHtBottom;
    if (left)
      return platform::kHtLeft;
    if (right)
      return platform::kHtRight;
  }
  // The two far edges differ: caption.right is a margin from the client's right edge,
  // caption.bottom an absolute row.
  const Rect& caption = manager_.GetCaptionRect();
  if (pt.x < caption.left || pt.x >= client.cx - caption.right || pt.y < caption.top ||
      pt.y >= caption.bottom)
    return platform::kHtClient;
  const CControlUI* control = manager_.FindControl(pt);
  if (control == nullptr)
    return platform::kHtClient;
  // In the caption area only controls of these classes keep the mouse; any other control there
  // lets the window be dragged.
  for (std::wstring_view cls : kClickableClasses) {
    if (control->GetClass() == cls)
      return platform::kHtClient;
  }
  return platform::kHtCaption;
}

intptr_t WindowImplBase::OnSize(uint32_t, uintptr_t, intptr_t, bool& handled) {
  handled = false;  // the manager lays the tree out again
  const Size corner = manager_.GetRoundCorner();
  // A 0 x 0 corner never sets a region, leaving the window's shape as it is.
  if (platform::IsIconic(GetHWND()) || (corner.cx == 0 && corner.cy == 0))
    return 0;
  const platform::Rect rect = platform::GetWindowRect(GetHWND());
  // One pixel beyond the right and bottom edges, as the shape has always been cut.
  platform::SetWindowRegion(GetHWND(), platform::WindowRegion::RoundRect(
                                           {0, 0, rect.Width() + 1, rect.Height() + 1}, corner));
  return 0;
}

intptr_t WindowImplBase::OnSysCommand(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                      bool& handled) {
  handled = true;
  // The low four bits of a system command are flags, masked off before comparing.
  if ((wParam & 0xFFF0) == platform::kScClose) {
    // Sent, not posted: a modal loop ended this way returns 0.
    SendMessage(platform::kWmClose, 0, 0);
    return 0;
  }
  const HWND window = GetHWND();
  // The zoom state is compared around the default handling; when it changed, maxbtn is shown if
  // the window was zoomed (now restored) and restorebtn if it was not (now maximised). Either
  // button may be absent.
  const bool wasZoomed = platform::IsZoomed(window);
  const intptr_t result = CWindowWnd::HandleMessage(message, wParam, lParam);
  // The command may have destroyed the window, so it is checked before the state is read.
  if (platform::IsWindow(window) && platform::IsZoomed(window) != wasZoomed) {
    CControlUI* maxButton = manager_.FindControl(L"maxbtn");
    CControlUI* restoreButton = manager_.FindControl(L"restorebtn");
    if (maxButton != nullptr)
      maxButton->SetVisible(wasZoomed);
    if (restoreButton != nullptr)
      restoreButton->SetVisible(!wasZoomed);
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// 5. Notifications, default buttons and keys

void WindowImplBase::Notify(TSkinNotify& msg) {
  // Every notification goes through the CNotifyPump table, including the click handler added in
  // the constructor.
  NotifyPump(msg);
}

void WindowImplBase::OnClick(TSkinNotify& msg) {
  if (msg.sender == nullptr)
    return;
  const std::wstring& name = msg.sender->GetName();
  // Only closebtn closes directly; the others go through a system command, so OnSysCommand also
  // swaps the maximise and restore buttons.
  if (name == L"closebtn")
    Close(1);
  else if (name == L"minbtn")
    SendMessage(platform::kWmSysCommand, platform::kScMinimize, 0);
  else if (name == L"maxbtn")
    SendMessage(platform::kWmSysCommand, platform::kScMaximize, 0);
  else if (name == L"restorebtn")
    SendMessage(platform::kWmSysCommand, platform::kScRestore, 0);
}

intptr_t WindowImplBase::MessageHandler(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                        bool& handled) {
  (void)lParam;
  handled = false;
  // Only Return and Escape key-downs are considered; every other message leaves handled false.
  if (message != platform::kWmKeyDown ||
      (wParam != platform::kVkReturn && wParam != platform::kVkEscape))
    return 0;
  // A window disabled under a modal dialog hears the dialog's keys too: they are not its own.
  if (GetHWND() == nullptr || !platform::IsWindowEnabled(GetHWND()))
    return 0;
  // ResponseDefaultKeyEvent decides; at this level Escape closes with 1 and Return stays
  // unhandled, for subclasses to override.
  handled = ResponseDefaultKeyEvent(wParam);
  return 0;
}

bool WindowImplBase::ResponseDefaultKeyEvent(uintptr_t key) {
  if (key == platform::kVkEscape) {
    Close(1);
    return true;
  }
  return false;
}

}  // namespace SkinUI
