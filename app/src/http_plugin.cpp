#include "http_plugin.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "images/images.hpp"

namespace corvanto::app {

namespace {

using Clock = std::chrono::steady_clock;

std::string scope_refusal(std::string_view url) {
  return fmt::format("url not allowed on the configured scope: {}", url);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

// The system's trust, as the bridge socket takes it: the default verify paths, which the
// environment may point at another bundle.
CURLcode trust_default_paths(CURL*, void* ctx, void*) {
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ctx)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  const std::string text(url);
  std::optional<ParsedUrl> out;
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
      char* value = nullptr;
      if (curl_url_get(handle, which, &value, 0) != CURLUE_OK) return std::nullopt;
      std::string copy = value ? value : "";
      curl_free(value);
      return copy;
    };
    ParsedUrl parsed;
    parsed.scheme = lower(part(CURLUPART_SCHEME).value_or(""));
    parsed.host = lower(part(CURLUPART_HOST).value_or(""));
    parsed.has_user = part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value();
    parsed.full = part(CURLUPART_URL).value_or("");
    if (!parsed.full.empty()) out = std::move(parsed);
  }
  curl_url_cleanup(handle);
  return out;
}

std::expected<std::string, std::string> http_scope(std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed) return std::unexpected(scope_refusal(url));
  const bool allowed = !parsed->host.empty() &&
                       (parsed->scheme == "https" ||
                        (parsed->scheme == "http" && (parsed->host == "localhost" || parsed->host == "127.0.0.1")));
  if (!allowed) return std::unexpected(scope_refusal(parsed->full));
  return parsed->full;
}

struct HttpRequests::Request {
  std::uint64_t rid = 0;
  std::string window;
  HttpLimits limits;
  // what was asked
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::vector<std::uint8_t>> data;
  int max_redirects = 0;
  std::chrono::milliseconds connect{0};

  std::mutex mutex;
  std::condition_variable room;  // the page took some of the body, or the request was cancelled
  bool cancelled = false;
  bool timed_out = false;
  bool finished = false;  // the worker has returned
  Clock::time_point last_activity = Clock::now();
  curl_off_t seen_down = 0, seen_up = 0;
  // this hop's answer as it comes
  long status = 0;
  std::string status_text;
  Json hop_headers = Json::array();
  bool following = false;  // this hop is a redirect being followed: its body is dropped
  // the answer handed to the page
  std::optional<Json> response;
  std::optional<std::string> failure;
  std::string body;
  bool body_done = false;
  std::function<void(Answer)> send_waiter, read_waiter;
  bool told_end = false;  // the page has had the failure or the body's last chunk
  std::function<void(std::uint64_t)> forget;  // takes the request out of its window's table
  std::thread worker;

