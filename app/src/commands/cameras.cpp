// Cameras: frames, streams and their relay.
#include "commands/cameras.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "camera_relay/relay.hpp"
#include "cameras/credential.hpp"
#include "cameras/http.hpp"
#include "cameras/restreamer.hpp"
#include "cameras/rtsp.hpp"
#include "cameras/stills.hpp"
#include "cameras/stream_plan.hpp"
#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "config/cameras.hpp"
#include "config/rows.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "images/images.hpp"
#include "runtime/replica.hpp"
#include "secret_store.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

// A reading of this device's copy of the venue settings: the master's own, or the replica's.
template <class T, class Read>
std::expected<T, CommandFailure> from_venue_settings(AppState& state, T when_unset, Read read) {
  std::shared_lock lock(state.runtime_lock);
  db::Result<T> got = std::move(when_unset);
  if (auto engine = master_engine(state)) {
    auto guard = engine->lock();
    got = read(guard->conn);
  } else if (auto side = replica_side(state)) {
    got = side->store->with([&](replica::Replica& r) { return read(r.conn()); });
  }
  if (!got) return std::unexpected(from_database(std::move(got.error())));
  return std::move(*got);
}

// The stored credential of the camera a request names, for a request to `url`. The page never
// sees it: it names the camera and the back end reads the secret, which goes only to an address
// the camera's provider was saved with.
std::expected<std::optional<std::string>, CommandFailure> camera_secret(AppState& state,
                                                                       const std::optional<std::string>& camera,
                                                                       std::string_view url) {
  if (!camera) return std::optional<std::string>{};
  auto held = state.secrets().get(cameras::credential_key(*camera));
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  if (!held->has_value() || !(*held)->is_string())
    return std::unexpected(CommandFailure::internal(std::string(cameras::kNoCredential)));
  auto saved = from_venue_settings(state, std::vector<std::string>{}, [&](SQLite::Database& conn) {
    return corvanto::config::camera_provider_addresses(conn, *camera);
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!cameras::reaches_saved(url, *saved))
    return std::unexpected(CommandFailure::internal(std::string(cameras::kNotTheCamerasAddress)));
  return std::optional<std::string>((*held)->get<std::string>());
}

constexpr std::string_view kNotTheVenues =
    "that restreamer is not the venue's: save its address as the venue's restreamer first";
constexpr std::string_view kOnlyMasterFetches = "only the master fetches camera frames";
constexpr std::string_view kOnlyMasterPrepares = "only the master prepares camera streams";
constexpr std::string_view kNotAsked = "no device has asked for this camera";
// The publisher's own list of which cameras are online, published whether or not it is asked for.
constexpr std::string_view kCameraStates = "cameras/states";

bool wanted(const std::vector<std::string>& keys, const std::string& key) {
  return std::binary_search(keys.begin(), keys.end(), key);
}

// The venue's saved restreamer, read from this device's copy of the settings.
std::expected<std::optional<std::string>, CommandFailure> saved_restreamer(AppState& state) {
  return from_venue_settings(state, std::optional<std::string>{},
                             [](SQLite::Database& conn) { return corvanto::config::venue_restreamer(conn); });
}

constexpr std::string_view kKeptLogin = "login";
constexpr std::string_view kKeptFor = "address";

CommandFailure secret_store_failure(const std::string& message) {
  return CommandFailure::internal(fmt::format("the credential store: {}", message));
}

// The login kept for `address`: none when none is kept or it was kept for another address.
std::expected<std::optional<std::string>, CommandFailure> login_for(AppState& state, std::string_view address) {
  auto held = state.secrets().get(kRestreamerLogin);
  if (!held) return std::unexpected(secret_store_failure(held.error()));
  if (!*held || !(*held)->is_object()) return std::optional<std::string>{};
  const Json& kept = **held;
  const auto login = kept.find(kKeptLogin);
  const auto kept_for = kept.find(kKeptFor);
  if (login == kept.end() || !login->is_string() || kept_for == kept.end() || !kept_for->is_string() ||
      !restreamer::same_restreamer(kept_for->get_ref<const std::string&>(), address))
    return std::optional<std::string>{};
  return std::optional<std::string>(login->get<std::string>());
}

// The address the back end dials for a restreamer a page names: this device's own, or a text that
// is no http(s) address (the command has its own sentence for it), as named; the venue's saved one
// (named as the page was shown it, without its login) with the login kept for it. Any other is
// refused: the back end registers a camera's source there with its stored credential.
std::expected<std::optional<std::string>, CommandFailure> venue_base(AppState& state,
                                                                    const std::optional<std::string>& base_url) {
  const std::string base = base_url ? restreamer::normalize(*base_url) : std::string();
  if (base.empty() || base == restreamer::kLocalBase || !camera_relay::restreamer(base)) return base_url;
  auto saved = saved_restreamer(state);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!*saved || !restreamer::same_restreamer(**saved, base))
    return std::unexpected(
        CommandFailure::rejected(records::Rejection::make(records::RejectionCode::Forbidden, std::string(kNotTheVenues))));
  // An address an earlier build stored with its login keeps it until the move at the next start.
  const std::string address = restreamer::normalize(**saved);
  if (restreamer::split_login(address).login) return address;
  auto login = login_for(state, address);
  if (!login) return std::unexpected(std::move(login.error()));
  return *login ? restreamer::with_login(address, **login) : address;
}

