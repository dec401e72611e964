// How a batch of records travels to the collector: gzip, then Base64, then percent-encoded
// into the form body "data_list=<encoded>&gzip=1".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace analytics_core {

// One gzip member of `text` (deflate level 9, window bits 31, memory level 8). Null when
// zlib fails; the reason is written to standard error.
std::optional<std::string> GzipCompress(std::string_view text);

// Standard alphabet with "=" padding.
std::string Base64Encode(std::string_view bytes);

// Letters, digits, "-", ".", "_" and "~" stay; every other byte becomes "%XX" (upper case).
std::string PercentEncode(std::string_view text);

// The whole request body for `text`; null when compression failed.
std::optional<std::string> EncodeUploadBody(std::string_view text);

}  // namespace analytics_core
