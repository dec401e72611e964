#include "download/downloader_factory.h"

#include "download/curl_downloader.h"

std::unique_ptr<CDownloader> CreateDownloader(int downloadType, StageCallback callback,
                                              std::wstring url, std::wstring savePath) {
  switch (downloadType) {
    // The URL-moniker downloader (2) and the two-range downloader (3) are further cases
    // here; every type without a case of its own gets the single stream.
    default:
      return std::make_unique<CCurlDownloader>(std::move(callback), std::move(url),
                                               std::move(savePath));
  }
}