// Whether a request may accept its console's own (self-signed) certificate: only as the venue
// saved the console (a cameras.write holder's choice), never at the page's word. A request that
// carries a camera's stored secret follows that camera's provider; any other follows the saved
// provider whose address names the same host, and a host no provider names is verified. The page
// may still ask for the stricter check.
std::expected<bool, CommandFailure> accepts_own_certificate(AppState& state, const std::optional<std::string>& secret_of,
                                                            std::string_view url, bool asked) {
  if (!asked) return false;
  if (secret_of) {
    return from_venue_settings(state, false, [&](SQLite::Database& conn) {
      return corvanto::config::camera_provider_accepts_own_certificate(conn, *secret_of);
    });
  }
  const auto target = cameras::reach_of(url);
  if (!target) return false;
  auto saved = from_venue_settings(state, std::vector<corvanto::config::SavedCameraProvider>{},
                                   [](SQLite::Database& conn) { return corvanto::config::saved_camera_providers(conn); });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::ranges::any_of(*saved, [&](const corvanto::config::SavedCameraProvider& provider) {
    return provider.accepts_own_certificate && std::ranges::any_of(provider.addresses, [&](const std::string& address) {
             const auto reach = cameras::reach_of(address);
             return reach && reach->host == target->host;
           });
  });
}

cameras::CameraFrame frame_of(std::string_view content_type, std::string_view bytes, std::uint64_t age_ms) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return {std::string(content_type), images::to_base64(std::span(data, bytes.size())), age_ms};
}

// The stored credential of the camera a request over HTTP names, with the request's switch for a
// camera's own certificate as far as the camera's provider allows it.
template <class Request>
std::expected<std::optional<std::string>, CommandFailure> secret_for(AppState& state, Request& request) {
  auto secret = TRY(camera_secret(state, request.login.secret_of, request.url));
  request.insecure_tls = TRY(accepts_own_certificate(state, request.login.secret_of, request.url, request.insecure_tls));
  return secret;
}

}  // namespace

