#pragma once
// One GET as the updater sends it, through the outbound client on the row given (the feed's or the
// download's): its headers, its limits, at most 10 redirects that stay on https and off this
// machine and private networks.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "outbound/policy.hpp"

namespace corvanto::app::updater {

struct Head {
  long status = 0;
  // From Content-Length when it is a plain decimal number ("+" allowed in front).
  std::optional<std::uint64_t> total;
};

// Each returns a text to end the transfer with, or none to go on. `on_head` runs once the final
// answer's headers are in and its status is 2xx; `on_piece` for each piece of a 2xx body. The
// body of any other status is not read.
struct Receiver {
  std::function<std::optional<std::string>(const Head&)> on_head;
  std::function<std::optional<std::string>(std::string_view)> on_piece;
  std::string too_large;  // the text when the answer passes the row's largest
};

struct Failure {
  std::string description;
  bool transport = true;  // false: a receiver ended the transfer with this text
};

std::expected<Head, Failure> get(const outbound::Policy& row, const std::string& url, const char* accept,
                                 const Receiver& receiver);

// The text of a 2xx status's reason phrase: "404 Not Found".
std::string status_text(long status);

// The address parsed, and written back in its normal form; else the parser's description.
std::expected<std::string, std::string> parsed_url(std::string_view text);
// The scheme of an address parsed_url accepted ("https").
std::string scheme_of(const std::string& url);

}  // namespace corvanto::app::updater
