// The system's download of an address into a file, with a progress callback that can
// cancel it. Certificates and host names are verified (against the store tls_trust.h
// chooses); at most 10 redirects are followed; a minute without a byte ends the download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win_defs.h"

namespace platform {

// Called with the bytes received so far and the announced total (0 while unknown), both
// cut to 32 bits. Returning anything but kSOk cancels the download (kEAbort).
using UrlDownloadProgress = std::function<HRESULT(uint32_t progress, uint32_t maximum)>;

// Downloads `url` into `savePath`. The body goes to "<savePath>.download", made afresh
// (exclusively, 0600, never through a link planted at the name), which replaces whatever
// name is at `savePath` by a rename only once the whole body has arrived. `finalUrl`
// receives the address after redirects ("" when none was reached), as a checksum in it
// is looked for there. Returns kSOk or a negative error code (kInet..., kEAbort,
// kStgWriteFault).
HRESULT UrlDownloadToFile(const std::wstring& url, const std::wstring& savePath,
                          const UrlDownloadProgress& progress, std::string& finalUrl);

}  // namespace platform
