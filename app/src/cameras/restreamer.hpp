#pragma once
// The restreamer: the program beside ours that pulls a camera's stream and offers it to the page
// over WebRTC or a media socket. It runs as a child of this program, started on first use (never
// at launch) with a config file written afresh into the data folder, and killed when a window is
// destroyed. A venue may run its own instead, named by a base address the page passes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cameras/login.hpp"
#include "records/codec.hpp"

#ifndef CORVANTO_RESTREAMER_PROGRAM
#define CORVANTO_RESTREAMER_PROGRAM "corvanto-restreamer"
#endif

namespace corvanto::restreamer {

// The program's file name beside our executable, fixed by the build.
inline constexpr std::string_view kProgram = CORVANTO_RESTREAMER_PROGRAM;
inline constexpr std::string_view kConfigFile = "restreamer.yaml";
inline constexpr std::string_view kApiHost = "127.0.0.1";
inline constexpr std::uint16_t kApiPort = 11984;
inline constexpr std::uint16_t kWebrtcPort = 18555;
inline constexpr std::string_view kLocalBase = "http://127.0.0.1:11984";
inline constexpr long kProbeLimitMs = 700;
inline constexpr int kStartProbes = 20;
inline constexpr long kStartPauseMs = 150;
inline constexpr long kRegisterLimitMs = 10000;
// What the status says of the local restreamer when nothing answers: a start is promised only
// where the program is there to be started.
inline constexpr std::string_view kNotStarted = "Not started yet \u2014 it starts on its own when a live view is opened.";
inline constexpr std::string_view kNoneInstalled =
    "This build ships no restreamer, so live video is unavailable on this device. Point it at one the venue runs, or "
    "install a build that includes it.";

struct RestreamerStatus {
  bool running = false;
  std::string base_url;
  std::optional<std::string> message;
  bool bundled = false;
  std::optional<std::string> version;
};
constexpr auto describe(records::Tag<RestreamerStatus>) {
  using namespace records;
  using D = RestreamerStatus;
  return record<D>("RestreamerStatus", skip_unknown, field("running", &D::running), field("baseUrl", &D::base_url),
                   field("message", &D::message), field("bundled", &D::bundled), field("version", &D::version));
}

// A camera's stream to register at the restreamer. The camera's password never comes from the
// page: the login names the camera whose stored credential goes into the registered source.
struct StreamRequest {
  std::string name;
  std::string url;
  bool insecure_tls = false;
  std::optional<std::string> base_url;
  cameras::CameraLogin login;
};
constexpr auto describe(records::Tag<StreamRequest>) {
  using namespace records;
  using D = StreamRequest;
  return record<D>("StreamRequest", skip_unknown, field("name", &D::name), field("url", &D::url),
                   field("insecureTls", &D::insecure_tls), field("baseUrl", &D::base_url),
                   flat(&D::login));
}

struct Child;

// The one sidecar this program started, if any, and the credential it was started with. Each start
// draws a new credential that only this back end holds: the restreamer's interface holds camera
// sources with their passwords, and a page on this machine must not be able to read them.
class RestreamerState {
 public:
  // The folder the program is looked for in: our executable's own, unless a test names another.
  explicit RestreamerState(std::optional<std::filesystem::path> program_dir = std::nullopt);
  ~RestreamerState();
  RestreamerState(const RestreamerState&) = delete;
  RestreamerState& operator=(const RestreamerState&) = delete;

  std::expected<std::filesystem::path, std::string> program() const;
  // Looks for the program in this folder from now on (a test's stand-in).
  void look_in(std::filesystem::path dir) { program_dir_ = std::move(dir); }
  // Whether a child started here is held (for the tests of stop).
  bool holds_child();
  // The address the back end dials for the local restreamer: with the current start's credential
  // as its user info. Never handed to a page.
  std::string local_base() const;
  // `local_base()` for the local restreamer's address, the address itself for any other.
  std::string dialled(const std::string& normalized) const;