// A failure is the sentence alone, and nothing is logged: a log line could carry the address.
Outcome camera_http(CallContext& call) {
  const auto args = CameraHttpArgs::of(call);
  auto request = TRY(record_arg<cameras::CameraHttpRequest>(call, args.request, "request"));
  const auto secret = TRY(secret_for(call.state, request));
  auto answer = cameras::request(request, secret);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

// The probe reaches only the camera the page names; its password is the camera's stored one.
Outcome camera_rtsp(CallContext& call) {
  const auto args = CameraRtspArgs::of(call);
  const auto request = TRY(record_arg<rtsp::RtspRequest>(call, args.request, "request"));
  const auto secret = TRY(camera_secret(call.state, request.login.secret_of, request.url));
  auto answer = rtsp::request(request, secret.value_or(""));
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

// Only observes: it never starts the restreamer and never fails.
Outcome camera_stream_status(CallContext& call) {
  const auto args = CameraStreamStatusArgs::of(call);
  // The venue's saved restreamer is asked with its kept login; any other address as named.
  auto dialled = venue_base(call.state, args.base_url);
  auto status = restreamer::status(call.state.restreamer, dialled ? *dialled : args.base_url);
  // The login stays in the back end: a page is told the address as staff may see it, and the
  // other commands take that form back for the saved address.
  status.base_url = restreamer::shown(status.base_url);
  return AnswerText::of(status);
}

// Registers a camera's stream, starting the local restreamer when no venue address is given. The
// registered source carries the stored credential; no answer or log line does.
Outcome camera_stream_put(CallContext& call) {
  const auto args = CameraStreamPutArgs::of(call);
  auto request = TRY(record_arg<restreamer::StreamRequest>(call, args.request, "request"));
  request.base_url = TRY(venue_base(call.state, request.base_url));
  const auto secret = TRY(secret_for(call.state, request));
  auto name = restreamer::put_stream(call.state.restreamer, call.state.data_dir, request, secret);
  if (!name) return std::unexpected(CommandFailure::internal(std::move(name.error())));
  return AnswerText(*name);
}

// A replica asks its master, which holds the restreamer; a master or a device not set up yet asks
// the restreamer itself.
Outcome camera_stream_answer(CallContext& call) {
  const auto args = CameraStreamAnswerArgs::of(call);
  std::shared_ptr<runtime::ReplicaSide> replica;
  {
    std::shared_lock lock(call.state.runtime_lock);
    replica = replica_side(call.state);
  }
  if (replica) {
    client::Request request;
    request.method = "POST";
    // One path segment, whatever the name holds: a name never reaches another of the master's routes.
    const std::string path = "/v1/camera-stream/" + camera_relay::percent_encode(args.name) + "/webrtc";
    request.path = path;
    request.body = args.offer;
    request.headers.emplace_back("Content-Type", "application/sdp");
    request.limit = std::chrono::milliseconds(restreamer::kOfferLimitMs);
    const client::LanClient lan = replica->client;
    const auto exchange =
        client::blocking<client::Exchange>([&]() { return lan.call(std::move(request)); });
    const auto* answered = std::get_if<client::Answered>(&exchange);
    if (!answered)
      return std::unexpected(CommandFailure::internal("the master did not answer: http: no answer from the master"));
    if (answered->status < 200 || answered->status > 299)
      return std::unexpected(CommandFailure::internal(fmt::format(
          "the master did not answer: http: status {} from {}{}", answered->status, lan.master_url(), path)));
    return AnswerText(answered->body);
  }
  auto base = venue_base(call.state, args.base_url);
  if (!base) return std::unexpected(std::move(base.error()));
  auto answer = restreamer::webrtc_answer(call.state.restreamer, call.state.data_dir, args.name, args.offer, *base);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText(*answer);
}

// A page's own loopback address for the restreamer's media socket; the restreamer is not started
// here (the stream's registration starts it).
Outcome camera_stream_socket(CallContext& call) {
  const auto args = CameraStreamSocketArgs::of(call);
  if (!camera_relay::stream_allowed(args.name))
    return std::unexpected(CommandFailure::internal(
        camera_relay::RelayError{camera_relay::RelayError::Kind::RefusedSource, {}}.message()));
  std::string base = args.base_url ? restreamer::normalize(*args.base_url) : std::string();
  if (base.empty()) base = restreamer::kLocalBase;
  auto dialled = venue_base(call.state, base);
  if (!dialled) return std::unexpected(std::move(dialled.error()));
  auto upstream = camera_relay::upstream_for(call.state.restreamer.dialled(dialled->value_or(base)), args.name);
  if (!upstream) return std::unexpected(CommandFailure::internal(upstream.error().message()));
  auto url = call.state.camera_relays.open(std::move(*upstream));
  if (!url) return std::unexpected(CommandFailure::internal("could not relay the stream: " + url.error().message()));
  return AnswerText(*url);
}

// The master's page opens its own restreamer. A replica asks the master for a ticket, and with
// one hands its page an address that carries the master's socket; the proxy behind it reports
// only to the log.
Outcome camera_stream_relay(CallContext& call) {
  const auto args = CameraStreamRelayArgs::of(call);
  std::shared_ptr<runtime::ReplicaSide> replica;
  {
    std::shared_lock lock(call.state.runtime_lock);
    if (master_engine(call.state)) return AnswerText::of(cameras::CameraStreamPlan{true, std::nullopt});
    replica = replica_side(call.state);
  }
  if (!replica) return std::unexpected(CommandFailure::internal("device not set up"));
  const client::LanClient lan = replica->client;
  auto ticket = client::blocking<client::Result<std::optional<std::string>>>(
      [&lan, key = args.key]() { return lan.camera_stream(key); });
  if (!ticket) return std::unexpected(CommandFailure::internal("the master did not answer: " + ticket.error().display()));
  if (!*ticket) return AnswerText::of(cameras::CameraStreamPlan{false, std::nullopt});
  auto url = lan.camera_stream_proxy(args.key, **ticket, call.state.camera_relays);
  if (!url) return std::unexpected(CommandFailure::internal("camera relay failed: " + url.error().display()));
  return AnswerText::of(cameras::CameraStreamPlan{true, std::move(*url)});
}

// The master reads its own cache; a replica asks the master, and any failure there is a still
// not shown (logged at debug), never an error on the page.
Outcome camera_frame(CallContext& call) {
  const auto args = CameraFrameArgs::of(call);
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<runtime::ReplicaSide> replica;
  {
    std::shared_lock lock(call.state.runtime_lock);
    engine = master_engine(call.state);
    if (!engine) replica = replica_side(call.state);
  }
  if (engine) {
    const auto still = engine->cameras().frames().take(args.key);
    if (!still) return AnswerText(nullptr);
    return AnswerText::of(frame_of(still->content_type, still->bytes, still->age_ms));
  }
  if (!replica) return std::unexpected(CommandFailure::internal("device not set up"));
  const client::LanClient lan = replica->client;
  auto fetched = client::blocking<client::Result<std::optional<client::CameraStill>>>(
      [&lan, key = args.key]() { return lan.frame(key); });
  if (!fetched) {
    util::logger("corvanto_pos::cameras")->debug("frame fetch failed: {}", fetched.error().display());
    return AnswerText(nullptr);
  }
  if (!*fetched) return AnswerText(nullptr);
  return AnswerText::of(frame_of((*fetched)->content_type, (*fetched)->bytes, (*fetched)->age_ms));
}

// The master's publisher answers what a device asked for: a still nobody wants is no page's to
// put in a camera's place.
Outcome camera_frame_publish(CallContext& call) {
  const auto args = CameraFramePublishArgs::of(call);
  auto bytes = images::from_base64(args.body_base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("frame was not base64"));
  std::shared_lock lock(call.state.runtime_lock);
  auto engine = master_engine(call.state);
  if (!engine) {
    if (replica_side(call.state)) return std::unexpected(CommandFailure::internal(std::string(kOnlyMasterFetches)));
    return std::unexpected(CommandFailure::internal("device not set up"));
  }
  if (args.key != kCameraStates && !wanted(engine->cameras().frames().wanted(), args.key)) return std::unexpected(CommandFailure::internal(std::string(kNotAsked)));
  auto published = engine->cameras().frames().publish(args.key, args.content_type, std::string(bytes->begin(), bytes->end()));
  if (!published) return std::unexpected(CommandFailure::internal(std::move(published.error())));
  engine->live().announce_still(args.key);
  return AnswerText(nullptr);
}

Outcome camera_frames_wanted(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  auto engine = master_engine(call.state);
  return AnswerText(Json(engine ? engine->cameras().frames().wanted() : std::vector<std::string>{}));
}

Outcome camera_streams_wanted(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  auto engine = master_engine(call.state);
  return AnswerText(Json(engine ? engine->cameras().live_streams().wanted() : std::vector<std::string>{}));
}

// Only a stream a display asked for, on this device's own restreamer or the venue's saved one:
// the address is where the master's relay sends the displays.
Outcome camera_stream_mark_ready(CallContext& call) {
  const auto args = CameraStreamMarkReadyArgs::of(call);
  std::shared_ptr<engine::Engine> engine;
  {
    std::shared_lock lock(call.state.runtime_lock);
    engine = master_engine(call.state);
  }
  if (!engine) return std::unexpected(CommandFailure::internal(std::string(kOnlyMasterPrepares)));
  std::string base = restreamer::normalize(args.base_url);
  if (base != restreamer::kLocalBase) {
    // The page names the saved address as the status showed it, without its login.
    if (!camera_relay::restreamer(base))
      return std::unexpected(
          CommandFailure::rejected(records::Rejection::make(records::RejectionCode::Forbidden, std::string(kNotTheVenues))));
    auto dialled = venue_base(call.state, base);
    if (!dialled) return std::unexpected(std::move(dialled.error()));
    base = dialled->value_or(base);
  }
  if (!wanted(engine->cameras().live_streams().wanted(), args.key)) return std::unexpected(CommandFailure::internal(std::string(kNotAsked)));
  // The master's relay dials the address kept here, so this device's own restreamer is kept with
  // its credential; the registry lives in memory only and never answers with the address.
  engine->cameras().live_streams().mark_ready(args.key, call.state.restreamer.dialled(base));
  return AnswerText(nullptr);
}

}  // namespace corvanto::app::commands

namespace corvanto::app::commands {

namespace {

constexpr std::string_view kLoginKept = corvanto::config::row::cameras_restreamer_login_kept.key;

engine::ConfigEntry login_kept_entry(bool kept) { return {std::string(kLoginKept), kept ? "true" : "false"}; }

}  // namespace

std::expected<std::optional<RestreamerAddressWrite>, CommandFailure> take_restreamer_login(AppState& state,
                                                                                          engine::ConfigEntries& entries) {
  // Whether a login is kept is the back end's word alone: a page's is dropped.
  std::erase_if(entries, [](const engine::ConfigEntry& entry) { return entry.key == kLoginKept; });
  std::optional<RestreamerAddressWrite> write;
  for (auto& entry : entries) {
    if (entry.key != corvanto::config::row::cameras_restreamer_url.key) continue;
    auto split = restreamer::split_login(entry.text);
    if (split.login) entry.text = split.address;
    write = RestreamerAddressWrite{std::move(split.address), std::move(split.login)};
  }
  if (!write) return write;
  // The mark the other devices read goes in the same write as the address it speaks of.
  bool kept = write->login.has_value();
  if (!kept && !write->address.empty()) {
    auto login = login_for(state, write->address);
    if (!login) return std::unexpected(std::move(login.error()));
    kept = login->has_value();
  }
  entries.push_back(login_kept_entry(kept));
  return write;
}

std::expected<void, CommandFailure> keep_restreamer_login(AppState& state, const RestreamerAddressWrite& write) {
  if (write.login) {
    auto put = state.secrets().put(kRestreamerLogin, Json{{kKeptLogin, *write.login}, {kKeptFor, write.address}});
    if (!put) return std::unexpected(secret_store_failure(put.error()));
    return {};
  }
  if (!write.address.empty()) {
    auto kept = login_for(state, write.address);
    if (!kept) return std::unexpected(std::move(kept.error()));
    if (*kept) return {};
  }
  // Another restreamer, or none: a login kept for the old one must not go to the new.
  auto cleared = state.secrets().put(kRestreamerLogin, Json(nullptr));
  if (!cleared) return std::unexpected(secret_store_failure(cleared.error()));
  return {};
}

std::expected<void, CommandFailure> forget_restreamer_login(AppState& state, std::string_view actor) {
  auto cleared = state.secrets().put(kRestreamerLogin, Json(nullptr));
  if (!cleared) return std::unexpected(secret_store_failure(cleared.error()));
  std::shared_ptr<engine::Engine> engine;
  {
    std::shared_lock lock(state.runtime_lock);
    engine = master_engine(state);
  }
  // A replica holds no login and writes no settings.
  if (!engine) return {};
  if (auto written = engine->settings().update_config_as(actor, {login_kept_entry(false)}); !written)
    return std::unexpected(from_engine(std::move(written.error())));
  return {};
}

std::expected<bool, CommandFailure> restreamer_login_kept(AppState& state) {
  auto saved = saved_restreamer(state);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!*saved) return false;
  auto login = login_for(state, **saved);
  if (!login) return std::unexpected(std::move(login.error()));
  return login->has_value();
}

std::expected<bool, std::string> move_restreamer_login(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return false;
  db::Result<std::optional<std::string>> stored = std::optional<std::string>{};
  db::Result<bool> marked = false;
  {
    auto guard = engine->lock();
    stored = corvanto::config::stored(guard->conn, corvanto::config::row::cameras_restreamer_url);
    marked = corvanto::config::read(guard->conn, corvanto::config::row::cameras_restreamer_login_kept);
  }
  if (!stored) return std::unexpected(stored.error().message);
  if (!marked) return std::unexpected(marked.error().message);
  engine::ConfigEntries entries{{std::string(corvanto::config::row::cameras_restreamer_url.key), stored->value_or("")}};
  auto write = take_restreamer_login(state, entries);
  if (!write) return std::unexpected(write.error().to_json().dump());
  if (!*write) return false;
  bool moved = false;
  if ((*write)->login) {
    // The secret first: should the settings write fail, the login is still in the address.
    if (auto kept = keep_restreamer_login(state, **write); !kept) return std::unexpected(kept.error().to_json().dump());
    moved = true;
  } else if (entries.back().text == (*marked ? "true" : "false")) {
    return false;
  } else {
    // Only the mark is behind (a login kept before the mark was written, or a store lost since).
    entries.erase(entries.begin());
  }
  // The program's own tidying of what it stored before, not a change of anyone's: unguarded.
  if (auto written = engine->settings().write_config(entries, std::nullopt, false); !written)
    return std::unexpected(written.error().display());
  return moved;
}

void tidy_restreamer_login(AppState& state) {
  if (auto moved = move_restreamer_login(state); !moved)
    util::logger("corvanto_pos::cameras")->warn("the restreamer's login could not be moved: {}", moved.error());
  else if (*moved)
    util::logger("corvanto_pos::cameras")->info("moved the restreamer's login out of the settings");
}

}  // namespace corvanto::app::commands
