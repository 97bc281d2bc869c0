// The routes of the device server and the door, and their handlers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>

#include "agent/mcp.hpp"
#include "agent/tools/run.hpp"
#include "config/network.hpp"
#include "db/db.hpp"
#include "media/store.hpp"
#include "server/labels.hpp"
#include "server/internal.hpp"
#include "util/log.hpp"
#include "util/names.hpp"

namespace corvanto::server {
namespace {

// --- Bodies read by the display and self-service routes ----------------------------------------

struct DisplayFocusBody {
  std::optional<std::string> order_id;
};
constexpr auto describe(records::Tag<DisplayFocusBody>) {
  using namespace records;
  return record<DisplayFocusBody>("DisplayFocusBody", skip_unknown, field("orderId", &DisplayFocusBody::order_id));
}

struct DisplayScrollBody {
  double top = 0;
};
constexpr auto describe(records::Tag<DisplayScrollBody>) {
  using namespace records;
  return record<DisplayScrollBody>("DisplayScrollBody", skip_unknown, field("top", &DisplayScrollBody::top));
}

struct DisplayShowingBody {
  std::optional<std::string> order_id;
  std::optional<double> viewport_w;
  std::optional<double> viewport_h;
};
constexpr auto describe(records::Tag<DisplayShowingBody>) {
  using namespace records;
  using B = DisplayShowingBody;
  return record<B>("DisplayShowingBody", skip_unknown, field("orderId", &B::order_id),
                   field("viewportW", &B::viewport_w), field("viewportH", &B::viewport_h));
}

struct PresenceBody {
  std::optional<std::string> staff_id;
};
constexpr auto describe(records::Tag<PresenceBody>) {
  using namespace records;
  return record<PresenceBody>("PresenceBody", skip_unknown, field("staffId", &PresenceBody::staff_id));
}

struct RenameSelfBody {
  std::string name;
};
constexpr auto describe(records::Tag<RenameSelfBody>) {
  using namespace records;
  return record<RenameSelfBody>("RenameSelfBody", skip_unknown, field("name", &RenameSelfBody::name));
}

// A refusal of the engine as the self-service and pairing routes answer it.
Response refusal_response(http::status status, const records::Rejection& r) {
  return error_response(status, records::to_json(r.code).get<std::string>(), r.message);
}

// --- Commands and catch-up ---------------------------------------------------------------------

records::Json events_json(engine::Engine& engine, std::string_view role, const std::vector<records::Event>& events) {
  records::Json out = records::Json::array();
  for (const auto& e : events) out.push_back(leaving_event(engine, role, e));
  return out;
}

Response command_answer(engine::Engine& engine, std::string_view role, const engine::Result<engine::Handled>& handled) {
  if (!handled) {
    if (const auto* r = handled.error().rejection()) {
      records::Json reason = r->reason ? records::to_json(*r->reason) : records::Json(nullptr);
      records::Json body{{"error", {{"code", records::to_json(r->code)}, {"message", r->message}, {"reason", reason}}}};
      return json_response(http::status::unprocessable_entity, records::write_text(body));
    }
    server_log()->error("command failed: {}", handled.error());
    return internal_error();
  }
  // The engine answers with the records; a terminal's copy names who acted and on which device.
  records::Json events = records::Json::array();
  for (const auto& e : handled->events)
    events.push_back(leaving_event(engine, role, role == "terminal" ? engine::stamped(e, handled->acting) : e));
  if (handled->kind == engine::Handled::Kind::Duplicate)
    return json_response(http::status::conflict,
                         records::write_text({{"error", {{"code", "DUPLICATE"}, {"events", std::move(events)}}}}));
  return json_response(http::status::ok, records::write_text({{"events", std::move(events)}}));
}

// After the gates. The role is the one the device gate has just read; reading it again would
// take the engine lock once more for every command.
Response command_on_pool(Call& call) {
  auto command = read_body<records::Command>(call.request);
  if (!command) return std::move(command.error());
  auto handle = [&] {
    return call.engine().handle_from(std::move(*command), engine::Sender{call.device_id, call.role});
  };
  auto handled = on_command_thread(call.server, handle);
  return command_answer(call.engine(), call.role, handled);
}

asio::awaitable<Response> post_command(Call& call) {
  auto job = [&call] { return command_on_pool(call); };
  co_return co_await on_pool(call.server, job);
}

// A command whose body is here: the device gate, the body rules and the command in one engine
// call, so that it waits for the engine lock once. The body is read before the lock is taken;
// what it finds is answered only where the steps after the gates would answer it.
Response whole_command(Call& call, const Presented& presented) {
  if (auto spent = budget_spent(call)) return std::move(*spent);
  auto command = read_body<records::Command>(call.request);
  std::optional<Response> refused;
  auto decide = [&](const engine::AuthenticatedDevice& device) -> std::optional<records::Command> {
    refused = role_refusal(Gate::device, device.role);
    if (!refused && !names_json(std::string_view(call.request[http::field::content_type])))
      refused = plain_text(http::status::unsupported_media_type, std::string(kExpectedJson));
    if (refused) return std::nullopt;
    call.body_taken = true;
    if (!command) {
      refused = std::move(command.error());
      return std::nullopt;
    }
    return std::move(*command);
  };
  auto handle = [&] { return call.engine().devices().handle_from_token(presented.token, decide); };
  auto found = on_command_thread(call.server, handle);
  if (!found) {
    server_log()->error("auth failed: {}", found.error());
    return internal_error();
  }
  if (!*found) return token_refusal(call, presented);
  if (refused) return std::move(*refused);
  call.device_id = std::move((*found)->device.device_id);
  call.role = std::move((*found)->device.role);
  return command_answer(call.engine(), call.role, *(*found)->handled);
}

struct EventsQuery {
  std::int64_t after_seq = 0;
  std::int64_t epoch = 0;
};

std::expected<EventsQuery, std::string> events_query(std::string_view target) {
  const auto q = target.find('?');
  std::string_view rest = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  std::optional<std::int64_t> after, epoch;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    std::optional<std::int64_t>* slot = key == "afterSeq" ? &after : key == "epoch" ? &epoch : nullptr;
    if (!slot) continue;
    if (*slot) return std::unexpected(fmt::format("duplicate field `{}`", key));
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty())
      return std::unexpected(fmt::format("{}: invalid digit found in string", key));
    *slot = n;
  }
  if (!after) return std::unexpected("missing field `afterSeq`");
  if (!epoch) return std::unexpected("missing field `epoch`");
  return EventsQuery{*after, *epoch};
}

