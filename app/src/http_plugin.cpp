#include "http_plugin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <thread>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>

#include "images/images.hpp"
#include "outbound/handle.hpp"
#include "outbound/rows.hpp"
#include "util/this_machine.hpp"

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
    // Every numeric form of an IPv4 address is that address, whichever way it is written.
    if (in_addr v4{}; !parsed.host.empty() && ::inet_aton(parsed.host.c_str(), &v4) != 0) {
      char dotted[INET_ADDRSTRLEN] = "";
      if (::inet_ntop(AF_INET, &v4, dotted, sizeof dotted)) parsed.host = dotted;
    }
    char* port = nullptr;
    if (curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
      const long number = std::strtol(port, nullptr, 10);
      if (number > 0 && number <= 65535) parsed.port = static_cast<std::uint16_t>(number);
    }
    curl_free(port);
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

// What a name resolves to is checked again where the connection opens.
bool names_this_machine(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return util::is_this_machine(host);
}

std::expected<std::string, std::string> page_scope(std::string_view url, const ThisMachinePorts& ports) {
  auto scoped = http_scope(url);
  if (!scoped) return scoped;
  const auto parsed = parse_url(url);
  if (parsed && names_this_machine(parsed->host) && !(ports && ports(parsed->port)))
    return std::unexpected(scope_refusal(parsed->full));
  return scoped;
}

// The one worker: it owns the multi handle, whose connection cache keeps each origin's
// connection for the next request there. Easy handles and connections never leave this thread.
struct HttpRequests::Engine {
  explicit Engine(HttpLimits limits);
  ~Engine();  // every request still running is cancelled
  // The request needs the worker: to start, to go on after its held body was read, or to end
  // on a cancel. Any thread, any lock but the engine's own.
  void post(std::shared_ptr<Request> request);

 private:
  void loop();
  void attend(const std::shared_ptr<Request>& r);
  void begin_hop(const std::shared_ptr<Request>& r);
  void end_hop(const std::shared_ptr<Request>& r, CURLcode code);
  void sweep_silent();

  HttpLimits limits_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Request>> queue_;
  bool stopping_ = false;
  std::map<CURL*, std::shared_ptr<Request>> active_;  // the worker's alone
  std::thread worker_;
};

// What a whole fetch for the back end waits on: its rules and the one call of its end.
struct HttpRequests::Whole {
  WholeRules rules;
  std::function<void(std::expected<WholeAnswer, std::string>)> done;
  bool told = false;
};

struct HttpRequests::Request : std::enable_shared_from_this<Request> {
  std::uint64_t rid = 0;
  std::string window;
  HttpLimits limits;
  Engine* engine = nullptr;
  // what was asked
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::vector<std::uint8_t>> data;
  int max_redirects = 0;
  std::chrono::milliseconds connect{0};

  std::mutex mutex;
  bool cancelled = false;
  bool timed_out = false;
  bool paused = false;  // the held body is full: the transfer waits for the page to read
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
  std::shared_ptr<Whole> whole;  // a fetch for the back end itself: no page reads it

  // The worker's alone: the hop in flight and where the next one goes.
  bool started = false;
  std::unique_ptr<outbound::Handle> handle;
  CURL* current = nullptr;  // the handle's, while a hop runs
  int hop = 0;
  std::string at;
  std::string verb;
  bool send_data = false;
  bool refused_address = false;  // the hop resolved to a port of this machine no page may reach