  // Under the lock: the answers now due, to be given once the lock is let go.
  std::vector<std::pair<std::function<void(Answer)>, Answer>> due() {
    std::vector<std::pair<std::function<void(Answer)>, Answer>> out;
    if (send_waiter && (response || failure)) {
      out.emplace_back(std::move(send_waiter), response ? Answer{true, *response} : Answer{false, *failure});
      send_waiter = nullptr;
      told_end = told_end || !response;
    }
    if (read_waiter && (!body.empty() || body_done || failure)) {
      out.emplace_back(std::move(read_waiter), take_chunk());
      read_waiter = nullptr;
      told_end = told_end || spent();
    }
    return out;
  }
  // Under the lock: what a body read answers now. A failure comes after the bytes before it.
  Answer take_chunk() {
    if (!body.empty()) {
      auto chunk = images::to_base64(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
      body.clear();
      room.notify_all();
      return {true, Json{{"data", std::move(chunk)}, {"last", body_done}}};
    }
    if (failure) return {false, *failure};
    return {true, Json{{"data", ""}, {"last", true}}};
  }
  bool spent() const { return failure.has_value() || (body_done && body.empty()); }

  static void deliver(std::vector<std::pair<std::function<void(Answer)>, Answer>> answers) {
    for (auto& [reply, answer] : answers) reply(std::move(answer));
  }
  // Without the lock: a request the page is done with leaves its window's table.
  void after_delivery() {
    bool ended = false;
    {
      std::lock_guard lock(mutex);
      ended = told_end;
    }
    if (ended && forget) forget(rid);
  }
  void settle(const std::function<void()>& change) {
    std::unique_lock lock(mutex);
    change();
    auto answers = due();
    lock.unlock();
    deliver(std::move(answers));
    after_delivery();
  }

  void cancel() {
    settle([&] {
      cancelled = true;
      if (!failure && !(body_done && body.empty())) failure = "the request was cancelled";
      room.notify_all();
    });
  }

  static std::size_t on_header(char* text, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    const std::string_view line(text, size * count);
    std::unique_lock lock(r->mutex);
    if (r->cancelled) return 0;
    r->last_activity = Clock::now();
    if (line.starts_with("HTTP/")) {
      // "HTTP/1.1 200 OK": a new answer (after a 100 Continue, or the next hop) starts.
      r->hop_headers = Json::array();
      const auto first = line.find(' ');
      const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
      r->status_text = second == std::string_view::npos ? std::string() : trim(line.substr(second + 1));
      r->status = 0;
      return line.size();
    }
    if (line == "\r\n" || line == "\n") {
      // The status and headers are known: this hop is followed (its body dropped), or it is the
      // answer handed to the page.
      r->status = r->current_status();
      if (r->status >= 100 && r->status < 200) return line.size();
      r->following = r->status >= 300 && r->status < 400 && r->has_location() && r->max_redirects > 0;
      if (!r->following && !r->response) r->publish();
      auto answers = r->due();
      lock.unlock();
      deliver(std::move(answers));
      r->after_delivery();
      return line.size();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
      r->hop_headers.push_back(Json::array({lower(std::string(line.substr(0, colon))), trim(line.substr(colon + 1))}));
    return line.size();
  }

  static std::size_t on_body(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    const std::size_t n = size * count;
    std::unique_lock lock(r->mutex);
    if (r->cancelled) return 0;
    if (r->following) return n;
    // The page reads at its own pace: the transfer waits while the answer's held part is full.
    r->room.wait(lock, [&] { return r->cancelled || r->body.size() + n <= std::max(r->limits.held_bytes, n); });
    if (r->cancelled) return 0;
    r->body.append(bytes, n);
    r->last_activity = Clock::now();
    auto answers = r->due();
    lock.unlock();
    deliver(std::move(answers));
    r->after_delivery();
    return n;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* r = static_cast<Request*>(self);
    std::lock_guard lock(r->mutex);
    if (r->cancelled) return 1;
    const auto now = Clock::now();
    if (down != r->seen_down || up != r->seen_up) {
      r->seen_down = down;
      r->seen_up = up;
      r->last_activity = now;
    }
    if (now - r->last_activity > r->limits.silence) {
      r->timed_out = true;
      return 1;
    }
    return 0;
  }

  void run() {
    std::string at = url;
    std::string verb = method;
    bool send_data = data.has_value();
    for (int hop = 0;; ++hop) {
      CURL* curl = curl_easy_init();
      if (!curl) return fail("no HTTP client");
      char error[CURL_ERROR_SIZE] = "";
      curl_slist* list = nullptr;
      // "name;" is how curl sends a header with an empty value ("name:" would remove it).
      for (const auto& [name, value] : headers)
        list = curl_slist_append(list, (value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value)).c_str());
      // curl adds "Expect: 100-continue" to larger bodies; a page's fetch never waits for one.
      list = curl_slist_append(list, "Expect:");
      curl_easy_setopt(curl, CURLOPT_URL, at.c_str());
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
      // Not the bundle libcurl was built with: the default verify paths below, as the bridge socket.
      curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<char*>(nullptr));
      curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
      curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, trust_default_paths);
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
      if (verb == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      else if (verb != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
      if (send_data) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data->data());
        if (verb == "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
      }
      {
        std::lock_guard lock(mutex);
        current = curl;
      }
      const CURLcode code = curl_easy_perform(curl);
      char* next = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
      const std::string target = next ? next : "";
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      const std::string detail = error[0] ? error : curl_easy_strerror(code);
      {
        std::lock_guard lock(mutex);
        current = nullptr;
      }
      curl_slist_free_all(list);
      curl_easy_cleanup(curl);
      std::optional<std::string> failed;
      bool follow = false;
      {
        std::lock_guard lock(mutex);
        if (cancelled) return;
        if (timed_out)
          failed = "the request timed out";
        else if (code != CURLE_OK)
          failed = detail;
        follow = following;
        following = false;
      }
      if (failed) return fail(*failed);
      if (!follow)
        return settle([&] {
          if (!response) publish();
          body_done = true;
        });
      if (hop + 1 > max_redirects) return fail(fmt::format("too many redirects ({})", max_redirects));
      auto allowed = http_scope(target);
      if (!allowed) return fail(allowed.error());
      at = *allowed;
      // A 303, and a 301 or 302 after a POST, go on as a GET without the body, as browsers do.
      if ((status == 303 && verb != "HEAD") || ((status == 301 || status == 302) && verb == "POST")) {
        verb = "GET";
        send_data = false;
      }
    }
  }