inline constexpr std::int64_t kCatchUpPage = 500;

asio::awaitable<Response> get_events(Call& call) {
  auto query = events_query(call.request.target());
  if (!query) co_return plain_text(http::status::bad_request, "Failed to deserialize query string: " + query.error());
  auto engine = call.server.engine;
  auto pool_job_2 = [engine, id = call.device_id, q = *query]() -> Response {
    auto role = engine->devices().device_role(id);
    if (!role) {
      server_log()->error("catch-up failed: {}", role.error());
      return internal_error();
    }
    if (!*role) return refused_token();
    auto events = engine->copies().events_after(q.epoch, q.after_seq, kCatchUpPage + 1);
    if (!events) {
      server_log()->error("catch-up failed: {}", events.error());
      return internal_error();
    }
    const bool done = static_cast<std::int64_t>(events->size()) <= kCatchUpPage;
    if (!done) events->resize(kCatchUpPage);
    return json_response(http::status::ok,
                         records::write_text({{"done", done}, {"events", events_json(*engine, **role, *events)}}));
  };
  co_return co_await on_pool(call.server, pool_job_2);
}

// --- Snapshot and reference data ---------------------------------------------------------------

// The engine writes the body piece by piece on the blocking pool, its read transaction holding no
// engine lock, while the connection sends each piece; the answer here is the header.
template <class Write>
asio::awaitable<Response> bundle(Call& call, Write write, const char* failed) {
  call.streamed_body = [role = call.role, write, failed](engine::Engine& engine,
                                                          const engine::reference::ChunkSink& sink) {
    auto written = write(engine, role, sink);
    if (!written) server_log()->error("{}{}", failed, written.error());
    return written;
  };
  co_return json_response(http::status::ok, {});
}

asio::awaitable<Response> get_snapshot(Call& call) {
  auto write = [](engine::Engine& e, const std::string& role, const engine::reference::ChunkSink& sink) {
    return e.copies().snapshot_for(role, sink);
  };
  co_return co_await bundle(call, write, "snapshot failed: ");
}

