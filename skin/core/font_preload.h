// Fontconfig's first load and the first font Pango opens take tens of milliseconds. A
// process can start them on a thread of their own at once, while it connects to the display
// and reads its skin. The thread fills a font map nobody else sees; the first thread that
// then needs fonts waits for it and takes the map as its own default, so the map is never
// used by two threads at a time.
#pragma once

namespace SkinUI {

// Starts loading the fonts of the default face on a thread; once per process, later calls
// do nothing.
void PreloadFonts();

// Waits for the loading started by PreloadFonts, if it has not been taken yet, and makes its
// font map the calling thread's default. The font code calls it before it uses Pango.
void TakePreloadedFonts();

}  // namespace SkinUI
