// The skin framework's costs on the installer's skin (assets/skin, embedded as the
// installer embeds it), headless:
//   ColdFirstFrame   open the embedded archive, build MainWnd.xml, lay out and paint the
//                    first frame of a new window;
//   FullRepaint      paint the whole 600x400 tree into a surface (layout already done);
//   IdleSequence     one simulated second of an idle page whose only work is a 25-frame
//                    sequence at span 24 (the installer's progress animation); the counter
//                    core_pct is the CPU time per simulated second as a share of one core.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/embedded_resource.h"
#include "platform/headless_windows.h"
#include "platform/surface_ptr.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/attribute_values.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "skin/window/manager_wnd.h"

namespace {

// A window with its manager, as a skinned window holds them.
class Window : public SkinUI::IDialogBuilderCallback {
 public:
  Window() { window_.Create(nullptr, L"", 0, 0, platform::Rect{0, 0, 100, 100}); }

  bool Build(std::wstring_view skin) {
    SkinUI::CSkinBuilder builder;
    std::unique_ptr<SkinUI::CControlUI> root = builder.Create(skin, this, &manager());
    if (!root)
      return false;
    manager().AttachDialog(std::move(root));
    window_.ShowWindow(true, true);
    return true;
  }

  SkinUI::CSkinManagerUI& manager() { return window_.GetManager(); }
  HWND window() const { return window_.GetHWND(); }

  std::unique_ptr<SkinUI::CControlUI> CreateControl(std::wstring_view element) override {
    if (SkinUI::EqualsNoCase(element, L"SequenceLabel"))
      return std::make_unique<SkinUI::CSequenceLabelUI>();
    return nullptr;
  }

 private:
  SkinUI::CManagerWnd window_{L"BenchWindow"};
};

void UseEmbeddedSkin() {
  SkinUI::ResetSkinResources();
  SkinUI::SetResourceArchiveKind(SkinUI::ResourceArchiveKind::kSevenZip);
  const auto bytes = platform::FindEmbeddedResource("ZIPRES", 147);
  SkinUI::SetResourceArchive(bytes.data(), bytes.size());
}

void ColdFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    UseEmbeddedSkin();
    Window window;
    if (!window.Build(L"MainWnd.xml")) {
      state.SkipWithError("MainWnd.xml does not build");
      break;
    }
    platform::headless::RunUntilIdle();
    benchmark::DoNotOptimize(platform::headless::LastPresentedArea(window.window()));
  }
}
BENCHMARK(ColdFirstFrame)->Unit(benchmark::kMillisecond);

void FullRepaint(benchmark::State& state) {
  UseEmbeddedSkin();
  Window window;
  if (!window.Build(L"MainWnd.xml")) {
    state.SkipWithError("MainWnd.xml does not build");
    return;
  }
  platform::headless::RunUntilIdle();
  const platform::Size size = window.manager().GetInitSize();
  platform::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy));
  const platform::Rect all{0, 0, size.cx, size.cy};
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface.get());
    window.manager().Paint(cr, all);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
  }
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMicrosecond);

// 25 frames of 64x64 pixels, each a disc at another angle, as PNG files in `folder`.
void WriteFrames(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "anim");
  for (int i = 0; i < 25; ++i) {
    platform::SurfacePtr frame(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64));
    cairo_t* cr = cairo_create(frame.get());
    cairo_set_source_rgba(cr, 0.12, 0.23, 0.58, 1);
    cairo_arc(cr, 32, 32, 26, 0, 2 * 3.14159265 * (i + 1) / 25);
    cairo_line_to(cr, 32, 32);
    cairo_fill(cr);
    cairo_destroy(cr);
    char name[32];
    std::snprintf(name, sizeof name, "%03d.png", i);
    cairo_surface_write_to_png(frame.get(), (folder / "anim" / name).c_str());
  }
}

// One simulated second after another; false when the page does not animate as it should.
bool MeasureIdleSeconds(benchmark::State& state, Window& window) {
  platform::headless::RunUntilIdle();
  platform::headless::AdvanceTime(1000);  // every frame decoded once, as after a cycle
  // Each tick repaints the label alone.
  if (platform::headless::LastPresentedArea(window.window()) != platform::Rect{268, 168, 332, 232})
    return false;
  double cpuSeconds = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    platform::headless::AdvanceTime(1000);
    cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  state.counters["core_pct"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
  return true;
}

void IdleSequence(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("skin_bench_" + std::to_string(::getpid()));
  WriteFrames(folder);
  SkinUI::ResetSkinResources();
  SkinUI::SetResourcePath(platform::FromNativePath(folder.string()));
  {
    Window window;
    if (!window.Build(
            L"<Window size=\"600,400\"><VerticalLayout bkcolor=\"#FFFFFFFF\" "
            L"inset=\"268,168,268,168\"><SequenceLabel sequencebkimage=\"anim\\%.3d.png\" "
            L"sequencecount=\"25\" sequencespan=\"24\" autostart=\"true\" width=\"64\" "
            L"height=\"64\"/></VerticalLayout></Window>"))
      state.SkipWithError("the sequence page does not build");
    else if (!MeasureIdleSeconds(state, window))
      state.SkipWithError("the sequence does not repaint its frames");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(IdleSequence)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The manual clock: the idle benchmark moves time itself, so its figure is the work of
  // the ticks alone, without the waits between them.
  platform::UseHeadlessWindows({1280, 800}, platform::HeadlessClock::kManual);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
