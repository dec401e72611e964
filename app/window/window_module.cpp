// The entry point of the installer's window module (app/window_module_api.h).
#include "app/window_module_api.h"

#include <memory>

#include "platform/x11_windows.h"
#include "skin/core/font_preload.h"
#include "ui/main_wnd.h"

// Owns the wizard window behind the opaque C handle, and keeps the native handle that creation
// returned so that Created and NativeWindow can read it later.
struct QuorvaneMainWindow {
  explicit QuorvaneMainWindow(MainWndSettings settings) : window(std::move(settings)) {}
  CMainWnd window;
  HWND handle = nullptr;
};

namespace {

// A null pointer gives an empty string instead of constructing a std::wstring from null.
std::wstring Text(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

// Every string is copied into an owned std::wstring, which is why the caller's strings need only
// live until createMainWindow returns. A null callback or null pipeline leaves the settings'
// default in place.
MainWndSettings ToSettings(const QuorvaneMainWindowOptions& options) {
  MainWndSettings settings;
  settings.downloadUrl = Text(options.downloadUrl);
  settings.downloadScale = options.downloadScale;
  settings.isCheckNet = options.isCheckNet;
  settings.installNew = options.installNew;
  settings.abValue = Text(options.abValue);
  settings.language = options.language;
  settings.agreementUrl = Text(options.agreementUrl);
  settings.installDir = Text(options.installDir);
  if (options.languageApplied)
    settings.languageApplied = options.languageApplied;
  if (options.pipeline)
    settings.pipeline = *options.pipeline;
  return settings;
}

QuorvaneMainWindow* CreateMainWindow(const QuorvaneMainWindowOptions* options) {
  // options must not be null, because it is dereferenced without a check.
  auto window = std::make_unique<QuorvaneMainWindow>(ToSettings(*options));
  // The wrapper is returned even when creation failed and handle is null. The caller therefore
  // checks created, reads creationError, and must still free the wrapper with DestroyMainWindow.
  window->handle = window->window.CreateMainWindow();
  return window.release();
}

bool Created(QuorvaneMainWindow* window) {
  return window->handle != nullptr;
}

const wchar_t* CreationError(QuorvaneMainWindow* window) {
  return window->window.CreationError().c_str();
}

void CenterWindow(QuorvaneMainWindow* window) {
  window->window.CenterWindow();
}

void RunModal(QuorvaneMainWindow* window) {
  window->window.ShowModal();
}

void DestroyMainWindow(QuorvaneMainWindow* window) {
  delete window;
}

unsigned long NativeWindow(QuorvaneMainWindow* window) {
  return platform::x11::NativeWindowOf(window->handle);
}

// Aggregate initialisation fills the fields by position, so this list must keep the exact field
// order of QuorvaneWindowApi, from version through activateWindowOfOurs.
const QuorvaneWindowApi kApi = {
    kQuorvaneWindowApiVersion,
    &SkinUI::PreloadFonts,
    &platform::UseX11Windows,
    &CreateMainWindow,
    &Created,
    &CreationError,
    &CenterWindow,
    &RunModal,
    &DestroyMainWindow,
    &NativeWindow,
    &platform::x11::ActivateWindowOfOurs,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuorvaneWindowApi* quorvane_window_api(
    int version) {
  // A loader that asks for any other version gets null instead of a table whose layout it would
  // misread.
  return version == kQuorvaneWindowApiVersion ? &kApi : nullptr;
}