// The only parameter is optional; anything else in the query is ignored.
std::optional<std::string> images_digest(std::string_view target) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.starts_with("imagesDigest=")) return std::string(pair.substr(13));
  }
  return std::nullopt;
}

asio::awaitable<Response> get_reference(Call& call) {
  auto write = [digest = images_digest(call.request.target())](engine::Engine& e, const std::string& role,
                                                                const engine::reference::ChunkSink& sink) {
    return e.copies().reference_for_unless_images(role, digest, sink);
  };
  co_return co_await bundle(call, write, "reference failed: ");
}

// --- Pairing, join requests, identity, self-service --------------------------------------------

std::optional<std::string> fingerprint_of(const Call& call) {
  if (call.server.fingerprint.empty()) return std::nullopt;
  return call.server.fingerprint;
}

// A device name is held to the rules of every name the screens show.
std::optional<Response> refuse_name(std::string& name, std::string_view label = "device name") {
  auto checked = util::checked_name(label, name);
  if (!checked)
    return error_response(http::status::unprocessable_entity, "INVARIANT", checked.error());
  name = std::move(*checked);
  return std::nullopt;
}

// The platform and form factor a device tells of itself reach the staff's lists beside its name,
// so they are held to the same rules; one left blank counts as not told.
std::optional<Response> refuse_described(std::optional<std::string>& platform, std::optional<std::string>& form_factor) {
  for (auto [told, label] : {std::pair{&platform, "platform"}, std::pair{&form_factor, "form factor"}}) {
    if (!*told) continue;
    if (util::utf8::trim(**told).empty()) {
      told->reset();
      continue;
    }
    if (auto refused = refuse_name(**told, label)) return refused;
  }
  return std::nullopt;
}

