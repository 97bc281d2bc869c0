#include "cameras/restreamer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "camera_relay/camera_relay.hpp"
#include "child_spawn.hpp"
#include "outbound/client.hpp"
#include "outbound/rows.hpp"
#include "util/fd_io.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"


namespace corvanto::restreamer {
namespace outbound = app::outbound;
namespace utf8 = util::utf8;

// The started process. Its end is seen by the watcher, which reaps it under `lock` so that a
// kill never reaches a process id that was already handed back to the system.
struct Child {
  pid_t pid = -1;
  int input = -1;   // its standard input, held open while it runs
  int output = -1;  // its merged standard output and error, until the watcher takes it
  std::mutex lock;
  bool reaped = false;
};

namespace {

auto log() { return util::logger("corvanto_pos_lib::cameras::restreamer"); }

// Reads the child's merged standard output and error line by line until it closes, then waits
// for the process's end, logging what is worth a warning.
void watch(std::shared_ptr<Child> child, int output) {
  std::string pending;
  char buffer[4096];
  const auto line_out = [](std::string_view line) {
    const std::string text = utf8::lossy(line);
    if (worth_logging(text)) log()->warn("restreamer: {}", util::log_safe(without_user_info(utf8::trim(text))));
  };
  for (;;) {
    const ssize_t n = ::read(output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      line_out(std::string_view(pending).substr(0, end));
  }
  if (!pending.empty()) line_out(pending);
  ::close(output);
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard held(child->lock);
  int status = 0;
  ::waitpid(child->pid, &status, 0);
  child->reaped = true;
  if (child->input >= 0) ::close(child->input);
  child->input = -1;
  const std::string code = WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "none";
  const std::string signal = WIFSIGNALED(status) ? std::to_string(WTERMSIG(status)) : "none";
  log()->warn("restreamer exited: code {}, signal {}", code, signal);
}

std::expected<std::shared_ptr<Child>, std::string> start(const std::filesystem::path& program,
                                                         const std::string& config) {
  using app::ChildStream;
  auto spawned = app::spawn_child({program.string(), "-config", config}, false, ChildStream::pipe, ChildStream::pipe,
                                  ChildStream::with_output);
  if (!spawned) return std::unexpected("could not start the restreamer: " + std::string(strerror(spawned.error())));
  auto child = std::make_shared<Child>();
  child->pid = spawned->pid;
  child->input = spawned->input;
  child->output = spawned->output;
  return child;
}

}  // namespace

RestreamerState::RestreamerState(std::optional<std::filesystem::path> program_dir)
    : program_dir_(std::move(program_dir)) {}

// A watcher logs as its child ends, so each child is ended and its watcher waited for before the
// program's logging goes away with it.
RestreamerState::~RestreamerState() {
  for (const auto& child : started_) {
    std::lock_guard held(child->lock);
    if (!child->reaped) ::kill(child->pid, SIGKILL);
  }
  for (auto& watcher : watchers_) watcher.join();
}

std::expected<std::filesystem::path, std::string> RestreamerState::program() const {
  if (program_dir_) return *program_dir_ / kProgram;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return self.parent_path() / kProgram;
}

bool RestreamerState::holds_child() {
  std::lock_guard held(lock_);
  return child_ != nullptr;
}

std::string RestreamerState::local_base() const {
  std::lock_guard held(lock_);
  if (credential_.empty()) return std::string(kLocalBase);
  return "http://" + credential_ + "@" + std::string(kLocalBase).substr(7);
}

std::string RestreamerState::dialled(const std::string& normalized) const {
  return normalized == kLocalBase ? local_base() : normalized;
}

std::string normalize(std::string_view text) {
  std::string_view t = utf8::trim(text);
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

std::string shown(std::string_view base_url) {
  const auto parsed = camera_relay::restreamer(base_url);
  return parsed ? parsed->http_base() : "that address";
}

SplitAddress split_login(std::string_view typed) {
  std::string address = normalize(typed);
  const auto parsed = camera_relay::restreamer(address);
  if (!parsed || !parsed->credentials) return {std::move(address), std::nullopt};
  if (parsed->credentials->empty()) return {parsed->http_base(), std::nullopt};
  return {parsed->http_base(), parsed->credentials};
}

std::string with_login(std::string_view address, std::string_view login) {
  const auto colon = login.find(':');
  if (colon == std::string_view::npos) return with_credentials(address, login, "");
  return with_credentials(address, login.substr(0, colon), login.substr(colon + 1));
}

bool same_restreamer(std::string_view a, std::string_view b) {
  const auto first = camera_relay::restreamer(a);
  const auto second = camera_relay::restreamer(b);
  if (first && second) return first->http_base() == second->http_base();
  return !first && !second && normalize(a) == normalize(b);
}

std::string config_text(std::string_view user, std::string_view password) {
  // No origin setting: with a wildcard origin a script on any web page in any browser here could
  // open streams. The restreamer lets requests from this machine past its login unless told
  // otherwise ("local_auth"), and every page of this machine is such a request.
  return fmt::format(
      "api:\n  listen: \"{}:{}\"\n  username: \"{}\"\n  password: \"{}\"\n  local_auth: true\nrtsp:\n"
      "  listen: \"\"\nsrtp:\n  listen: \"\"\nwebrtc:\n  listen: \":{}\"\n",
      kApiHost, kApiPort, user, password, kWebrtcPort);
}

std::expected<std::string, std::string> config_file(const std::filesystem::path& data_dir, std::string_view user,
                                                    std::string_view password) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return std::unexpected("could not create " + data_dir.string() + ": " + error.message());
  const auto path = data_dir / kConfigFile;
  const auto failed = [&path] { return "could not write " + path.string() + ": " + std::string(strerror(errno)); };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(failed());
  // A file left by an earlier version may be readable by others.
  const std::string text = config_text(user, password);
  const bool written = ::fchmod(fd, 0600) == 0 && util::write_all(fd, text.data(), text.size());
  if (!written) {
    const auto why = failed();
    ::close(fd);
    return std::unexpected(why);
  }
  if (::close(fd) != 0) return std::unexpected(failed());
  return utf8::lossy(path.string());
}

std::expected<Reply, std::string> api(std::string_view method, std::string_view base_url, std::string_view path,
                                      long limit_ms, std::string_view body, std::string_view content_type) {
  const auto parsed = camera_relay::restreamer(base_url);
  if (!parsed) return std::unexpected(parsed.error().message());
  const std::string url = parsed->http_base() + std::string(path);
  outbound::Request request;
  request.method = std::string(method);
  request.url = url;
  request.total = std::chrono::milliseconds(limit_ms);
  if (const auto authorization = parsed->authorization()) {
    request.headers.emplace_back("Authorization", *authorization);
  }
  if (!content_type.empty()) request.headers.emplace_back("Content-Type", std::string(content_type));
  if (!body.empty() || method == "POST") request.body = std::string(body);
  // This machine's restreamer on its own port, or the venue's on the network.
  outbound::Policy row = outbound::rows::kRestreamer;
  row.connect = std::chrono::milliseconds(limit_ms);
  row.reach.machine_port = kApiPort;
  auto answer = outbound::perform(row, std::move(request));
  // libcurl's own wording, which names no address; its error text could.
  if (!answer) {
    if (answer.error().fault == outbound::Fault::TooLarge) return std::unexpected(std::string("the answer is too large"));
    if (answer.error().fault == outbound::Fault::OutOfReach)
      return std::unexpected(std::string("that address is this machine, not the restreamer's port"));
    if (answer.error().fault == outbound::Fault::Silence) return std::unexpected(std::string("Timeout was reached"));
    return std::unexpected(answer.error().words);
  }
  Reply reply;
  reply.status = answer->status;
  reply.reason = std::string(reason_phrase(reply.status));
  reply.body = utf8::lossy(answer->body);
  return reply;
}

std::optional<std::string> probe_at(std::string_view base_url) {
  const auto reply = api("GET", base_url, "/api", kProbeLimitMs);
  if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
  const auto json = nlohmann::json::parse(reply->body, nullptr, false);
  if (json.is_object() && json.contains("version") && json["version"].is_string())
    return json["version"].get<std::string>();
  return std::string();
}

namespace {

// A new password for each start, so one seen once is worth nothing after the next.
std::expected<std::string, std::string> fresh_password() {
  unsigned char random[24];
  if (RAND_bytes(random, sizeof random) != 1) return std::unexpected(std::string("could not start the restreamer: no random bytes"));
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : random) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

RestreamerStatus running_local(const std::string& version) {
  return {true, std::string(kLocalBase), std::nullopt, true,
          version.empty() ? std::nullopt : std::optional<std::string>(version)};
}

}  // namespace

std::expected<RestreamerStatus, std::string> ensure_running(RestreamerState& state,
                                                            const std::filesystem::path& data_dir) {
  if (const auto version = probe_at(state.local_base())) return running_local(*version);
  const std::string password = TRY(fresh_password());
  const std::string config = TRY(config_file(data_dir, kApiUser, password));
  const auto program = state.program();
  if (!program) return std::unexpected("the restreamer is not bundled with this build: " + program.error());
  auto child = TRY(start(*program, config));
  {
    std::lock_guard held(state.lock_);
    state.watchers_.emplace_back(watch, child, std::exchange(child->output, -1));
    state.started_.push_back(child);
    state.child_ = std::move(child);  // one held before is let go, not signalled
    state.credential_ = std::string(kApiUser) + ":" + password;
  }
  for (int probe = 0; probe < kStartProbes; ++probe) {
    if (const auto version = probe_at(state.local_base())) return running_local(*version);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartPauseMs));
  }
  return std::unexpected(std::string("the restreamer did not start listening"));
}

