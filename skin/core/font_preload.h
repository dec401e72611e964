// Fontconfig's first load (its configuration and font caches) takes tens of milliseconds. A
// process can start it on a thread of its own at once, while it connects to the display and
// reads its skin. Only fontconfig, which is made for use from several threads, runs there:
// Pango, HarfBuzz and GLib stay on the threads that draw.
#pragma once

namespace SkinUI {

// Starts loading fontconfig's configuration and matching the default face on a thread; once
// per process, later calls do nothing.
void PreloadFonts();

// Waits for the loading started by PreloadFonts, if any. The font code calls it before it
// uses Pango, so that Pango does not load fontconfig a second time meanwhile.
void WaitForPreloadedFonts();

}  // namespace SkinUI
