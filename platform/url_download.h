// The system's download of an address into a file, with a progress callback that can
// cancel it. Certificates and host names are verified; redirects are followed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win_defs.h"

namespace platform {

// Called with the bytes received so far and the announced total (0 while unknown), both
// cut to 32 bits. Returning anything but kSOk cancels the download (kEAbort).
using UrlDownloadProgress = std::function<HRESULT(uint32_t progress, uint32_t maximum)>;

// Downloads `url` into `savePath`, replacing it only once the whole body has arrived.
// Returns kSOk or a negative error code (kInet..., kEAbort, kStgWriteFault).
HRESULT UrlDownloadToFile(const std::wstring& url, const std::wstring& savePath,
                          const UrlDownloadProgress& progress);

}  // namespace platform
