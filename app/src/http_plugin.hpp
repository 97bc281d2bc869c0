#pragma once
// Web requests a page makes through the shell ("plugin:http|…"): the page's own networking is
// bound by the web view's origin rules, so the back end fetches for it. One worker thread drives
// every request through a libcurl multi handle, never the window shell's thread, so a connection
// to an origin stays open and is reused by the next request there (a TLS handshake per picture
// would cost more than the picture); answers and bodies are handed back in chunks as the page
// asks for them.
//
//   fetch {clientConfig: {method, url, headers: [[name, value]…], data: base64 | null,
//          maxRedirections?, connectTimeout? (ms)}}        → the request id
//   fetch_send {rid}        → {status, statusText, url (the final one), headers, rid}
//   fetch_read_body {rid}   → {data: the next chunk in base64, last}
//   fetch_cancel {rid}, fetch_cancel_body {rid}
//
// Only https addresses and plain http to localhost and 127.0.0.1 are fetched, each redirect
// target checked again; an address on this machine (by name, by any numeric form of the address,
// or by what a name resolves to) only on a port the program serves its pages or a person saved.
// TLS is checked against the system's trust (the default verify paths, which SSL_CERT_FILE and
// SSL_CERT_DIR may point elsewhere); no cookies are kept.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.hpp"

namespace corvanto::app {

// An address as libcurl parses it, with no name looked up: lower-case scheme and host, and the
// whole address in its normal form (dot segments resolved).
struct ParsedUrl {
  std::string scheme;
  std::string host;  // an IPv4 address in any numeric form ("0x7f.1", "2130706433") as dotted decimal
  std::uint16_t port = 0;  // the scheme's own when the address names none
  bool has_user = false;
  std::string full;
};
std::optional<ParsedUrl> parse_url(std::string_view url);

// The address in its parsed form when a page may fetch it, else the refusal
// "url not allowed on the configured scope: <address>". No name is looked up.
std::expected<std::string, std::string> http_scope(std::string_view url);

// A name or an address of this machine as an address writes its host ("localhost", any loopback
// or unspecified address, "[::1]").
bool names_this_machine(std::string_view host);

// Which ports of this machine a page may reach.
using ThisMachinePorts = std::function<bool(std::uint16_t port)>;

// The same for a page's fetch: within http_scope, and on this machine only on a port `ports`
// admits (none without it).
std::expected<std::string, std::string> page_scope(std::string_view url, const ThisMachinePorts& ports);

struct HttpLimits {
  std::size_t held_bytes = 256 * 1024;  // of one answer's body held in the back end
  std::size_t per_window = 16;          // open requests
  int max_redirects = 10;
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds silence{60'000};  // no byte either way: "the request timed out"
  ThisMachinePorts this_machine;  // the ports of this machine a page may reach; none when empty
};

// A whole answer the back end fetched for itself (a picture for the image cache).
struct WholeAnswer {
  long status = 0;
  Json headers;     // [name in lower case, value]…
  std::string url;  // the final one
  std::string body;
};
// Judges an answer by its status and headers before its body is read: the refusal, or none.
using HeadCheck = std::function<std::optional<std::string>(long status, const Json& headers)>;

class HttpRequests {
 public:
  explicit HttpRequests(HttpLimits limits = {});
  ~HttpRequests();  // cancels every request and waits for the worker
  HttpRequests(const HttpRequests&) = delete;
  HttpRequests& operator=(const HttpRequests&) = delete;

  // Answers the call and returns true when it is one of the plug-in's five; the answer may come
  // later, from a worker thread.
  bool answer(Call& call);
  // A GET the back end makes on the window's behalf, exactly as the window's page would make it
  // (the same scope, ports of this machine, redirects, trust and open-request count), but never
  // redirected from elsewhere to this machine; the body is held whole, and past `largest` bytes
  // (or on the check's refusal) the request ends with that failure. `done` runs once, now or
  // from the worker, which it must not hold up.
  struct WholeRules {
    std::size_t largest = 0;
    std::string too_large;  // the failure past `largest`
    HeadCheck check;
    // The window's `drops` when the caller began: once the window is dropped again, nothing more
    // starts for it (the same label may already hold the next page).
    std::optional<std::uint64_t> since;
  };
  void fetch_whole(const std::string& url, const std::string& window, WholeRules rules,
                   std::function<void(std::expected<WholeAnswer, std::string>)> done);
  // The window reloaded or closed: its requests are cancelled and forgotten.
  void drop_window(std::string_view window);
  // How many times the window has been dropped.
  std::uint64_t drops(std::string_view window);
  // How many requests the window holds open.
  std::size_t open_in(std::string_view window);

  struct Request;
  struct Engine;

 private:
  struct Whole;
  Answer fetch(const Json& config, const std::string& window, std::shared_ptr<Whole> whole = nullptr);
  std::shared_ptr<Request> find(const Json& payload, const std::string& window);
  void forget(std::uint64_t rid);
  std::uint64_t drops_locked(std::string_view window) const;

  HttpLimits limits_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Request>> open_;
  std::map<std::string, std::uint64_t, std::less<>> drops_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace corvanto::app
