// What the working screens read and send: orders, the kitchen, displays and the business day.
// Every read answers from this device's own database in the frame of master.hpp; every change
// goes through submit_command.
#include "screens.hpp"

#include <shared_mutex>

#include "bridge_socket.hpp"
#include "client/blocking.hpp"
#include "config/intake.hpp"
#include "config/store.hpp"
#include "engine/split/split.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "offline/buffer.hpp"
#include "offline/submit.hpp"
#include "offline/views.hpp"
#include "queries/deliveries.hpp"
#include "queries/event_log.hpp"
#include "queries/kitchen.hpp"
#include "queries/order_lists.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_view.hpp"
#include "queries/platform_orders.hpp"
#include "queries/pre_orders.hpp"
#include "queries/reservations.hpp"
#include "queries/stock/views.hpp"
#include "sign_in.hpp"
#include "runtime/replica.hpp"
#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {
namespace {

// The row limits of the two searches; each answer says when more rows matched.
constexpr std::int64_t kOrderSearchLimit = 500;
constexpr std::int64_t kEventLogLimit = 1000;

// A typed search text; one of white space only searches for nothing in particular.
std::optional<std::string> search_text(std::optional<std::string> query) {
  if (query && util::utf8::trim(*query).empty()) return std::nullopt;
  return query;
}

// The master's engine, or `none` before set-up, for the display questions and reports that
// answer nothing rather than fail on a device without a role.
template <class Work>
Outcome on_master_or(AppState& state, Json none, Work&& work) {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return none;
  return std::forward<Work>(work)(*engine);
}

// A replica forwards the command to its master with the command's own id, or keeps it in the
// offline buffer; no lock of the runtime is held while the master is waited for.
Outcome forward_to_master(AppState& state, std::string_view window, runtime::ReplicaSide& replica,
                          records::Command command) {
  TRY(check_submitted_actor(state, window, command));
  auto profile = runtime::load_profile(state.data_dir);
  const bool kiosk = profile && profile->role == "kiosk";
  auto store = replica.store;
  offline::WithConn with_conn = [store](const std::function<db::Result<void>(SQLite::Database&)>& work) {
    return store->with([&](replica::Replica& r) { return work(r.conn()); });
  };
  const client::LanClient lan = replica.client;
  auto outcome = client::blocking<std::variant<offline::Submitted, offline::SubmitFailure>>(
      [&] { return offline::submit(lan, with_conn, std::move(command), kiosk, util::system_now()); });
  if (auto* failed = std::get_if<offline::SubmitFailure>(&outcome)) {
    if (failed->rejection) return std::unexpected(CommandFailure::rejected(std::move(*failed->rejection)));
    return std::unexpected(CommandFailure::internal(std::move(failed->internal)));
  }
  auto& done = std::get<offline::Submitted>(outcome);
  // The master names who acted and on which device to its terminals; the window gets the record.
  for (auto& event : done.events) {
    event.actor_staff_id.reset();
    event.device_id.reset();
  }
  return AnswerText::of(SubmitOutcome{std::move(done.events), done.duplicate, std::move(done.buffered_local_order_id),
                                      std::nullopt});
}

// The replica's side, or none on a master and before set-up; the runtime lock is let go before
// anything is sent.
std::shared_ptr<runtime::ReplicaSide> replica_of(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  return replica_side(state);
}

client::Request relay_request(std::string path, const Json& body) {
  client::Request request;
  request.method = "POST";
  request.path = std::move(path);
  request.body = body.dump();
  request.limit = std::chrono::seconds(3);
  return request;
}

// A question to the master within 5 s: the answer's JSON body, or none for any failure.
std::optional<Json> ask_master(const runtime::ReplicaSide& replica, std::string path) {
  client::Request request;
  request.path = std::move(path);
  request.limit = std::chrono::seconds(5);
  const client::LanClient lan = replica.client;
  auto exchange = client::blocking<client::Exchange>([&] { return lan.call(request); });
  const auto* answered = std::get_if<client::Answered>(&exchange);
  if (!answered || answered->status < 200 || answered->status >= 300) return std::nullopt;
  Json body = Json::parse(answered->body, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return body;
}

// The one order a command's events name, read on the master after they were stored; none when
// they name no order or several, or the read fails (the page then reads it itself, as a
// replica's page always does: its copy may not hold the events yet).
std::optional<queries::OrderView> order_of(engine::Engine& engine, const std::vector<records::Event>& events) {
  std::optional<std::string> named;
  for (const auto& event : events) {
    if (!event.order_id) continue;
    if (named && *named != *event.order_id) return std::nullopt;
    named = event.order_id;
  }
  if (!named) return std::nullopt;
  auto guard = engine.lock();
  auto read = queries::get_order(guard->conn, *named);
  if (!read) return std::nullopt;
  return std::move(*read);
}

void emit(CallContext& call, std::string_view event, const Json& payload) {
  if (call.shell) call.shell->emit(event, payload, std::nullopt);
}

}  // namespace

// ---- Submission ----------------------------------------------------------------------------

// The runtime's reader lock is held through the engine call, so a role change waits for it.
Outcome submit_command(CallContext& call) {
  const auto args = SubmitCommandArgs::of(call);
  auto command = records::read<records::Command>(args.command);
  if (!command)
    return std::unexpected(CommandFailure::internal(fmt::format(
        "invalid args `command` for command `submit_command`: {}", command.error().with_path())));
  // Only a replica's own replay says an order is still arriving; a page never does.
  command->arriving.reset();
  std::shared_ptr<runtime::ReplicaSide> replica;
  {
    std::shared_lock lock(call.state.runtime_lock);
    replica = replica_side(call.state);
  }
  if (replica) return forward_to_master(call.state, call.window, *replica, std::move(*command));
  return with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    // A page acts only as the person signed in on its window (or as the kitchen, or with the
    // person's own PIN where the handler checks it).
    TRY(check_submitted_actor(call.state, call.window, *command));
    auto handled = engine.handle_from(std::move(*command), std::nullopt);
    if (!handled) return std::unexpected(from_engine(std::move(handled.error())));
    SubmitOutcome outcome{std::move(handled->events), handled->kind == engine::Handled::Kind::Duplicate,
                          std::nullopt, std::nullopt};
    if (args.with_order.value_or(false)) outcome.order = order_of(engine, outcome.events);
    return AnswerText::of(outcome);
  });
}

