// Parse throughput of the skin markup (CSkinMarkup::LoadFromMemory, UTF-8 to wide text and
// the in-place parse) against pugixml's in-place parse of the same bytes, in one run.
//
// The documents are generated skins: a window with fonts, defaults and pages of layouts,
// buttons with image strings, labels with Chinese text, comments and entities; one of
// about 20 KB (a real skin's size) and one of about 1 MB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "skin/markup/skin_markup.h"
#include "skin/markup/skin_markup_node.h"

namespace {

// n goes into every name and into the title's text, so names stay unique across pages. Each page
// also carries Chinese text, entities and a comment, so both parsers pass through their decoding
// paths.
std::string Page(int n) {
  std::string i = std::to_string(n);
  return "    <!-- page " + i +
         " -->\n"
         "    <VerticalLayout name=\"page" +
         i +
         "\" padding=\"20,10,20,10\" bkcolor=\"#FFF5F7FA\" visible=\"false\">\n"
         "      <HorizontalLayout height=\"35\" childpadding=\"8\">\n"
         "        <Label name=\"title" +
         i + "\" text=\"%{" + i +
         "}\" font=\"3\" textcolor=\"#FF1F2D3D\" align=\"left\"/>\n"
         "        <Control/>\n"
         "        <Button name=\"minBtn" +
         i +
         "\" width=\"30\" height=\"30\" tooltip=\"最小化\" "
         "normalimage=\"file='res/common/minbtn.png' source='0,0,30,30'\" "
         "hotimage=\"file='res/common/minbtn.png' source='30,0,60,30'\" "
         "pushedimage=\"file='res/common/minbtn.png' source='60,0,90,30'\"/>\n"
         "        <Button name=\"closeBtn" +
         i +
         "\" width=\"30\" height=\"30\" tooltip=\"关闭\" "
         "normalimage=\"file='res/common/closebtn.png' source='0,0,30,30' corner='2,2,2,2'\"/>\n"
         "      </HorizontalLayout>\n"
         "      <Label text=\"安装 Vaelquist 到您的电脑 &amp; 开始使用\" height=\"40\" "
         "font=\"4\" textpadding=\"0,4,0,4\"/>\n"
         "      <HorizontalLayout height=\"32\" inset=\"0,4,0,4\">\n"
         "        <Edit name=\"pathEdit" +
         i +
         "\" text=\"/opt/Vaelquist\" bkimage=\"file='res/edit.png' corner='4,4,4,4'\" "
         "textpadding=\"6,0,6,0\"/>\n"
         "        <Button name=\"browseBtn" +
         i +
         "\" text=\"浏览...\" width=\"72\" font=\"0\"/>\n"
         "      </HorizontalLayout>\n"
         "      <CheckBox name=\"desktopIcon" +
         i +
         "\" text=\"创建桌面快捷方式\" selected=\"true\" "
         "normalimage=\"file='res/check.png' dest='0,8,16,24'\" "
         "selectedimage=\"file='res/checked.png' dest='0,8,16,24'\"/>\n"
         "      <Progress name=\"progress" +
         i +
         "\" height=\"6\" min=\"0\" max=\"100\" value=\"0\" "
         "foreimage=\"file='res/progress_fore.png' corner='3,3,3,3'\"/>\n"
         "      <SequenceLabel name=\"anim" +
         i +
         "\" width=\"64\" height=\"64\" frames=\"24\" interval=\"40\" "
         "image=\"file='res/anim.png'\"/>\n"
         "      <Text text=\"&lt;a&gt;用户协议&lt;/a&gt;\" showhtml=\"true\">说明 &quot;" +
         i +
         "&quot;</Text>\n"
         "    </VerticalLayout>\n";
}

// Pages are appended until the text reaches size, so the result overshoots by up to one page plus
// the closing tags. main prints the real size. A size no larger than the header gives a skin with
// no pages.
std::string Skin(std::size_t size) {
  std::string skin =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Window size=\"560,400\" caption=\"0,0,0,35\" roundcorner=\"6,6\" showshadow=\"true\" "
      "shadowimage=\"res/shadow.png\" shadowcorner=\"23,13,23,33\">\n"
      "  <Font id=\"0\" name=\"微软雅黑\" size=\"12\" default=\"true\"/>\n"
      "  <Font id=\"1\" name=\"微软雅黑\" size=\"12\" underline=\"true\"/>\n"
      "  <Font id=\"3\" name=\"微软雅黑\" size=\"16\" bold=\"true\"/>\n"
      "  <Font id=\"4\" name=\"微软雅黑\" size=\"24\"/>\n"
      "  <Default name=\"Button\" value=\"font=&quot;0&quot; textcolor=&quot;#FF333333&quot;\"/>\n"
      "  <TabLayout name=\"pages\">\n";
  for (int page = 0; skin.size() < size; ++page)
    skin += Page(page);
  return skin + "  </TabLayout>\n</Window>\n";
}

// Cached per size in a static map, so both benchmarks and main's printout use identical bytes and
// generation is never timed. try_emplace builds a document only on the first request for its size.
const std::string& Document(std::size_t size) {
  static std::map<std::size_t, std::string> documents;
  auto [it, added] = documents.try_emplace(size);
  if (added)
    it->second = Skin(size);
  return it->second;
}

void SkinMarkup(benchmark::State& state) {
  // range(0) is the registered Arg: 20 << 10 = 20480 or 1 << 20 = 1048576 bytes asked for.
  const std::string& bytes = Document(static_cast<std::size_t>(state.range(0)));
  // One markup object is reused across iterations, so each LoadFromMemory replaces the previous
  // tree.
  SkinUI::CSkinMarkup markup;
  for (auto _ : state) {
    if (!markup.LoadFromMemory(bytes.data(), bytes.size(), SkinUI::MarkupEncoding::Utf8))
      state.SkipWithError("the skin did not parse");
    // Reading the root's name keeps the parse from being optimised away.
    benchmark::DoNotOptimize(markup.GetRoot().GetName().data());
  }
  // Throughput uses the document's actual size, not the size asked for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The in-place parse destroys its buffer, so each round copies the bytes first (a memcpy,
// a small part of the time).
void Pugixml(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<std::size_t>(state.range(0)));
  // The buffer is allocated once; each round pays only for the copy.
  std::vector<char> buffer(bytes.size());
  pugi::xml_document document;
  for (auto _ : state) {
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    pugi::xml_parse_result result =
        document.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default);
    if (!result)
      state.SkipWithError("the skin did not parse");
    benchmark::DoNotOptimize(document.first_child().name());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Both benchmarks take the same two arguments, so PrintRatios can pair their results by argument
// text.
BENCHMARK(SkinMarkup)->Arg(20 << 10)->Arg(1 << 20);
BENCHMARK(Pugixml)->Arg(20 << 10)->Arg(1 << 20);

// Prints the console report, then the throughput ratio of each size (the median when the
// run repeats).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The console report comes first, then one rate is kept per function and argument. With
  // repetitions only the median aggregate row counts, otherwise the plain iteration row. Errored
  // runs are skipped.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bool repeated = run.repetitions > 1;
      bool wanted = repeated ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                             : run.run_type == Run::RT_Iteration;
      if (run.error_occurred || !wanted)
        continue;
      // The counter exists because both benchmarks call SetBytesProcessed.
      auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end())
        rates_[run.run_name.function_name][run.run_name.args] = rate->second.value;
    }
  }

  void PrintRatios() const {
    // The names must match the BENCHMARK function names; if either is missing, nothing is printed.
    auto ours = rates_.find("SkinMarkup");
    auto reference = rates_.find("Pugixml");
    if (ours == rates_.end() || reference == rates_.end())
      return;
    for (const auto& [size, rate] : ours->second) {
      auto other = reference->second.find(size);
      if (other == reference->second.end())
        continue;
      // Worked example: 200e6 against 400e6 bytes per second prints "SkinMarkup 200.0 MB/s,
      // pugixml 400.0 MB/s, ratio 0.50". A ratio above 1 means the skin markup parser is faster.
      std::printf("size %s bytes: SkinMarkup %.1f MB/s, pugixml %.1f MB/s, ratio %.2f\n",
                  size.c_str(), rate / 1e6, other->second / 1e6, rate / other->second);
    }
  }

 private:
  // Function name, then the argument text such as "20480", mapped to bytes per second.
  std::map<std::string, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // Builds both documents before any timing and shows how far each overshoots its requested size.
  for (std::size_t size : {std::size_t{20} << 10, std::size_t{1} << 20})
    std::printf("document of %zu bytes asked: %zu bytes\n", size, Document(size).size());
  RatioReporter reporter;
  // The ratio reporter takes the place of the default console reporter and still prints its
  // report.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Called only after every benchmark has run, so all rates are collected.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
