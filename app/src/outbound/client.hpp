#pragma once
// The one client every outbound HTTP request goes through: a request, the caller's policy row,
// and the answer or one failure the caller words for its own readers. Redirects are followed
// here (never by libcurl) so that each hop meets the row's rules.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/socket.h>

#include "outbound/policy.hpp"

namespace corvanto::app::outbound {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;  // sent in this order; an empty value is sent empty
  // Header names that carry who the caller is, beyond the ones always counted as such
  // (Authorization, Cookie, Proxy-Authorization, X-Api-Key).
  std::vector<std::string> secret_headers;
  std::optional<std::string> body;
  std::optional<Ms> total;  // a caller's own shorter limit for the whole exchange
  std::string protocols = "http,https";
  bool accept_encoding = false;  // ask for and undo any compression libcurl knows
  // libcurl types a body it sends as a form unless told otherwise; false sends no type but the
  // caller's own.
  bool curl_content_type = true;
};

// Each answers a text to end the transfer with (the caller's own sentence), or none to go on.
struct Receiver {
  // Once the final answer's headers are in and its status is 2xx; total from Content-Length.
  std::function<std::optional<std::string>(long status, std::optional<std::uint64_t> total)> on_head;
  // Each piece of a 2xx body; with it the body is not kept in the reply.
  std::function<std::optional<std::string>(std::string_view)> on_piece;
};

struct Hop {
  std::string url;  // where the next request goes, absolute
  std::string method;
  const std::optional<std::string>* body;
  bool same_origin;  // as the first request's
};
// A caller's rule for each redirect's hop: the refusal sentence, or none to let it go.
using HopCheck = std::function<std::optional<std::string>(const Hop&)>;

struct Reply {
  long status = 0;
  Headers headers;  // the final answer's, names as sent
  std::string body;
  std::optional<std::string> content_type;
  std::string url;                      // the address that answered
  std::optional<std::string> location;  // a 3xx's target, absolute
  std::optional<std::string> header(std::string_view name) const;
};

enum class Fault : std::uint8_t {
  Timeout,   // the connect limit or the whole exchange's
  Silence,   // the row's silence limit
  TooLarge,  // the answer passed the row's largest
  OutOfReach,  // an address the row may not reach (`url` is the hop's)
  Refused,     // a hop the caller's check or the row's https rule refused: `detail` says why
  Redirect,  // too many, or one the row does not follow
  Stopped,   // a receiver ended it: `detail` is its text
  Resolve,
  Connect,
  Tls,
  Other,
};

struct Failure {
  Fault fault = Fault::Other;
  std::string detail;  // libcurl's error text, or the sentence of whoever stopped it
  std::string words;   // libcurl's short description of its result
  std::string os_error;
  std::uint64_t size = 0;  // for TooLarge: the bytes the answer had or announced
  int code = 0;            // libcurl's result
  std::string url;         // the hop it ended on
};

std::expected<Reply, Failure> perform(const Policy& row, Request request, const HopCheck& hop_check = nullptr,
                                      const Receiver* receiver = nullptr);

// Whether `name` is a header that says who the caller is.
bool carries_credentials(std::string_view name, const std::vector<std::string>& also = {});

// "scheme://host:port", lower-case, the scheme's port when none is written; none for an address
// that does not parse.
std::optional<std::string> origin_of(std::string_view url);

// Whether a connection to `address` (its port included) is one the reach allows.
bool reaches(const Reach& reach, const sockaddr* address);

}  // namespace corvanto::app::outbound