// ---- Order reads ---------------------------------------------------------------------------

// On a replica too, by its copy of the venue's clock settings: a till keeps its day while its
// master is away.
Outcome get_business_date(CallContext& call) {
  return with_own_conn(call.state, [](SQLite::Database& conn, db::StatementCache* kept, util::Instant now) -> Outcome {
    db::StatementCache own;
    auto clock = engine::read_business_clock(conn, kept ? *kept : own);
    if (!clock) return std::unexpected(from_engine(std::move(clock.error())));
    return Json(clock->date_of(now));
  });
}

Outcome search_orders(CallContext& call) {
  const auto args = SearchOrdersArgs::of(call);
  return with_device_conn(call.state, [&](SQLite::Database& conn) {
    return queries::order_search(conn, args.from, args.to, args.open_only,
                                 search_text(args.query), args.customer_id,
                                 kOrderSearchLimit);
  });
}

// More parts than the query divides into is refused rather than answered with fewer amounts
// than were asked for.
Outcome even_split_preview(CallContext& call) {
  const auto args = EvenSplitPreviewArgs::of(call);
  const std::int64_t ways = args.ways;
  return with_device_conn(
      call.state, [&](SQLite::Database& conn) -> std::expected<std::vector<std::int64_t>, CommandFailure> {
        if (ways > queries::kMaxEvenSplitParts)
          return std::unexpected(CommandFailure::rejected(records::Rejection::make(
              records::RejectionCode::Invariant,
              fmt::format("a bill is split into at most {} parts", queries::kMaxEvenSplitParts))));
        auto parts = queries::even_split_preview(conn, args.order_id, ways);
        if (!parts) return std::unexpected(from_database(std::move(parts.error())));
        return std::move(*parts);
      });
}

Outcome order_type_change_preview(CallContext& call) {
  const auto args = OrderTypeChangePreviewArgs::of(call);
  return with_device_conn_now(call.state, [&](SQLite::Database& conn, util::Instant now) {
    return engine::split::order_type_change_preview(conn, args.order_id, args.order_type, now);
  });
}

Outcome event_log(CallContext& call) {
  const auto args = EventLogArgs::of(call);
  const auto types = args.types.get<std::vector<std::string>>();
  return with_device_conn(call.state, [&](SQLite::Database& conn) {
    return queries::event_log(conn, args.from, args.to, types,
                              args.actor_staff_id, search_text(args.query), kEventLogLimit);
  });
}

