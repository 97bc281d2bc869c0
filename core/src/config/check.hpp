#pragma once
// The strict check of a setting before it is written: a document that its reader would drop,
// in whole or in part, is refused with the reader's own message.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::config {

// Success for keys that are not JSON documents read by this area, and for documents that read
// in full; otherwise the reason the reader would not use all of `text`.
std::expected<void, std::string> reads_whole(std::string_view key, std::string_view text);

// `reads_whole`, and the rules a new text must meet besides (an enabled cash rounding names its
// step), with the first reason it fails.
std::expected<void, std::string> check_document(std::string_view key, std::string_view text);

// The keys check_document checks, in byte order.
std::vector<std::string_view> checked_keys();

}  // namespace corvanto::config
