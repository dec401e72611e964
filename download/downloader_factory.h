// The one place that turns the chosen download type into a downloader.
#pragma once

#include <memory>
#include <string>

#include "download/download_options.h"
#include "download/downloader.h"

// The downloader of `options.type` (see DownloadOptions).
std::unique_ptr<CDownloader> CreateDownloader(const DownloadOptions& options,
                                              StageCallback callback, std::wstring url,
                                              std::wstring savePath);
