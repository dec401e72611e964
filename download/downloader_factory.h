// The one place that turns the settings' download type into a downloader.
#pragma once

#include <memory>
#include <string>

#include "download/downloader.h"

// Type 2: the URL-moniker downloader; type 3: the two-range downloader; any other value
// (1, the default, included): the single-stream downloader.
std::unique_ptr<CDownloader> CreateDownloader(int downloadType, StageCallback callback,
                                              std::wstring url, std::wstring savePath);