RestreamerStatus status(const RestreamerState& state, const std::optional<std::string>& base_url) {
  RestreamerStatus s;
  // Only a program that is there can be started: without one the page says so rather than
  // promising a start.
  const auto program = state.program();
  s.bundled = program && ::access(program->c_str(), X_OK) == 0;
  const std::string own = base_url ? normalize(*base_url) : std::string();
  s.base_url = own.empty() ? std::string(kLocalBase) : own;
  if (const auto version = probe_at(state.dialled(s.base_url))) {
    s.running = true;
    if (!version->empty()) s.version = *version;
    return s;
  }
  if (!own.empty() && own != kLocalBase)
    s.message = "Nothing answered at " + shown(own) + ".";
  else
    s.message = std::string(s.bundled ? kNotStarted : kNoneInstalled);
  return s;
}

void stop(RestreamerState& state) {
  std::shared_ptr<Child> child;
  {
    std::lock_guard held(state.lock_);
    child.swap(state.child_);
  }
  if (!child) return;
  std::lock_guard held(child->lock);
  if (!child->reaped) ::kill(child->pid, SIGKILL);
}

std::string strip_srtp(std::string_view address) {
  const auto mark = address.find('?');
  if (mark == std::string_view::npos) return std::string(address);
  std::string kept;
  bool any = false;
  std::string_view rest = address.substr(mark + 1);
  for (;;) {
    const auto amp = rest.find('&');
    const std::string_view parameter = rest.substr(0, amp);
    if (!parameter.starts_with("enableSrtp")) {
      if (any) kept += '&';
      kept += parameter;
      any = true;
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  const std::string before(address.substr(0, mark));
  return any ? before + "?" + kept : before;
}

std::string with_credentials(std::string_view source, std::string_view user, std::string_view secret) {
  const auto scheme_end = source.find("://");
  if (scheme_end == std::string_view::npos) return std::string(source);
  const std::size_t host_start = scheme_end + 3;
  const std::size_t authority_end = std::min(source.find_first_of("/?#", host_start), source.size());
  const std::string_view authority = source.substr(host_start, authority_end - host_start);
  const auto at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return std::string(source.substr(0, host_start)) + camera_relay::percent_encode(user) + ":" +
         camera_relay::percent_encode(secret) + "@" + std::string(host) + std::string(source.substr(authority_end));
}

std::string without_secret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (const std::string& form : {std::string(secret), camera_relay::percent_encode(secret),
                                  camera_relay::percent_encode(camera_relay::percent_encode(secret))}) {
    for (std::size_t at; (at = text.find(form)) != std::string::npos;) text.replace(at, form.size(), "***");
  }
  return text;
}

std::expected<std::string, std::string> put_stream(RestreamerState& state, const std::filesystem::path& data_dir,
                                                   const StreamRequest& request,
                                                   const std::optional<std::string>& secret) {
  std::string base = request.base_url ? normalize(*request.base_url) : std::string();
  if (!base.empty() && base != kLocalBase) {
    if (!probe_at(base))
      return std::unexpected("nothing answered at " + shown(base) +
                             " \u2014 check the restreamer address in Settings \u2192 Cameras");
  } else {
    (void)TRY(ensure_running(state, data_dir));
    base = state.local_base();
  }
  if (!camera_relay::source_allowed(request.url))
    return std::unexpected(std::string("a stream source must be an rtsp://, rtsps:// or http(s):// address"));
  std::string src = request.url;
  if (secret) src = with_credentials(src, request.login.username.value_or(""), *secret);
  if (request.insecure_tls && src.starts_with("rtsps://")) src = strip_srtp("rtspx://" + src.substr(8));
  const std::string path = "/api/streams?name=" + camera_relay::percent_encode(request.name) +
                           "&src=" + camera_relay::percent_encode(src);
  const auto reply = api("PUT", base, path, kRegisterLimitMs);
  if (!reply) {
    // A refused address is the rule's own sentence; a transport failure never names the address.
    if (!camera_relay::restreamer(base)) return std::unexpected(reply.error());
    return std::unexpected("could not register the stream: " + reply.error());
  }
  if (reply->status >= 200 && reply->status <= 299) return request.name;
  if (reply->body.find("config file disabled") != std::string::npos)
    return std::unexpected(std::string(
        "an older restreamer is still running on this machine \u2014 close it (or restart the app) and try again"));
  // The refusal goes to the page; a restreamer may quote the source it was given, password and all.
  std::string said(utf8::trim(reply->body));
  if (secret) said = without_secret(said, *secret);
  return std::unexpected(fmt::format("the restreamer refused the stream ({} {}): {}", reply->status, reply->reason, said));
}

std::expected<std::string, std::string> webrtc_answer(RestreamerState& state, const std::filesystem::path& data_dir,
                                                      std::string_view name, std::string_view offer,
                                                      const std::optional<std::string>& base_url) {
  std::string base = base_url ? normalize(*base_url) : std::string();
  if (base.empty()) (void)TRY(ensure_running(state, data_dir));
  base = state.dialled(base.empty() ? std::string(kLocalBase) : base);
  const auto parsed = camera_relay::restreamer(base);
  if (!parsed) return std::unexpected(parsed.error().message());
  const auto query = parsed->src_query(name);
  if (!query) return std::unexpected(query.error().message());
  const auto reply = api("POST", base, "/api/webrtc?" + *query, kOfferLimitMs, offer, "application/sdp");
  if (!reply) return std::unexpected("the restreamer did not answer: " + reply.error());
  if (reply->status >= 200 && reply->status <= 299) return reply->body;
  return std::unexpected(
      fmt::format("the restreamer refused the offer ({} {}): {}", reply->status, reply->reason, reply->body));
}

std::string without_user_info(std::string_view line) {
  std::string out;
  for (;;) {
    const auto scheme = line.find("://");
    if (scheme == std::string_view::npos) break;
    const std::size_t host = scheme + 3;
    const std::size_t end = std::min(line.find_first_of("/?# \t\"'", host), line.size());
    const auto at = line.substr(host, end - host).rfind('@');
    out += line.substr(0, host);
    if (at != std::string_view::npos) {
      out += "***";
      line.remove_prefix(host + at);
    } else {
      line.remove_prefix(host);
    }
  }
  return out + std::string(line);
}

bool worth_logging(std::string_view line) {
  return line.find("ERR") != std::string_view::npos || line.find("error") != std::string_view::npos;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

}  // namespace corvanto::restreamer