  // Under the lock: the answers now due, to be given once the lock is let go.
  std::vector<std::pair<std::function<void(Answer)>, Answer>> due() {
    std::vector<std::pair<std::function<void(Answer)>, Answer>> out;
    if (whole && !whole->told && (failure || (body_done && response))) {
      whole->told = true;
      told_end = true;
      auto result = std::make_shared<std::expected<WholeAnswer, std::string>>(
          failure ? std::expected<WholeAnswer, std::string>(std::unexpected(*failure))
                  : WholeAnswer{status_of_response(), (*response)["headers"], (*response)["url"].get<std::string>(),
                                std::move(body)});
      body.clear();
      out.emplace_back([done = std::move(whole->done), result](Answer) { done(std::move(*result)); }, Answer{});
      return out;
    }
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
      if (paused && !cancelled) engine->post(shared_from_this());
      return {true, Json{{"data", std::move(chunk)}, {"last", body_done}}};
    }
    if (failure) return {false, *failure};
    return {true, Json{{"data", ""}, {"last", true}}};
  }
  bool spent() const { return failure.has_value() || (body_done && body.empty()); }
  // A whole fetch keeps its body to its own limit.
  bool room_for(std::size_t n) const { return whole || body.size() + n <= std::max(limits.held_bytes, n); }
  long status_of_response() const { return (*response)["status"].get<long>(); }
  // Under the lock: a whole fetch refused on the way ends its transfer (the callback answers 0).
  void refuse_locked(std::string text) {
    fail_locked(std::move(text));
    cancelled = true;
  }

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
    bool was = false;
    settle([&] {
      was = cancelled;
      cancelled = true;
      if (!failure && !(body_done && body.empty())) failure = "the request was cancelled";
    });
    // The worker takes the transfer off its connection.
    if (!was) engine->post(shared_from_this());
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
      bool refused = false;
      if (!r->following && !r->response) {
        r->publish();
        if (r->whole && r->whole->rules.check)
          if (auto refusal = r->whole->rules.check(r->status, r->hop_headers)) {
            r->refuse_locked(std::move(*refusal));
            refused = true;
          }
      }
      auto answers = r->due();
      lock.unlock();
      deliver(std::move(answers));
      r->after_delivery();
      return refused ? 0 : line.size();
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
    if (r->whole && r->body.size() + n > r->whole->rules.largest) {
      r->refuse_locked(r->whole->rules.too_large);
      auto answers = r->due();
      lock.unlock();
      deliver(std::move(answers));
      r->after_delivery();
      return 0;
    }
    // The page reads at its own pace: the transfer pauses while the answer's held part is full
    // (libcurl hands these same bytes again once it goes on).
    if (!r->room_for(n)) {
      r->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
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
    if (down != r->seen_down || up != r->seen_up) {
      r->seen_down = down;
      r->seen_up = up;
      r->last_activity = Clock::now();
    }
    return 0;
  }

  // A name that resolves to this machine is held to the same ports as an address written so.
  static curl_socket_t open_unless_refused(void* user, curlsocktype, curl_sockaddr* address) {
    auto& r = *static_cast<Request*>(user);
    if (util::is_this_machine(&address->addr)) {
      std::uint16_t port = 0;
      if (address->family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
      if (address->family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
      if (!(r.limits.this_machine && r.limits.this_machine(port))) {
        r.refused_address = true;
        return CURL_SOCKET_BAD;
      }
    }
    return ::socket(address->family, address->socktype, address->protocol);
  }

  // The worker's: the easy handle for the hop to `at`, or the reason there is none. Every handle
  // carries the same trust and checks, so a connection kept for reuse was verified exactly as a
  // new one would be.
  std::optional<std::string> prepare_hop() {
    auto made = std::make_unique<outbound::Handle>();
    if (!*made) return "no HTTP client";
    outbound::Policy row = outbound::rows::kPageFetch;
    row.connect = connect;
    made->configure(outbound::Setup{row, row.reach, std::nullopt});
    made->set_url(at);
    made->set_headers(outbound::Headers(headers.begin(), headers.end()));
    made->on_header(on_header, this);
    made->on_body(on_body, this);
    made->on_progress(on_progress, this);
    if (send_data) made->set_body(data->data(), data->size());
    made->set_method(verb, send_data);
    made->on_open(open_unless_refused, this);
    std::lock_guard lock(mutex);
    handle = std::move(made);
    current = handle->get();
    return std::nullopt;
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
  }
  void fail(std::string text) {
    settle([&] { fail_locked(std::move(text)); });
  }
};

HttpRequests::Engine::Engine(HttpLimits limits) : limits_(limits) {
  multi_ = curl_multi_init();
  // One request to a connection at a time: a page that stops reading one body must not hold
  // up another request multiplexed on the same connection.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  worker_ = std::thread([this] { loop(); });
}

HttpRequests::Engine::~Engine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (multi_) curl_multi_wakeup(multi_);
  worker_.join();
  if (multi_) curl_multi_cleanup(multi_);
}

