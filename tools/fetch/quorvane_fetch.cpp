// quorvane-fetch [-downloadtype=N] URL SAVEPATH
//
// Fetches a package with the installer's own downloaders and prints one line per report:
// "<code> <value> <text>". A DL_CODE_RETRY is answered by starting the same downloader
// again, as the installer does. Exits 0 after DL_CODE_SUCCESS and 1 after DL_CODE_FAIL;
// after a failure nothing stays at SAVEPATH or at the names of its parts.
#include <curl/curl.h>
#include <unistd.h>

#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/downloader_factory.h"
#include "platform/number_text.h"
#include "platform/text_encoding.h"

namespace {

constexpr char kUsage[] = "usage: quorvane-fetch [-downloadtype=N] URL SAVEPATH\n";

struct Options {
  int downloadType = 1;
  std::wstring url;
  std::wstring savePath;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::wstring> positional;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = platform::BytesToWide(argv[i], platform::kCodePageAnsi);
    if (arg.starts_with(L"-downloadtype=")) {
      auto type = platform::ParseLeadingInt32(arg.substr(14));
      if (!type)
        return false;
      options.downloadType = *type;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2)
    return false;
  options.url = positional[0];
  options.savePath = positional[1];
  return true;
}

// Prints the reports and tells the main thread how the download ended.
class Outcome {
 public:
  void OnReport(int code, double value, const std::wstring& text) {
    std::printf("%d %g %s\n", code, value, platform::WideToUtf8(text).c_str());
    std::fflush(stdout);
    if (code == DL_CODE_RETRY && downloader_) {
      downloader_->start();  // the same object again; it resumes what it has
      return;
    }
    if (code != DL_CODE_SUCCESS && code != DL_CODE_FAIL)
      return;
    std::lock_guard lock(mutex_);
    finalCode_ = code;
    finished_.notify_all();
  }

  void Watch(CDownloader* downloader) { downloader_ = downloader; }

  int WaitForExitCode() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return finalCode_ != 0; });
    return finalCode_ == DL_CODE_SUCCESS ? 0 : 1;
  }

 private:
  CDownloader* downloader_ = nullptr;
  std::mutex mutex_;
  std::condition_variable finished_;
  int finalCode_ = 0;
};

// A file that failed (a rejected package, a part) must not be taken for the download.
// unlink removes a name, never what a link there points at.
void RemoveLeftovers(const std::wstring& savePath) {
  const std::string path = platform::WideToBytes(savePath, platform::kCodePageAnsi);
  for (const char* suffix : {"", ".part", "_0", "_1", ".download", ".resume"})
    ::unlink((path + suffix).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    std::fputs("quorvane-fetch: libcurl cannot be initialised\n", stderr);
    return 1;
  }
  Outcome outcome;
  int exitCode = 1;
  {
    std::unique_ptr<CDownloader> downloader = CreateDownloader(
        {.type = options.downloadType},
        [&outcome](int code, double value, const std::wstring& text) {
          outcome.OnReport(code, value, text);
        },
        options.url, options.savePath);
    outcome.Watch(downloader.get());
    downloader->start();
    exitCode = outcome.WaitForExitCode();
  }  // the downloader and its threads are done with the files from here on
  if (exitCode != 0)
    RemoveLeftovers(options.savePath);
  curl_global_cleanup();
  return exitCode;
}
