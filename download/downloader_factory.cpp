#include "download/downloader_factory.h"

#include "download/curl_downloader.h"

std::unique_ptr<CDownloader> CreateDownloader(int downloadType, StageCallback callback,
                                              std::wstring url, std::wstring savePath) {
  switch (downloadType) {
    // Types 2 and 3 get their own downloaders here; until they exist every type is served
    // by the single stream, which makes the same reports.
    default:
      return std::make_unique<CCurlDownloader>(std::move(callback), std::move(url),
                                               std::move(savePath));
  }
}