// One address's pairing attempts go one at a time: the turn is held from the code's check to the
// end of a wrong code's pause, so an address cannot try codes faster than the pause lets it.
class PairingTurn {
 public:
  static asio::awaitable<PairingTurn> take(Server::State& server, std::string address) {
    std::shared_ptr<PairingTurns> turns = server.pairing_turns;
    const auto executor = co_await asio::this_coro::executor;
    std::shared_ptr<asio::steady_timer> waiting;
    {
      std::lock_guard lock(turns->mutex);
      auto [queue, first] = turns->waiting.try_emplace(address);
      if (!first) {
        waiting = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
        queue->second.push_back(waiting);
      }
    }
    // The turn comes as the cancellation of this wait. It is posted to this connection's
    // executor, so it runs only once the wait has begun.
    if (waiting) {
      beast::error_code ignored;
      co_await waiting->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    co_return PairingTurn(std::move(turns), std::move(address));
  }
  PairingTurn(PairingTurn&& other) noexcept = default;
  PairingTurn(const PairingTurn&) = delete;
  PairingTurn& operator=(const PairingTurn&) = delete;
  PairingTurn& operator=(PairingTurn&&) = delete;
  ~PairingTurn() {
    if (!turns_) return;
    std::lock_guard lock(turns_->mutex);
    const auto queue = turns_->waiting.find(address_);
    if (queue == turns_->waiting.end()) return;
    if (queue->second.empty()) {
      turns_->waiting.erase(queue);
      return;
    }
    auto next = std::move(queue->second.front());
    queue->second.pop_front();
    asio::post(next->get_executor(), [next] { next->cancel(); });
  }

 private:
  PairingTurn(std::shared_ptr<PairingTurns> turns, std::string address)
      : turns_(std::move(turns)), address_(std::move(address)) {}
  std::shared_ptr<PairingTurns> turns_;
  std::string address_;
};

asio::awaitable<Response> post_pair(Call& call) {
  // Wrong codes count against the address as refused tokens do, so that one host cannot try
  // its way through the codes staff mint.
  RefusalBudget& budget = *call.server.options.budget;
  if (call.peer && !budget.allows(call.peer->ip)) co_return rate_limited();
  if (!names_json(std::string_view(call.request[http::field::content_type])))
    co_return plain_text(http::status::unsupported_media_type, std::string(kExpectedJson));
  if (auto syntax = syntax_refusal(call.request.body())) co_return std::move(*syntax);
  auto request = engine::read_pair_request(call.request.body());
  if (!request)
    co_return plain_text(http::status::unprocessable_entity,
                         "Failed to deserialize the JSON body into the target type: " + request.error().with_path());
  if (auto refused = refuse_name(request->device_name)) co_return std::move(*refused);
  if (auto refused = refuse_described(request->platform, request->form_factor)) co_return std::move(*refused);
  const std::string from = call.peer ? call.peer->ip : std::string();
  auto turn = co_await PairingTurn::take(call.server, from);
  // The attempts that waited for their turn meet the budget the ones before them spent.
  if (call.peer && !budget.allows(call.peer->ip)) co_return rate_limited();
  auto engine = call.server.engine;
  auto pool_job_3 = [engine, r = std::move(*request), from] { return engine->devices().pair_device(r, from); };
  auto paired = co_await on_pool(call.server, pool_job_3);
  if (!paired) {
    if (const auto* r = paired.error().rejection()) {
      if (r->code == records::RejectionCode::Unauthenticated) {
        if (call.peer) budget.record(call.peer->ip);
        // Guessing costs time, on this connection's timer: no thread of the pool waits for it.
        asio::steady_timer pause(co_await asio::this_coro::executor, call.server.options.limits.wrong_code_pause);
        beast::error_code ignored;
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        co_return refusal_response(http::status::unauthorized, *r);
      }
      co_return refusal_response(http::status::unprocessable_entity, *r);
    }
    server_log()->error("pair failed: {}", paired.error());
    co_return internal_error();
  }
  paired->cert_sha256 = fingerprint_of(call);
  co_return json_response(http::status::ok, sorted_text(*paired));
}

asio::awaitable<Response> post_join_request(Call& call) {
  // Each request is charged to the address, as a wrong code is: asking is cheap for a stranger
  // and each one is put in front of staff.
  RefusalBudget& budget = *call.server.options.budget;
  if (call.peer) {
    if (!budget.allows(call.peer->ip)) co_return rate_limited();
    budget.record(call.peer->ip);
  }
  auto body = read_body<engine::JoinRequestBody>(call.request);
  if (!body) co_return std::move(body.error());
  if (auto refused = refuse_name(body->device_name)) co_return std::move(*refused);
  if (auto refused = refuse_described(body->platform, body->form_factor)) co_return std::move(*refused);
  auto engine = call.server.engine;
  auto pool_job_4 = [engine, b = std::move(*body), fp = call.server.fingerprint,
                     from = call.peer ? call.peer->ip : std::string()] { return engine->devices().request_join(b, fp, from); };
  auto asked = co_await on_pool(call.server, pool_job_4);
  if (!asked) {
    if (const auto* r = asked.error().rejection())
      co_return refusal_response(r->code == records::RejectionCode::IllegalState ? http::status::too_many_requests
                                                                               : http::status::unprocessable_entity,
                                 *r);
    server_log()->error("join request failed: {}", asked.error());
    co_return internal_error();
  }
  co_return json_response(http::status::accepted, sorted_text(engine::JoinRequestTicket{*asked}));
}

asio::awaitable<Response> get_join_request(Call& call) {
  co_return json_response(http::status::ok, sorted_text(call.engine().devices().join_request_status(call.param)));
}

asio::awaitable<Response> get_identity(Call& call) {
  auto engine = call.server.engine;
  // A promoted master also names where its log begins, so that an old master rejoining counts as
  // lost only what this one never took in.
  auto pool_job_5 = [engine] {
    auto baseline = engine->with_conn([](SQLite::Database& conn) { return db::log_baseline(conn); });
    return std::pair{engine->devices().master_device_id(), baseline ? *baseline : std::nullopt};
  };
  const auto known = co_await on_pool(call.server, pool_job_5);
  const auto fp = fingerprint_of(call);
  records::Json body = {{"certSha256", fp ? records::Json(*fp) : records::Json(nullptr)}, {"masterDeviceId", known.first}};
  if (known.second) body["promotedFrom"] = {{"epoch", known.second->epoch}, {"seq", known.second->seq}};
  co_return json_response(http::status::ok, records::write_text(body));
}

asio::awaitable<Response> post_leave(Call& call) {
  auto engine = call.server.engine;
  auto pool_job_6 = [engine, id = call.device_id] { return engine->devices().revoke_device(id); };
  auto left = co_await on_pool(call.server, pool_job_6);
  if (left) co_return empty_response(http::status::ok);
  if (const auto* r = left.error().rejection()) {
    // A leave that raced another one finds the registration ended already: it has left.
    if (r->code == records::RejectionCode::NotFound) co_return empty_response(http::status::ok);
    co_return refusal_response(http::status::unprocessable_entity, *r);
  }
  server_log()->error("device leave failed: {}", left.error());
  co_return internal_error();
}

asio::awaitable<Response> post_rename_self(Call& call) {
  auto body = read_body<RenameSelfBody>(call.request);
  if (!body) co_return std::move(body.error());
  auto engine = call.server.engine;
  auto pool_job_7 = [engine, id = call.device_id, name = body->name] {
    return engine->devices().rename_device(id, name);
  };
  auto renamed = co_await on_pool(call.server, pool_job_7);
  if (renamed) co_return empty_response(http::status::ok);
  if (const auto* r = renamed.error().rejection())
    co_return refusal_response(http::status::unprocessable_entity, *r);
  server_log()->error("device self-rename failed: {}", renamed.error());
  co_return internal_error();
}

// --- Displays and presence: memory only, never the database --------------------------------------

asio::awaitable<Response> post_display_focus(Call& call) {
  auto body = read_body<DisplayFocusBody>(call.request);
  if (!body) co_return std::move(body.error());
  call.engine().live().publish_focus(engine::DisplayFocus{call.device_id, body->order_id});
  co_return empty_response(http::status::ok);
}

asio::awaitable<Response> get_display_focus(Call& call) {
  const auto order = call.engine().live().focus_of(call.param);
  const records::Json body = {{"orderId", order ? records::Json(*order) : records::Json(nullptr)}};
  co_return json_response(http::status::ok, records::write_text(body));
}

asio::awaitable<Response> post_display_scroll(Call& call) {
  auto body = read_body<DisplayScrollBody>(call.request);
  if (!body) co_return std::move(body.error());
  call.engine().live().publish_scroll(engine::DisplayScroll{call.device_id, std::min(1.0, std::max(0.0, body->top))});
  co_return empty_response(http::status::ok);
}

asio::awaitable<Response> post_display_showing(Call& call) {
  auto body = read_body<DisplayShowingBody>(call.request);
  if (!body) co_return std::move(body.error());
  std::optional<engine::Viewport> viewport;
  if (body->viewport_w && body->viewport_h) viewport = engine::Viewport{*body->viewport_w, *body->viewport_h};
  call.engine().live().report_showing(call.device_id, body->order_id, viewport);
  co_return empty_response(http::status::ok);
}

asio::awaitable<Response> get_display_showing(Call& call) {
  const records::Json body = {{"showing", records::to_json(call.engine().live().showing_list())}};
  co_return json_response(http::status::ok, records::write_text(body));
}

// The master's platform listings for a terminal's open check; nothing until its intake has read them.
asio::awaitable<Response> get_intake_listings(Call& call) {
  const auto standing = call.engine().live().intake_listings();
  if (!standing) co_return empty_response(http::status::no_content);
  co_return json_response(http::status::ok, records::to_text(*standing));
}

asio::awaitable<Response> post_presence(Call& call) {
  auto body = read_body<PresenceBody>(call.request);
  if (!body) co_return std::move(body.error());
  call.engine().devices().set_presence(call.device_id, body->staff_id);
  co_return empty_response(http::status::ok);
}

// --- Shelf labels: the master's screen drives them; these routes pass standing and locates ------

struct LocateBody {
  std::string connection_id;
  std::string code;
};
constexpr auto describe(records::Tag<LocateBody>) {
  using namespace records;
  return record<LocateBody>("LocateBody", skip_unknown, field("connectionId", &LocateBody::connection_id),
                            field("code", &LocateBody::code));
}

constexpr std::size_t kLongestLabelCode = 64;
constexpr std::size_t kLongestConnectionId = 200;
constexpr auto kLocateWait = std::chrono::seconds(20);

// The shelf-label gate, on the engine's connection; none when the caller may go on.
asio::awaitable<std::optional<Response>> labels_gate(Call& call, std::string_view route) {
  auto engine = call.server.engine;
  auto pool_job_8 = [engine, id = call.device_id] {
    return engine->with_conn([&](SQLite::Database& conn) { return labels_device(conn, id); });
  };
  const auto may = co_await on_pool(call.server, pool_job_8);
  if (!may) {
    server_log()->error("shelf-label {}: {}", route, may.error().message);
    co_return internal_error();
  }
  if (!*may) co_return error_response(http::status::forbidden, "FORBIDDEN", "this device is not set up for shelf labels");
  co_return std::nullopt;
}

asio::awaitable<Response> get_shelf_label_standing(Call& call) {
  if (auto refused = co_await labels_gate(call, "standing")) co_return std::move(*refused);
  const auto standing = call.engine().live().labels_standing();
  if (!standing) co_return empty_response(http::status::no_content);
  co_return json_response(http::status::ok, records::to_text(*standing));
}

// The screen's answer, or none when the slot was dropped or the wait ran out. The timer is the
// wait: the answer's arrival cancels it, so no thread is held while the screen decides.
asio::awaitable<std::optional<engine::ShelfLabelLocateAnswer>> locate_answer(engine::LocateTicket& ticket) {
  auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, kLocateWait);
  std::weak_ptr<asio::steady_timer> weak = timer;
  ticket.answer.on_ready([weak, executor = timer->get_executor()] {
    asio::post(executor, [weak] {
      if (auto held = weak.lock()) held->cancel();
    });
  });
  boost::system::error_code ec;
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  auto answer = ticket.answer.try_receive();
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

asio::awaitable<Response> post_shelf_label_locate(Call& call) {
  auto body = read_body<LocateBody>(call.request);
  if (!body) co_return std::move(body.error());
  if (auto refused = co_await labels_gate(call, "locate")) co_return std::move(*refused);
  std::string code = util::utf8::upper(util::utf8::trim(body->code));
  if (code.empty() || code.size() > kLongestLabelCode || body->connection_id.size() > kLongestConnectionId)
    co_return error_response(http::status::bad_request, "INVARIANT", "that is not a label code");
  auto ticket = call.engine().live().request_locate(call.device_id, body->connection_id, std::move(code));
  if (!ticket) co_return error_response(http::status::too_many_requests, "BUSY", ticket.error());
  auto answer = co_await locate_answer(*ticket);
  if (!answer) {
    call.engine().live().forget_locate(ticket->request_id);
    co_return error_response(http::status::gateway_timeout, "TIMEOUT", "the main terminal did not answer");
  }
  co_return json_response(http::status::ok, records::to_text(*answer));
}

// --- Kiosk films, in byte ranges only ------------------------------------------------------------

// An unsigned decimal of 64 bits, one leading "+" allowed, nothing else.
std::optional<std::uint64_t> range_number(std::string_view text) {
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "bytes=<start>-<end>", one closed range with the end not below the start; no suffix, open or
// multiple ranges, since a piece is bounded by what the client asks for.
std::optional<std::pair<std::uint64_t, std::uint64_t>> closed_range(const Request& request) {
  const auto header = request.find(http::field::range);
  if (header == request.end()) return std::nullopt;
  std::string_view value(header->value().data(), header->value().size());
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  if (!value.starts_with("bytes=")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto start = range_number(value.substr(0, dash));
  auto end = range_number(value.substr(dash + 1));
  if (!start || !end || *end < *start) return std::nullopt;
  return std::pair{*start, *end};
}

Response range_outside() { return error_response(http::status::range_not_satisfiable, "RANGE", "the range is not inside the file"); }

Response media_piece(Call& call, std::uint64_t start, std::uint64_t length) {
  const auto store = call.engine().cache().media_store();
  if (!store) return error_response(http::status::not_found, "NOT_FOUND", "no such file");
  auto read = store->read_range(call.param, start, length);
  if (!read) {
    switch (read.error().kind) {
      case media::MediaError::Kind::NotAName:
      case media::MediaError::Kind::NoSuchFile: return error_response(http::status::not_found, "NOT_FOUND", "no such file");
      case media::MediaError::Kind::BadRange: return range_outside();
      default:
        server_log()->error("media read failed: {}", read.error().text());
        return internal_error();
    }
  }
  Response response{http::status::partial_content, 11};
  response.set(http::field::content_type, "application/octet-stream");
  response.set(http::field::content_range,
               fmt::format("bytes {}-{}/{}", start, start + read->bytes.size() - 1, read->size));
  response.set(http::field::cache_control, "no-store");
  response.body().assign(read->bytes.begin(), read->bytes.end());
  return response;
}

asio::awaitable<Response> get_media(Call& call) {
  if (!call.engine().cache().media_store()) co_return error_response(http::status::not_found, "NOT_FOUND", "no such file");
  const auto range = closed_range(call.request);
  if (!range)
    co_return error_response(http::status::bad_request, "RANGE_REQUIRED", "a film is fetched in ranges: bytes=<start>-<end>");
  if (range->first == 0 && range->second == std::numeric_limits<std::uint64_t>::max()) co_return range_outside();
  auto job = [&call, start = range->first, length = range->second - range->first + 1] {
    return media_piece(call, start, length);
  };
  co_return co_await on_pool(call.server, job);
}

// --- The assistant endpoint ------------------------------------------------------------------

// The assistant gate: an assistant's token, the venue's switch on, and a person bound to it; all
// three read anew for every request. Gives the bound person's staff id.
asio::awaitable<std::expected<std::string, Response>> require_agent_device(Call& call) {
  auto role = co_await device_role_of(call);
  if (!role) co_return std::unexpected(std::move(role.error()));
  if (*role != "agent")
    co_return std::unexpected(error_response(http::status::forbidden, "FORBIDDEN",
                                             "this endpoint is for a connected assistant; a device uses the /v1 wire"));
  auto engine = call.server.engine;
  auto switch_job = [engine] { return engine->with_conn([](SQLite::Database& conn) { return config::agent_enabled(conn); }); };
  auto enabled = co_await on_pool(call.server, switch_job);
  if (!enabled) {
    server_log()->error("agent gate lookup failed: {}", enabled.error());
    co_return std::unexpected(internal_error());
  }
  if (!*enabled)
    co_return std::unexpected(
        error_response(http::status::forbidden, "FORBIDDEN", "assistants are switched off on this venue"));
  auto actor_job = [engine, id = call.device_id] { return engine->devices().agent_actor(id); };
  auto actor = co_await on_pool(call.server, actor_job);
  if (!actor) {
    server_log()->error("agent actor lookup failed: {}", actor.error());
    co_return std::unexpected(internal_error());
  }
  if (!*actor)
    co_return std::unexpected(error_response(
        http::status::forbidden, "FORBIDDEN", "this assistant is not bound to anyone; disconnect it and connect it again"));
  co_return std::move(**actor);
}

Response mcp_refusal(std::string_view message) {
  const auto body = agent::mcp::err(nullptr, -32700, fmt::format("could not parse the request: {}", message));
  return json_response(http::status::bad_request, records::write_text(body));
}

// Header text the protocol check reads: printable ASCII and tabs; anything else counts as absent.
bool readable_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

asio::awaitable<Response> post_mcp(Call& call) {
  auto actor = co_await require_agent_device(call);
  if (!actor) co_return std::move(actor.error());
  const auto& headers = call.request;
  if (const auto origin = headers.find(http::field::origin); origin != headers.end()) {
    server_log()->warn("agent: refused a request carrying Origin {}", agent::tools::quote_text(util::log_safe(origin->value())));
    co_return error_response(http::status::forbidden, "FORBIDDEN", "this endpoint does not serve browser origins");
  }
  if (const auto version = headers.find("mcp-protocol-version"); version != headers.end()) {
    const std::string_view text = version->value();
    if (readable_header(text) && !agent::mcp::known_version(text))
      co_return error_response(http::status::bad_request, "UNSUPPORTED_PROTOCOL_VERSION",
                               fmt::format("this server speaks MCP {}", agent::mcp::kLatestVersion));
  }
  auto message = agent::mcp::read_incoming(call.request.body());
  if (!message) co_return mcp_refusal(message.error());
  auto engine = call.server.engine;
  const auto& stand_in = call.server.options.agent_tools;
  auto job = [engine, &message, &stand_in, staff = std::move(*actor)]() -> std::optional<agent::mcp::Outcome> {
    try {
      return engine->with_conn([&](SQLite::Database& conn) {
        if (stand_in) return agent::mcp::handle(*message, *stand_in(conn, staff), "0.1.0");
        agent::tools::VenueTools tools(conn, staff);
        return agent::mcp::handle(*message, tools, "0.1.0");
      });
    } catch (const std::exception& e) {
      server_log()->error("agent tool failed: {}", e.what());
      return std::nullopt;
    }
  };
  auto outcome = co_await on_pool(call.server, job);
  if (!outcome) co_return internal_error();
  if (!*outcome) co_return empty_response(http::status::accepted);
  co_return json_response(http::status::ok, records::write_text(**outcome));
}

asio::awaitable<Response> get_mcp(Call& call) {
  auto actor = co_await require_agent_device(call);
  if (!actor) co_return std::move(actor.error());
  co_return error_response(http::status::method_not_allowed, "NO_STREAM", "this server sends nothing unasked");
}

asio::awaitable<Response> delete_mcp(Call& call) {
  auto actor = co_await require_agent_device(call);
  if (!actor) co_return std::move(actor.error());
  co_return error_response(http::status::method_not_allowed, "NO_SESSION", "this server keeps no session");
}

asio::awaitable<Response> stream_placeholder(Call&) { co_return empty_response(http::status::not_found); }

using enum Gate;
using http::verb;

const std::vector<Route> kDeviceRoutes = {
    {verb::post, "/v1/commands", device, Body::json, post_command, RouteKind::plain, whole_command},
    {verb::get, "/v1/events", device, Body::none, get_events},
    {verb::get, "/v1/snapshot", device, Body::none, get_snapshot},
    {verb::get, "/v1/reference", device, Body::none, get_reference},
    {verb::get, "/v1/stream", device, Body::none, stream_placeholder, RouteKind::stream},
    {verb::post, "/v1/devices/leave", device, Body::none, post_leave},
    {verb::post, "/v1/devices/rename", device, Body::json, post_rename_self},
    {verb::post, "/v1/display-focus", device, Body::json, post_display_focus},
    {verb::get, "/v1/display-focus/{deviceId}", device, Body::none, get_display_focus},
    {verb::post, "/v1/display-showing", device, Body::json, post_display_showing},
    {verb::get, "/v1/display-showing", device, Body::none, get_display_showing},
    {verb::post, "/v1/display-scroll", device, Body::json, post_display_scroll},
    {verb::post, "/v1/presence", device, Body::json, post_presence},
    {verb::get, "/v1/shelf-labels/standing", device, Body::none, get_shelf_label_standing},
    {verb::get, "/v1/intake/listings", device, Body::none, get_intake_listings},
    {verb::post, "/v1/shelf-labels/locate", device, Body::json, post_shelf_label_locate},
    {verb::get, "/v1/media/{sha}", device, Body::none, get_media},
    {verb::get, "/v1/frames/{key}", camera, Body::none, get_frame},
    {verb::get, "/v1/camera-stream/{key}", camera, Body::none, get_camera_stream},
    {verb::post, "/v1/camera-stream/{key}/webrtc", camera, Body::text, post_camera_webrtc},
    {verb::post, "/v1/pair", open, Body::none, post_pair},
    {verb::post, "/v1/join-requests", open, Body::json, post_join_request},
    {verb::get, "/v1/join-requests/{id}", open, Body::none, get_join_request},
    {verb::get, "/v1/identity", open, Body::none, get_identity},
    {verb::get, "/v1/camera-stream/{key}/ws", open, Body::none, nullptr, RouteKind::camera_socket},
    {verb::post, "/v1/mcp", assistant, Body::text, post_mcp},
    {verb::get, "/v1/mcp", assistant, Body::none, get_mcp},
    {verb::delete_, "/v1/mcp", assistant, Body::none, delete_mcp},
};

// The door serves an assistant on this machine: its endpoint and its pairing.
const std::vector<Route> kDoorRoutes = {
    {verb::post, "/v1/pair", open, Body::none, post_pair},
    {verb::post, "/v1/mcp", assistant, Body::text, post_mcp},
    {verb::get, "/v1/mcp", assistant, Body::none, get_mcp},
    {verb::delete_, "/v1/mcp", assistant, Body::none, delete_mcp},
};

}  // namespace

const std::vector<Route>& device_routes() { return kDeviceRoutes; }
const std::vector<Route>& door_routes() { return kDoorRoutes; }

records::Json leaving_event(engine::Engine&, std::string_view role, const records::Event& event) {
  return records::to_json(engine::reference::event_for(role, event));
}

}  // namespace corvanto::server