void HttpRequests::Engine::post(std::shared_ptr<Request> request) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
  }
  wake_.notify_all();
  if (multi_) curl_multi_wakeup(multi_);
}

void HttpRequests::Engine::loop() {
  for (;;) {
    std::vector<std::shared_ptr<Request>> attention;
    {
      std::unique_lock lock(mutex_);
      if (active_.empty()) wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      attention.swap(queue_);
    }
    for (const auto& r : attention) attend(r);
    if (active_.empty()) continue;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURLcode code = message->data.result;
      auto it = active_.find(message->easy_handle);
      if (it == active_.end()) continue;
      auto r = it->second;
      end_hop(r, code);
    }
    sweep_silent();
    if (active_.empty()) continue;
    long wait = 1000;  // the silence is checked at least this often
    long suggested = -1;
    if (curl_multi_timeout(multi_, &suggested) == CURLM_OK && suggested >= 0) wait = std::min(wait, suggested);
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait), nullptr);
  }
  // Ending: what still runs or waits to start is cancelled.
  std::vector<std::shared_ptr<Request>> left;
  {
    std::lock_guard lock(mutex_);
    left = std::move(queue_);
  }
  for (auto& [curl, r] : active_) left.push_back(r);
  for (auto& r : left) {
    r->cancel();
    if (r->current) {
      curl_multi_remove_handle(multi_, r->current);
      std::lock_guard lock(r->mutex);
      r->current = nullptr;
    }
    r->handle.reset();
  }
  active_.clear();
}

void HttpRequests::Engine::attend(const std::shared_ptr<Request>& r) {
  std::unique_lock lock(r->mutex);
  if (!r->started) {
    r->started = true;
    if (r->cancelled) return;
    lock.unlock();
    return begin_hop(r);
  }
  if (!r->current) return;  // ended already
  if (r->cancelled) {
    lock.unlock();
    return end_hop(r, CURLE_ABORTED_BY_CALLBACK);
  }
  if (r->paused && r->body.empty()) {
    r->paused = false;
    // Waiting on the page is not silence.
    r->last_activity = Clock::now();
    lock.unlock();
    curl_easy_pause(r->current, CURLPAUSE_CONT);
  }
}

void HttpRequests::Engine::begin_hop(const std::shared_ptr<Request>& r) {
  if (auto failed = r->prepare_hop()) return r->fail(*failed);
  {
    std::lock_guard lock(r->mutex);
    r->last_activity = Clock::now();
  }
  if (curl_multi_add_handle(multi_, r->current) != CURLM_OK) {
    {
      std::lock_guard lock(r->mutex);
      r->current = nullptr;
    }
    r->handle.reset();
    return r->fail("no HTTP client");
  }
  active_.emplace(r->current, r);
}

void HttpRequests::Engine::end_hop(const std::shared_ptr<Request>& r, CURLcode code) {
  CURL* curl = r->current;
  char* next = nullptr;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
  const std::string target = next ? next : "";
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const std::string detail = r->handle->error()[0] ? r->handle->error() : curl_easy_strerror(code);
  active_.erase(curl);
  curl_multi_remove_handle(multi_, curl);
  {
    std::lock_guard lock(r->mutex);
    r->current = nullptr;
  }
  r->handle.reset();
  std::optional<std::string> failed;
  bool follow = false;
  {
    std::lock_guard lock(r->mutex);
    if (r->cancelled) return;
    if (r->timed_out)
      failed = "the request timed out";
    else if (r->refused_address)
      failed = scope_refusal(r->at);
    else if (code != CURLE_OK)
      failed = detail;
    follow = r->following;
    r->following = false;
  }
  if (failed) return r->fail(*failed);
  if (!follow)
    return r->settle([&] {
      if (!r->response) r->publish();
      r->body_done = true;
    });
  if (r->hop + 1 > r->max_redirects) return r->fail(fmt::format("too many redirects ({})", r->max_redirects));
  auto allowed = page_scope(target, r->limits.this_machine);
  if (!allowed) return r->fail(allowed.error());
  // As the page refuses an answer from this machine to a request that named another.
  if (r->whole) {
    const auto from = parse_url(r->url), to = parse_url(*allowed);
    if (!from || !to || (!names_this_machine(from->host) && names_this_machine(to->host)))
      return r->fail("redirected to this device");
  }
  ++r->hop;
  r->at = *allowed;
  // A 303, and a 301 or 302 after a POST, go on as a GET without the body, as browsers do.
  if ((status == 303 && r->verb != "HEAD") || ((status == 301 || status == 302) && r->verb == "POST")) {
    r->verb = "GET";
    r->send_data = false;
  }
  begin_hop(r);
}

