// What the installer's window module offers the process that loads it: one C entry point
// that hands out a table of functions. The module holds everything that draws (the window
// backends, the skin, the wizard) and the libraries that come with it; the process itself
// needs none of them, so that the unattended mode runs where they do not exist.
//
// Both sides are built together, so the options may carry the pipeline's own settings; the
// version still guards against a module from another build.
#pragma once

#include "install/pipeline_options.h"

extern "C" {

inline constexpr int kQuorvaneWindowApiVersion = 2;

// The wizard window's options, as plain data: the strings are the caller's and need to live
// only until createMainWindow returns.
struct QuorvaneMainWindowOptions {
  const wchar_t* downloadUrl;
  double downloadScale;
  bool isCheckNet;
  bool installNew;
  const wchar_t* abValue;
  int language;  // -1: none asked for
  const wchar_t* agreementUrl;
  const wchar_t* installDir;
  // Told the index of every interface language the window applies; may be null.
  void (*languageApplied)(int index);
  const PipelineOptions* pipeline;
};

struct QuorvaneMainWindow;

struct QuorvaneWindowApi {
  int version;
  // Starts loading the fonts in the background, so the first frame does not wait for them.
  void (*preloadFonts)();
  // Opens the X display named by DISPLAY for the windows; false when there is none.
  bool (*useDisplay)();
  // Creates the wizard window; never null, destroyMainWindow frees it.
  QuorvaneMainWindow* (*createMainWindow)(const QuorvaneMainWindowOptions* options);
  // False when the window could not be made; creationError then says why (possibly empty).
  bool (*created)(QuorvaneMainWindow* window);
  const wchar_t* (*creationError)(QuorvaneMainWindow* window);
  void (*centerWindow)(QuorvaneMainWindow* window);
  void (*runModal)(QuorvaneMainWindow* window);
  void (*destroyMainWindow)(QuorvaneMainWindow* window);
  // The window's id on the display (0 for none), for a second start to find it.
  unsigned long (*nativeWindow)(QuorvaneMainWindow* window);
  // Asks the window manager to bring the window `nativeWindow` of another installer process
  // to the front; false when that is not such a window or there is no display.
  bool (*activateWindowOfOurs)(unsigned long nativeWindow);
};

// The module's entry point: the table for `version`, or null when the module speaks another.
typedef const QuorvaneWindowApi* (*QuorvaneWindowApiEntry)(int version);
inline constexpr char kQuorvaneWindowApiEntryName[] = "quorvane_window_api";

}  // extern "C"