Outcome event_type_counts(CallContext& call) {
  const auto args = EventTypeCountsArgs::of(call);
  return with_device_conn(call.state, [&](SQLite::Database& conn) {
    return queries::event_type_counts(conn, args.from, args.to,
                                      args.actor_staff_id, search_text(args.query));
  });
}

// ---- Kitchen and delivery reads ------------------------------------------------------------

// Always today's tickets: the date is the business clock's, read under the same lock.
Outcome get_kds_tickets(CallContext& call) {
  const auto args = GetKdsTicketsArgs::of(call);
  return with_device_conn_on(call.state, std::nullopt,
                             [&](SQLite::Database& conn, const std::string& date) {
                               return queries::kds_tickets(conn, date, args.station,
                                                           args.include_served);
                             });
}

// ---- Delivery-platform orders --------------------------------------------------------------

// The latest deliveries of catalog goods: 20 unless asked, every one for a negative limit.
Outcome recent_deliveries(CallContext& call) {
  const auto args = RecentDeliveriesArgs::of(call);
  return with_device_conn(call.state, answering([&](SQLite::Database& conn) {
                            return stock::recent_deliveries(conn, args.limit.value_or(20));
                          }));
}

// ---- Orders held offline -------------------------------------------------------------------

Outcome list_offline_orders(CallContext& call) {
  return with_device_conn_now(call.state, [](SQLite::Database& conn, util::Instant now) {
    return offline::order_views(conn, now);
  });
}

Outcome discard_offline_order(CallContext& call) {
  const auto args = DiscardOfflineOrderArgs::of(call);
  return with_device_conn(call.state, reading(offline::discard, args.local_order_id));
}

// ---- Customer displays ---------------------------------------------------------------------

namespace {

// A display signal of this till (its focus or scroll), made by `of` for a device id: the master
// publishes it under its own id to its windows and every display; a replica shows it on its own
// windows at once, under its own id, and tells its master in the background.
template <class Of, class Publish>
Outcome signal_displays(Of&& of, CallContext& call, std::string_view event,
                        Json (*as_event)(const std::invoke_result_t<Of&, std::string>&), client::Request relay,
                        std::string not_relayed, Publish&& publish) {
  if (auto replica = replica_of(call.state)) {
    const auto signal = of(replica->client.device_id());
    emit(call, event, as_event(signal));
    replica->relays->send(std::move(relay), std::move(not_relayed));
    return AnswerText::of(signal);
  }
  return with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    const auto signal = of(engine.devices().master_device_id());
    publish(engine.live(), signal);
    return AnswerText::of(signal);
  });
}

}  // namespace

Outcome set_display_focus(CallContext& call) {
  const auto args = SetDisplayFocusArgs::of(call);
  return signal_displays(
      [&](std::string device_id) { return engine::DisplayFocus{std::move(device_id), args.order_id}; }, call,
      runtime::kFocusEvent, runtime::focus_json,
      relay_request("/v1/display-focus", Json{{"orderId", args.order_id ? Json(*args.order_id) : Json(nullptr)}}),
      "display focus not relayed (LAN?): ", [](auto& live, const auto& focus) { live.publish_focus(focus); });
}

Outcome set_display_scroll(CallContext& call) {
  const auto args = SetDisplayScrollArgs::of(call);
  return signal_displays(
      [&](std::string device_id) { return engine::DisplayScroll{std::move(device_id), args.top}; }, call,
      runtime::kScrollEvent, runtime::scroll_json, relay_request("/v1/display-scroll", Json{{"top", args.top}}),
      "display scroll not relayed (LAN?): ", [](auto& live, const auto& scroll) { live.publish_scroll(scroll); });
}

// A replica asks its master; anything but a text order id, or no answer in time, is none.
Outcome get_display_focus(CallContext& call) {
  const auto args = GetDisplayFocusArgs::of(call);
  if (auto replica = replica_of(call.state)) {
    auto body = ask_master(*replica, "/v1/display-focus/" + path_segment(args.device_id));
    if (!body || !body->is_object()) return Json(nullptr);
    auto order = body->find("orderId");
    if (order == body->end() || !order->is_string()) return Json(nullptr);
    return *order;
  }
  return on_master_or(call.state, Json(nullptr), [&](engine::Engine& engine) -> Outcome {
    auto order_id = engine.live().focus_of(args.device_id);
    return order_id ? Json(std::move(*order_id)) : Json(nullptr);
  });
}