  // Under the lock.
  long current_status() const {
    long code = 0;
    if (current) curl_easy_getinfo(current, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  bool has_location() const {
    return std::any_of(hop_headers.begin(), hop_headers.end(), [](const Json& h) { return h[0] == "location"; });
  }
  void publish() {
    char* effective = nullptr;
    if (current) curl_easy_getinfo(current, CURLINFO_EFFECTIVE_URL, &effective);
    response = Json{{"status", status},
                    {"statusText", status_text},
                    {"url", effective ? effective : url},
                    {"headers", hop_headers},
                    {"rid", rid}};
  }
  void fail_locked(std::string text) {
    if (!failure) failure = std::move(text);
    room.notify_all();
  }
  void fail(std::string text) {
    settle([&] { fail_locked(std::move(text)); });
  }

  CURL* current = nullptr;
};

HttpRequests::HttpRequests(HttpLimits limits) : limits_(limits) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpRequests::~HttpRequests() {
  std::vector<std::shared_ptr<Request>> all;
  {
    std::lock_guard lock(mutex_);
    all = std::move(running_);
    open_.clear();
  }
  for (auto& r : all) r->cancel();
  for (auto& r : all)
    if (r->worker.joinable()) r->worker.join();
}

void HttpRequests::reap() {
  // Under mutex_: the workers that have returned are joined (at once, as they are done).
  std::erase_if(running_, [](const std::shared_ptr<Request>& r) {
    bool done = false;
    {
      std::lock_guard lock(r->mutex);
      done = r->finished;
    }
    if (done && r->worker.joinable()) r->worker.join();
    return done;
  });
}

namespace {

std::optional<std::uint64_t> rid_of(const Json& payload) {
  auto it = payload.find("rid");
  if (it == payload.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

Answer HttpRequests::fetch(const Json& payload, const std::string& window) {
  auto it = payload.find("clientConfig");
  if (it == payload.end() || !it->is_object())
    return {false, "invalid args `clientConfig` for command `fetch`: expected a record"};
  const Json& config = *it;
  auto request = std::make_shared<Request>();
  request->window = window;
  request->limits = limits_;
  const auto url = config.find("url");
  if (url == config.end() || !url->is_string())
    return {false, "invalid args `clientConfig` for command `fetch`: url is a text"};
  auto allowed = http_scope(url->get<std::string>());
  if (!allowed) return {false, allowed.error()};
  request->url = *allowed;
  const auto method = config.find("method");
  request->method = method != config.end() && method->is_string() ? method->get<std::string>() : "GET";
  std::transform(request->method.begin(), request->method.end(), request->method.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  if (request->method.empty() || !std::all_of(request->method.begin(), request->method.end(),
                                              [](unsigned char c) { return std::isalpha(c) || c == '-'; }))
    return {false, "invalid args `clientConfig` for command `fetch`: the method is a word"};
  if (auto headers = config.find("headers"); headers != config.end() && !headers->is_null()) {
    if (!headers->is_array()) return {false, "invalid args `clientConfig` for command `fetch`: headers are [name, value] pairs"};
    for (const Json& h : *headers) {
      if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string())
        return {false, "invalid args `clientConfig` for command `fetch`: headers are [name, value] pairs"};
      const auto& name = h[0].get_ref<const std::string&>();
      const auto& value = h[1].get_ref<const std::string&>();
      // A line break would let a page write a header of its own choosing.
      if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        return {false, "invalid args `clientConfig` for command `fetch`: a header name or value is malformed"};
      // No cookies travel: the shell keeps none, and a page's own would be another origin's.
      if (lower(name) == "cookie") continue;
      request->headers.emplace_back(name, value);
    }
  }
  if (auto data = config.find("data"); data != config.end() && !data->is_null()) {
    auto bytes = data->is_string() ? images::from_base64(data->get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) return {false, "invalid args `clientConfig` for command `fetch`: data is base64 text"};
    request->data = std::move(*bytes);
  }
  request->max_redirects = limits_.max_redirects;
  if (auto max = config.find("maxRedirections"); max != config.end() && max->is_number_integer())
    request->max_redirects = static_cast<int>(std::clamp<std::int64_t>(max->get<std::int64_t>(), 0, limits_.max_redirects));
  request->connect = limits_.connect;
  if (auto ms = config.find("connectTimeout"); ms != config.end() && ms->is_number() && ms->get<double>() > 0)
    request->connect = std::min(limits_.connect, std::chrono::milliseconds(static_cast<std::int64_t>(ms->get<double>())));

  std::lock_guard lock(mutex_);
  reap();
  const auto held = std::count_if(open_.begin(), open_.end(), [&](const auto& e) { return e.second->window == window; });
  if (static_cast<std::size_t>(held) >= limits_.per_window)
    return {false, fmt::format("too many open requests: a window holds at most {}", limits_.per_window)};
  request->rid = next_rid_++;
  request->forget = [this](std::uint64_t rid) { forget(rid); };
  open_.emplace(request->rid, request);
  running_.push_back(request);
  request->worker = std::thread([r = request.get()] {
    r->run();
    std::lock_guard lock(r->mutex);
    r->finished = true;
  });
  return {true, request->rid};
}

std::shared_ptr<HttpRequests::Request> HttpRequests::find(const Json& payload, const std::string& window) {
  const auto rid = rid_of(payload);
  if (!rid) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = open_.find(*rid);
  if (it == open_.end() || it->second->window != window) return nullptr;
  return it->second;
}

void HttpRequests::forget(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  open_.erase(rid);
}

bool HttpRequests::answer(Call& call) {
  static constexpr std::string_view kPrefix = "plugin:http|";
  if (!call.name.starts_with(kPrefix)) return false;
  const std::string_view operation = std::string_view(call.name).substr(kPrefix.size());
  if (operation != "fetch" && operation != "fetch_send" && operation != "fetch_read_body" &&
      operation != "fetch_cancel" && operation != "fetch_cancel_body")
    return false;
  const Json* payload = std::get_if<Json>(&call.payload);
  if (!payload || !payload->is_object()) {
    call.answer(Answer{false, fmt::format("invalid args for command `{}`: expected a record", operation)});
    return true;
  }
  if (operation == "fetch") {
    call.answer(fetch(*payload, call.window));
    return true;
  }
  auto request = find(*payload, call.window);
  if (!request) {
    call.answer(Answer{false, fmt::format("invalid args `rid` for command `{}`: no such request", operation)});
    return true;
  }
  if (operation == "fetch_cancel" || operation == "fetch_cancel_body") {
    forget(request->rid);
    request->cancel();
    call.answer(Answer{true, nullptr});
    return true;
  }
  std::unique_lock lock(request->mutex);
  auto& waiter = operation == "fetch_send" ? request->send_waiter : request->read_waiter;
  if (waiter) {
    lock.unlock();
    call.answer(Answer{false, fmt::format("the request is already waiting on `{}`", operation)});
    return true;
  }
  waiter = std::move(call.answer);
  auto answers = request->due();
  lock.unlock();
  Request::deliver(std::move(answers));
  request->after_delivery();
  return true;
}

void HttpRequests::drop_window(std::string_view window) {
  std::vector<std::shared_ptr<Request>> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = open_.begin(); it != open_.end();) {
      if (it->second->window == window) {
        dropped.push_back(it->second);
        it = open_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& r : dropped) r->cancel();
}

std::size_t HttpRequests::open_in(std::string_view window) {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(open_.begin(), open_.end(), [&](const auto& e) { return e.second->window == window; }));
}

}  // namespace corvanto::app
