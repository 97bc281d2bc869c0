#pragma once
// One libcurl transfer set up as a policy row says: the only place a transfer's options are set.
// The client drives it with libcurl's easy interface; the page's streaming requests drive it in
// their own multi loop, with callbacks of their own.
#include <chrono>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "outbound/client.hpp"
#include "outbound/policy.hpp"

namespace corvanto::app::outbound {

// What a transfer's guards saw: the last byte either way, and whether the silence limit or the
// reach ended it.
struct Watch {
  const Reach* reach = nullptr;
  Ms silence{0};
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  curl_off_t down = 0, up = 0;
  bool silent = false;
  bool refused = false;
  void active() { last = std::chrono::steady_clock::now(); }
};

struct Setup {
  const Policy& row;
  const Reach& reach;
  std::optional<Ms> left;  // the time the whole exchange has left; none: no limit
};

class Handle {
 public:
  Handle();
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return curl_ != nullptr; }
  CURL* get() const { return curl_; }
  const char* error() const { return error_; }

  // The row's limits, proxy, trust and reach. With a watch, the silence limit and the reach are
  // kept by this handle's own callbacks; without, the caller keeps the silence itself.
  void configure(const Setup& setup, Watch& watch);
  void configure(const Setup& setup);
  void set_url(const std::string& url, const std::string& protocols = "http,https");
  void set_method(const std::string& method, const std::optional<std::string>& body);
  // The method alone; `with_body` when a body was set (a GET with one is sent as a GET).
  void set_method(const std::string& method, bool with_body);
  void set_body(const void* data, std::size_t size);
  void set_headers(const Headers& headers, bool curl_content_type = true);

  using HeaderFn = std::size_t (*)(char*, std::size_t, std::size_t, void*);
  using ProgressFn = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  void on_header(HeaderFn fn, void* data);
  void on_body(HeaderFn fn, void* data);
  void on_progress(ProgressFn fn, void* data);
  // A caller's own judge of each address a connection is opened to, in place of the row's reach
  // (the page fetch's saved ports of this machine).
  using OpenFn = curl_socket_t (*)(void*, curlsocktype, curl_sockaddr*);
  void on_open(OpenFn fn, void* data);

 private:
  void common(const Setup& setup);
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string method_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace corvanto::app::outbound
