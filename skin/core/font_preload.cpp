/*
 * Runs fontconfig's first load once per process on a background thread and lets the font code wait
 * for it. PreloadFonts starts LoadFonts under the mutex. WaitForPreloadedFonts joins the thread
 * under the same mutex and clears pending, which later waits read without locking.
 */
#include "skin/core/font_preload.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/text_encoding.h"
#include "skin/core/font_info.h"

namespace SkinUI {
namespace {

struct Preload {
  std::mutex mutex;
  std::atomic<bool> pending{false};
  // Stays true after the join, so a second PreloadFonts never starts the load again.
  bool started = false;
  std::jthread thread;  // joined at exit when nobody waited for it
};

Preload& State() {
  static Preload preload;
  return preload;
}

// Loads the configuration and the caches and sorts the fonts for the default face, as Pango
// does for the first text.
void LoadFonts() {
  if (!FcInit())
    return;
  const std::string families = platform::WideToUtf8(TFontInfo::FamiliesOf(kDefaultFontFace));
  FcPattern* pattern = FcPatternCreate();
  size_t from = 0;
  // The `<=` keeps the family after the last comma. For "A,B", the first pass takes "A" (comma at
  // 1) and the second takes "B" (no comma, so size 3); then from becomes 4 and the loop ends.
  while (from <= families.size()) {
    const size_t comma = std::min(families.find(',', from), families.size());
    const std::string family = families.substr(from, comma - from);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    from = comma + 1;
  }
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, kDefaultFontSize);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The sorted set is built only to fill fontconfig's caches and is freed at once.
  if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result))
    FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
}

}  // namespace

void PreloadFonts() {
  Preload& preload = State();
  std::lock_guard lock(preload.mutex);
  if (preload.started)
    return;
  preload.started = true;
  preload.pending.store(true);
  preload.thread = std::jthread(LoadFonts);
}

void WaitForPreloadedFonts() {
  Preload& preload = State();
  if (!preload.pending.load())
    return;
  std::lock_guard lock(preload.mutex);
  // A waiter that gets the lock after another has joined finds the thread no longer joinable.
  if (preload.thread.joinable())
    preload.thread.join();
  preload.pending.store(false);
}

}  // namespace SkinUI
