// Feeds whole skins to the skin previewer as a publisher's skin reaches it: the input's files
// (bench/fuzz/skin_fuzz_input.h) packed into the in-memory skin archive, or the input as the
// archive itself. The skin is built into a headless window, laid out and painted, its
// animations run, its tab pages switched, and it is clicked, typed into and resized.
// Sources: skin/, platform/ (headless windows), tools/skinview/skin_preview.cpp.
#include <glib.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fuzz/skin_fuzz_input.h"
#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "skin/archive/skin_archive.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/control.h"
#include "skin/core/font_preload.h"
#include "skin/layout/tab_layout.h"
#include "tools/skinview/skin_preview.h"

// Fontconfig keeps its configuration and font caches for the life of the process (Pango's
// font map holds them); that is no leak of the skin's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

// Long enough for a few frames of every animation, short enough to keep the fuzzer fast.
constexpr uint32_t kAnimationMs = 400;
// A skin may hold many tab layouts; switching a few shows the point.
constexpr size_t kMaxTabLayouts = 16;

// The skin file to build from a whole archive: skin.xml, else its first ".xml" file.
std::wstring MainFileOf(std::string_view archiveBytes) {
  const auto archive = SkinUI::SkinArchive::Open(archiveBytes.data(), archiveBytes.size());
  if (!archive)
    return platform::Utf8ToWide(SkinFuzz::kMainFile);
  std::wstring first;
  for (const auto& entry : archive->Entries()) {
    if (entry.name == platform::Utf8ToWide(SkinFuzz::kMainFile))
      return entry.name;
    if (first.empty() && entry.name.ends_with(L".xml"))
      first = entry.name;
  }
  return first.empty() ? platform::Utf8ToWide(SkinFuzz::kMainFile) : first;
}

// Shows the next page of the first tab layouts of the tree.
void SwitchTabs(SkinView::CSkinPreview& preview) {
  SkinUI::CControlUI* root = preview.manager().GetRoot();
  if (root == nullptr)
    return;
  std::vector<SkinUI::CTabLayoutUI*> tabs;
  root->ForEachControl([&tabs](SkinUI::CControlUI* control) {
    if (auto* tab = dynamic_cast<SkinUI::CTabLayoutUI*>(control))
      tabs.push_back(tab);
    return tabs.size() >= kMaxTabLayouts;
  });
  for (SkinUI::CTabLayoutUI* tab : tabs)
    tab->SelectItem(tab->GetCount() > 0 ? (tab->GetCurSel() + 1) % tab->GetCount() : 0);
}

// One full frame, then input, page switches and animation frames (each repainting what it
// changed), then a smaller window: a window may be 8192 pixels a side, so full repaints are
// kept few.
void Exercise(SkinView::CSkinPreview& preview) {
  preview.Paint();
  const platform::Size size = platform::GetClientSize(preview.window());
  const platform::Point centre{size.cx / 2, size.cy / 2};
  platform::headless::MouseMove(preview.window(), centre);
  platform::headless::Click(preview.window(), centre);
  platform::headless::TypeText(preview.window(), L"a\t");
  platform::headless::Wheel(preview.window(), centre, -120);
  SwitchTabs(preview);
  platform::headless::AdvanceTime(kAnimationMs);
  platform::MoveWindow(preview.window(), {0, 0, size.cx / 2 + 1, size.cy / 2 + 1});
  preview.Paint();
}

// Packing a skin must work, or every input would test only the missing archive.
void CheckPacking() {
  const std::string packed = SkinFuzz::PackSevenZip({{SkinFuzz::kMainFile, "<Window/>"}});
  const auto archive = SkinUI::SkinArchive::Open(packed.data(), packed.size());
  if (!archive || !archive->Find(platform::Utf8ToWide(SkinFuzz::kMainFile))) {
    std::fputs("skin-fuzzer: libarchive does not pack a 7z archive\n", stderr);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "");
  // A critical is GLib's and Pango's word for a caller's mistake.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  CheckPacking();
  SkinUI::PreloadFonts();
  platform::UseHeadlessWindows();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string archive;
  std::wstring mainFile;
  if (SkinFuzz::IsSevenZip(input)) {
    archive = input;
    mainFile = MainFileOf(input);
  } else {
    archive = SkinFuzz::PackSevenZip(SkinFuzz::SplitInput(input));
    mainFile = platform::Utf8ToWide(SkinFuzz::kMainFile);
  }
  SkinUI::ResetSkinResources();
  SkinUI::SetResourceArchive(archive.data(), archive.size());

  SkinView::CSkinPreview preview;
  std::wstring error;
  if (preview.Build(mainFile, error))
    Exercise(preview);
  return 0;
}