 private:
  friend std::expected<RestreamerStatus, std::string> ensure_running(RestreamerState&, const std::filesystem::path&);
  friend void stop(RestreamerState&);
  std::optional<std::filesystem::path> program_dir_;
  mutable std::mutex lock_;  // "restreamer lock": handle and credential, never across a probe or a pause
  std::shared_ptr<Child> child_;
  std::string credential_;  // "user:password" of the last start, empty before one
  // Every child started here and the thread watching each, ended and joined with this state.
  std::vector<std::shared_ptr<Child>> started_;
  std::vector<std::thread> watchers_;
};

// Trimmed, and every trailing "/" removed; empty means no address was given.
std::string normalize(std::string_view text);
// The address fit for a message: without user name and password, or "that address".
std::string shown(std::string_view base_url);
// A restreamer address as staff typed it, split: the address without user info, and the login it
// carried ("user:password", decoded), when it carried one. Text that is no restreamer address is
// only normalised.
struct SplitAddress {
  std::string address;
  std::optional<std::string> login;
  bool operator==(const SplitAddress&) const = default;
};
SplitAddress split_login(std::string_view typed);
// The address with the login ("user:password") as its user info, percent-encoded.
std::string with_login(std::string_view address, std::string_view login);
// Whether two addresses name the same restreamer, user info aside.
bool same_restreamer(std::string_view a, std::string_view b);
// The config file's text: eleven lines, each ending in a line feed. The interface asks every
// request for this user and password, from this machine too.
std::string config_text(std::string_view user, std::string_view password);
// Written readable by this account only: it holds the start's credential.
std::expected<std::string, std::string> config_file(const std::filesystem::path& data_dir, std::string_view user,
                                                    std::string_view password);
inline constexpr std::string_view kApiUser = "corvanto";

struct Reply {
  long status = 0;
  std::string reason;
  std::string body;
};
// One request to a restreamer's HTTP interface: its HTTP base joined with `path`, with the
// Authorization header when the base address holds credentials. The error is a sentence that
// never carries the request's address (its query may hold a camera's credentials).
std::expected<Reply, std::string> api(std::string_view method, std::string_view base_url, std::string_view path,
                                      long limit_ms, std::string_view body = {},
                                      std::string_view content_type = {});
// A restreamer's version (possibly empty) when one answers at the address.
std::optional<std::string> probe_at(std::string_view base_url);
// Makes sure the local restreamer listens: anything answering at its port counts.
std::expected<RestreamerStatus, std::string> ensure_running(RestreamerState& state,
                                                            const std::filesystem::path& data_dir);
// What `camera_stream_status` tells: never starts anything, never fails.
RestreamerStatus status(const RestreamerState& state, const std::optional<std::string>& base_url);
// Kills the held child, if any, without waiting for it; a second call does nothing.
void stop(RestreamerState& state);

// Registers the stream; the answer is the request's name. `secret` is the stored credential the
// command read for `secret_of`: with it, the user name and the secret, percent-encoded, replace
// any user info of the source.
std::expected<std::string, std::string> put_stream(RestreamerState& state, const std::filesystem::path& data_dir,
                                                   const StreamRequest& request,
                                                   const std::optional<std::string>& secret);
// The restreamer's SDP answer to a page's WebRTC offer for a stream; with no venue address the
// local restreamer is made to run first.
std::expected<std::string, std::string> webrtc_answer(RestreamerState& state, const std::filesystem::path& data_dir,
                                                      std::string_view name, std::string_view offer,
                                                      const std::optional<std::string>& base_url);
inline constexpr long kOfferLimitMs = 15000;

// The address without its "enableSrtp" query parameters.
std::string strip_srtp(std::string_view address);
// The text with every plain or percent-encoded form of the secret put out of sight.
std::string without_secret(std::string text, std::string_view secret);
// The source with this user name and secret, percent-encoded, as its user info.
std::string with_credentials(std::string_view source, std::string_view user, std::string_view secret);

// The line with the user info of every address in it put out of sight: the restreamer's errors
// name the sources it pulls, camera passwords and all, and the log keeps no secret.
std::string without_user_info(std::string_view line);
// Whether an output line of the restreamer is worth a warning.
bool worth_logging(std::string_view line);
// The standard reason phrase of an HTTP status, as the restreamer's refusals are told.
std::string_view reason_phrase(long status);

}  // namespace corvanto::restreamer