// A replica's displays follow it under its own device id, never the master's.
Outcome get_display_source_id(CallContext& call) {
  if (auto replica = replica_of(call.state)) return Json(replica->client.device_id());
  return on_master_or(call.state, Json(nullptr),
                      [](engine::Engine& engine) -> Outcome { return Json(engine.devices().master_device_id()); });
}

// A viewport is recorded only when both of its numbers are given.
Outcome report_display_showing(CallContext& call) {
  const auto args = ReportDisplayShowingArgs::of(call);
  if (auto replica = replica_of(call.state)) {
    const bool both = args.viewport_w && args.viewport_h;
    replica->relays->send(relay_request("/v1/display-showing",
                                        Json{{"orderId", args.order_id ? Json(*args.order_id) : Json(nullptr)},
                                             {"viewportW", both ? Json(*args.viewport_w) : Json(nullptr)},
                                             {"viewportH", both ? Json(*args.viewport_h) : Json(nullptr)}}),
                          "display showing not reported (LAN?): ");
    return Json(nullptr);
  }
  return on_master_or(call.state, Json(nullptr), [&](engine::Engine& engine) -> Outcome {
    std::optional<engine::Viewport> viewport;
    if (args.viewport_w && args.viewport_h) viewport = engine::Viewport{*args.viewport_w, *args.viewport_h};
    engine.live().report_showing(engine.devices().master_device_id(), args.order_id, viewport);
    return Json(nullptr);
  });
}

// The master keeps no presence of its own; a replica remembers it for its stream's greeting.
// Nobody, or someone other than the window's person, at the window signs it out.
Outcome report_presence(CallContext& call) {
  const auto args = ReportPresenceArgs::of(call);
  app::report_presence(call.state, call.window, args.staff_id);
  if (auto replica = replica_of(call.state)) {
    replica->client.set_presence(args.staff_id);
    replica->relays->send(
        relay_request("/v1/presence", Json{{"staffId", args.staff_id ? Json(*args.staff_id) : Json(nullptr)}}),
        "presence not reported (LAN?) — the next hello carries it: ");
  }
  return Json(nullptr);
}

// A replica asks its master; an answer that does not read as the list is an empty one.
Outcome list_display_showing(CallContext& call) {
  if (auto replica = replica_of(call.state)) {
    auto body = ask_master(*replica, "/v1/display-showing");
    if (!body || !body->is_object() || !body->contains("showing")) return Json::array();
    auto showing = records::read<std::vector<engine::DisplayShowing>>(body->at("showing"));
    if (!showing) return Json::array();
    return AnswerText::of(*showing);
  }
  return on_master_or(call.state, Json::array(), [](engine::Engine& engine) -> Outcome {
    return AnswerText::of(engine.live().showing_list());
  });
}

Outcome second_screen(CallContext&) { return AnswerText::of(SecondScreenInfo{}); }

// --- The order bridge's live socket ------------------------------------------------------------

// Any device that is set up may open one, to the venue's configured bridge only; the setting is
// read under the lock, the connection is made outside it.
Outcome bridge_socket_open(CallContext& call) {
  const auto args = BridgeSocketOpenArgs::of(call);
  auto stored = with_device_conn(call.state, answering([](SQLite::Database& c) { return corvanto::config::intake_bridge_url(c); }));
  if (!stored) return std::unexpected(std::move(stored.error()));
  const Json value = stored->json();
  const auto base = value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
  if (auto refused = bridge_socket::allowed(args.url, base); !refused)
    return std::unexpected(CommandFailure::internal(std::move(refused.error())));
  Shell* shell = call.shell;
  auto opened = bridge_socket::process_sockets().open(args.url, [shell](const Json& frame) {
    if (shell) shell->emit(bridge_socket::kFrameEvent, frame, std::string("main"));
  });
  if (!opened) return std::unexpected(CommandFailure::internal(std::move(opened.error())));
  return Json(*opened);
}

Outcome bridge_socket_send(CallContext& call) {
  const auto args = BridgeSocketSendArgs::of(call);
  auto sent = bridge_socket::process_sockets().send(args.id, args.text);
  if (!sent) return std::unexpected(CommandFailure::internal(std::move(sent.error())));
  return Json(nullptr);
}

Outcome bridge_socket_close(CallContext& call) {
  bridge_socket::process_sockets().close(BridgeSocketCloseArgs::of(call).id);
  return Json(nullptr);
}

}  // namespace corvanto::app::commands

// The handlers the command table gives as one call each.
#include "calls/screens.inc"
