/*
 * Turns the chosen download type into its downloader, moving the callback, address and save path
 * into it; types 2 and 3 are matched exactly and any other value gets the single-stream one.
 */
#include "download/downloader_factory.h"

#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"
#include "download/win_downloader.h"

std::unique_ptr<CDownloader> CreateDownloader(const DownloadOptions& options,
                                              StageCallback callback, std::wstring url,
                                              std::wstring savePath) {
  switch (options.type) {
    case 2:
      return std::make_unique<CWinDownloader>(std::move(callback), std::move(url),
                                              std::move(savePath));
    case 3:
      // Gets the whole options, of which it reads httpLibraryReady.
      return std::make_unique<CMTCurlDownloader>(std::move(callback), std::move(url),
                                                 std::move(savePath), options);
    default:  // 1, the default, and every other value
      // Only the prehash flag is passed on, so httpLibraryReady does not reach this downloader.
      return std::make_unique<CCurlDownloader>(std::move(callback), std::move(url),
                                               std::move(savePath), options.prehash);
  }
}