void HttpRequests::Engine::sweep_silent() {
  // No byte either way for too long: the request times out. A transfer paused on the page's
  // reading is not silent.
  const auto now = Clock::now();
  std::vector<std::shared_ptr<Request>> silent;
  for (auto& [curl, r] : active_) {
    std::lock_guard lock(r->mutex);
    if (!r->paused && !r->cancelled && now - r->last_activity > limits_.silence) {
      r->timed_out = true;
      silent.push_back(r);
    }
  }
  for (auto& r : silent) end_hop(r, CURLE_OPERATION_TIMEDOUT);
}

HttpRequests::HttpRequests(HttpLimits limits) : limits_(limits) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  engine_ = std::make_unique<Engine>(limits_);
}

HttpRequests::~HttpRequests() {
  {
    std::lock_guard lock(mutex_);
    open_.clear();
  }
  // The worker cancels what still runs before it ends.
  engine_.reset();
}

namespace {

std::optional<std::uint64_t> rid_of(const Json& payload) {
  auto it = payload.find("rid");
  if (it == payload.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

Answer HttpRequests::fetch(const Json& payload, const std::string& window, std::shared_ptr<Whole> whole) {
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
  auto allowed = page_scope(url->get<std::string>(), limits_.this_machine);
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
  // Checked under the same lock as the drop: a request either starts before it, and is cancelled
  // with the rest, or not at all.
  if (whole && whole->rules.since && drops_locked(window) != *whole->rules.since) return {false, "the request was cancelled"};
  const auto held = std::count_if(open_.begin(), open_.end(), [&](const auto& e) { return e.second->window == window; });
  if (static_cast<std::size_t>(held) >= limits_.per_window)
    return {false, fmt::format("too many open requests: a window holds at most {}", limits_.per_window)};
  request->rid = next_rid_++;
  request->engine = engine_.get();
  request->at = request->url;
  request->verb = request->method;
  request->send_data = request->data.has_value();
  request->forget = [this](std::uint64_t rid) { forget(rid); };
  request->whole = std::move(whole);
  open_.emplace(request->rid, request);
  engine_->post(request);
  return {true, request->rid};
}

void HttpRequests::fetch_whole(const std::string& url, const std::string& window, WholeRules rules,
                               std::function<void(std::expected<WholeAnswer, std::string>)> done) {
  auto whole = std::make_shared<Whole>();
  whole->rules = std::move(rules);
  whole->done = std::move(done);
  // The header the page's own routing adds to each request through the shell.
  const Json config{{"method", "GET"}, {"url", url}, {"headers", Json::array({Json::array({"origin", ""})})}, {"data", nullptr}};
  Answer started = fetch(Json{{"clientConfig", config}}, window, whole);
  if (started.ok) return;
  const Json why = started.value.json();
  whole->done(std::unexpected(why.is_string() ? why.get<std::string>() : why.dump()));
}

std::shared_ptr<HttpRequests::Request> HttpRequests::find(const Json& payload, const std::string& window) {
  const auto rid = rid_of(payload);
  if (!rid) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = open_.find(*rid);
  // A whole fetch is the back end's: no page reads or ends it.
  if (it == open_.end() || it->second->window != window || it->second->whole) return nullptr;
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
    if (auto it = drops_.find(window); it != drops_.end())
      ++it->second;
    else
      drops_.emplace(window, 1);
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

std::uint64_t HttpRequests::drops(std::string_view window) {
  std::lock_guard lock(mutex_);
  return drops_locked(window);
}

std::uint64_t HttpRequests::drops_locked(std::string_view window) const {
  const auto it = drops_.find(window);
  return it == drops_.end() ? 0 : it->second;
}

std::size_t HttpRequests::open_in(std::string_view window) {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(open_.begin(), open_.end(), [&](const auto& e) { return e.second->window == window; }));
}

}  // namespace corvanto::app
