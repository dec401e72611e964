// Owners of libcurl's handles.
#pragma once

#include <curl/curl.h>

#include "platform/unique_handle.h"

namespace platform {

using CurlEasyHandle = UniqueHandle<CURL, curl_easy_cleanup>;
using CurlHeaderList = UniqueHandle<curl_slist, curl_slist_free_all>;

}  // namespace platform
