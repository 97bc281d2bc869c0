// The pairing with the venue's back office and everything sent through it. The back end holds
// the pairing (address and credential) in the secret file, so a page never reads the credential
// and cannot plant one; it asks for pulls, which the back end writes as "system". The pushes are
// the back end's own feed worker's (backoffice/feeds.hpp); a screen may only ask for a run now.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "backoffice/client.hpp"
#include "backoffice/feeds.hpp"
#include "backoffice/pull.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "engine/orders/orders.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

using records::Rejection;
using records::RejectionCode;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kNotPaired = "this terminal is not paired with a backoffice";
// Above any push body the feeds build; keeps a page from handing the back end a flood.
constexpr std::size_t kLargestPush = 8 * 1024 * 1024;
// Someone at the till waits for these answers; past them the till goes on without.
constexpr long kHoldWaitMs = 3'000;
constexpr long kLinkWaitMs = 1'500;

auto pairing_log() { return util::logger("corvanto_pos::backoffice"); }

CommandFailure pairing_store_failure(const std::string& message) {
  return CommandFailure::internal(fmt::format("the credential store: {}", message));
}

std::expected<std::optional<backoffice::Pairing>, CommandFailure> paired(AppState& state) {
  auto held = state.secrets().get(backoffice::kPairingKey);
  if (!held) return std::unexpected(pairing_store_failure(held.error()));
  if (!*held) return std::optional<backoffice::Pairing>();
  return backoffice::Pairing::from_json(**held);
}

// The marks a pull learnt, kept only while the pairing it ran under is still the one stored: a
// disconnect or a re-pairing during the pull wins.
void keep_marks(AppState& state, const backoffice::Pairing& learnt) {
  auto now = paired(state);
  if (!now || !*now || (*now)->credential != learnt.credential) return;
  if (auto put = state.secrets().put(backoffice::kPairingKey, learnt.to_json()); !put)
    pairing_log()->warn("[sync] could not keep the pull's marks: {}", put.error());
}

Outcome master_runs(AppState& state) {
  return with_master(state, [](engine::Engine&) -> Outcome { return Json(nullptr); });
}

Outcome run_pull(AppState& state, backoffice::PullOptions options) {
  if (auto master = master_runs(state); !master) return master;
  auto pairing = paired(state);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (!*pairing) {
    // Nothing to pull from: the venue's own settings and menus stand as they are. (Publishing the
    // venue's own document here would write, as the system, the defaults of every member the
    // document lacks over what the venue's pages saved.)
    return AnswerText::written(OrderedJson{{"ok", true}, {"standalone", true}}.dump());
  }
  backoffice::Client client((*pairing)->base_url, (*pairing)->credential);
  auto summary = backoffice::pull(state, client, **pairing, options);
  keep_marks(state, **pairing);
  // The feeds go once the configuration came down; the pull does not wait for them.
  if (options.config && summary.contains("stagesMs") && summary["stagesMs"].contains("config"))
    backoffice::request_feed_chain();
  return AnswerText::written(summary.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// One id in a path as the feeds write it (percent-encoded): decoded first, so that no escape
// smuggles a slash, a dot segment or a control character past the route's shape.
bool plain_segment(std::string_view written) {
  std::string decoded;
  for (std::size_t at = 0; at < written.size(); ++at) {
    const unsigned char c = written[at];
    if (c == '%') {
      if (at + 2 >= written.size() || !std::isxdigit(static_cast<unsigned char>(written[at + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(written[at + 2])))
        return false;
      decoded.push_back(static_cast<char>(std::stoi(std::string(written.substr(at + 1, 2)), nullptr, 16)));
      at += 2;
    } else {
      decoded.push_back(static_cast<char>(c));
    }
  }
  if (decoded.empty() || decoded == "." || decoded == "..") return false;
  return std::ranges::none_of(decoded, [](unsigned char c) { return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#'; });
}

// What a screen may still send itself: the feeds, the closes and the shelf-label state are the
// back end's own worker's (backoffice/feeds.hpp). What is left is the till handing back a hold
// nothing was redeemed against, by the person who asked for it.
struct PushRoute {
  std::string_view method;
  std::string_view path;
  enum { Exact, WithId, WithCursor } form;
};
constexpr PushRoute kPushRoutes[] = {
    {"DELETE", "/v2/loyalty/holds/", PushRoute::WithId},
};

bool is_cursor(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && text.size() <= 20 && std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

bool route_matches(const PushRoute& route, std::string_view path) {
  if (!path.starts_with(route.path)) return false;
  const std::string_view rest = path.substr(route.path.size());
  switch (route.form) {
    case PushRoute::Exact:
      return rest.empty();
    case PushRoute::WithId:
      return rest.size() <= 512 && plain_segment(rest);
    case PushRoute::WithCursor:
      return rest.starts_with("?cursor=") && is_cursor(rest.substr(8));
  }
  return false;
}

bool push_route(std::string_view method, std::string_view path) {
  return std::ranges::any_of(kPushRoutes, [&](const PushRoute& r) { return r.method == method && route_matches(r, path); });
}

// The loyalty feed's switch: the back office takes loyalty (and the customers it builds on), and
// the venue handed both over.
bool offers_loyalty(const backoffice::Pairing& pairing) {
  return pairing.capabilities.contains("loyalty") && pairing.capabilities.contains("customers");
}

// The reason a back-office failure gives: its code, and its message when it has one.
std::string failure_reason(const backoffice::Reply& reply) {
  const Json body = reply.json();
  const Json* error = body.is_object() && body.contains("error") && body["error"].is_object() ? &body["error"] : nullptr;
  std::string code = error && (*error)["code"].is_string() ? (*error)["code"].get<std::string>()
                                                          : fmt::format("HTTP {}", reply.status);
  if (error && (*error)["message"].is_string()) code += ": " + (*error)["message"].get<std::string>();
  return code;
}

Outcome offline(std::string_view reason) {
  return AnswerText::written(OrderedJson{{"outcome", "offline"}, {"reason", reason}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// What a hold is asked for: the member on the order, and the reward's cost in the programme.
struct HoldAsk {
  std::string customer_id;
  std::int64_t units = 0;
  bool shared = false;
};

// The person signed in on the calling window, holding the permission; nobody signed in is refused
// even on a venue whose roster nobody can sign in to yet.
Checked signed_person(CallContext& call, Permission permission, std::string_view wording) {
  auto writer = require_writer(call.state, call.window, permission, wording);
  if (!writer) return std::unexpected(std::move(writer.error()));
  if (!*writer)
    return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::Unauthenticated, std::string(kSignInFirst))));
  return {};
}

}  // namespace

Outcome backoffice_pair(CallContext& call) {
  const auto args = BackofficePairArgs::of(call);
  TRY(require_writer(call.state, call.window, Permission::BackofficeWrite, wording::kPairBackoffice));
  if (auto replica = refuse_replica(call.state); !replica) return std::unexpected(std::move(replica.error()));
  TRY(refuse_in_training(call.state, "pairing with a backoffice"));
  auto base = backoffice::base_address(args.base_url);
  if (!base) return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::Invariant, base.error())));
  const std::string code(util::utf8::trim(args.code));
  if (code.empty())
    return std::unexpected(
        CommandFailure::rejected(Rejection::make(RejectionCode::Invariant, "the pairing code is empty")));
  auto answer = backoffice::pair(backoffice::Client(*base, std::nullopt), code);
  if (!answer) {
    pairing_log()->warn("[sync] pairing failed: {}", answer.error());
    return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::IllegalState, answer.error())));
  }
  auto before = paired(call.state);
  if (!before) return std::unexpected(std::move(before.error()));
  // What the venue was before the back office took its identity over, offered back at disconnect.
  if (auto kept = backoffice::preserve_identity(call.state))
    return std::unexpected(CommandFailure::internal(fmt::format("could not keep the venue's own details: {}", *kept)));
  // Its own menus too, but only from an unpaired venue: while paired the cache holds the served ones.
  if (!*before)
    if (auto kept = backoffice::preserve_catalog(call.state))
      return std::unexpected(CommandFailure::internal(fmt::format("could not keep the venue's own catalog: {}", *kept)));
  backoffice::Pairing pairing;
  pairing.base_url = *base;
  pairing.credential = answer->credential;
  pairing.connection_id = answer->connection_id;
  pairing.connection_name = answer->connection_name;
  if (answer->venue_identity["name"].is_string()) pairing.venue_name = answer->venue_identity["name"].get<std::string>();
  if (auto put = call.state.secrets().put(backoffice::kPairingKey, pairing.to_json()); !put)
    return std::unexpected(pairing_store_failure(put.error()));
  pairing_log()->info("[sync] paired with {} at {}", pairing.venue_name.value_or("a backoffice"),
                   backoffice::host_of(pairing.base_url));
  return AnswerText::written(answer->venue_identity.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

Outcome backoffice_status(CallContext& call) {
  auto pairing = paired(call.state);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  const auto text_or_null = [](const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(); };
  if (!*pairing)
    return AnswerText::written(OrderedJson{{"paired", false},
                                           {"host", nullptr},
                                           {"loopbackOrigin", nullptr},
                                           {"connectionId", nullptr},
                                           {"connectionName", nullptr},
                                           {"connectionMismatch", nullptr},
                                           {"apiVersion", nullptr},
                                           {"capabilities", OrderedJson::object()},
                                           {"purchasingScope", nullptr}}
                                   .dump());
  const auto& p = **pairing;
  return AnswerText::written(OrderedJson{{"paired", true},
                                         {"host", backoffice::host_of(p.base_url)},
                                         // Pictures there may be fetched over plain http.
                                         {"loopbackOrigin", p.base_url.starts_with("http://")
                                                                ? OrderedJson(backoffice::origin_of(p.base_url))
                                                                : OrderedJson()},
                                         {"connectionId", text_or_null(p.connection_id)},
                                         {"connectionName", text_or_null(p.connection_name)},
                                         {"connectionMismatch", text_or_null(p.connection_mismatch)},
                                         {"apiVersion", text_or_null(p.api_version)},
                                         {"capabilities", OrderedJson::parse(p.capabilities.dump())},
                                         {"purchasingScope", text_or_null(p.purchasing_scope)}}
                                 .dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

Outcome backoffice_resync(CallContext& call) { return run_pull(call.state, {.config = true, .force = true}); }

Outcome backoffice_catalog_poll(CallContext& call) {
  const auto args = BackofficeCatalogPollArgs::of(call);
  return run_pull(call.state, {.config = false, .force = args.force.value_or(false)});
}

Outcome backoffice_request(CallContext& call) {
  const auto args = BackofficeRequestArgs::of(call);
  if (auto master = master_runs(call.state); !master) return master;
  const std::string method = util::utf8::ascii_upper(args.method);
  if (!push_route(method, args.path))
    return std::unexpected(CommandFailure::rejected(Rejection::make(
        RejectionCode::Invariant, fmt::format("{} {} is not a request the backoffice feeds send", args.method, args.path))));
  // It goes with the venue's credential: only for a person signed in on this window who may redeem.
  TRY(signed_person(call, Permission::LoyaltyRedeem, "releasing a loyalty hold"));
  if (args.body && args.body->size() > kLargestPush)
    return std::unexpected(CommandFailure::rejected(
        Rejection::make(RejectionCode::Invariant, fmt::format("the body is longer than {} MiB", kLargestPush >> 20))));
  auto pairing = paired(call.state);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (!*pairing) return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::IllegalState, std::string(kNotPaired))));
  backoffice::Client client((*pairing)->base_url, (*pairing)->credential);
  auto reply = client.send({method, args.path, args.body, args.etag});
  if (!reply) return AnswerText::written(OrderedJson{{"status", 0}, {"error", reply.error()}}.dump());
  return AnswerText::written(OrderedJson{{"status", reply->status},
                                         {"etag", reply->etag ? OrderedJson(*reply->etag) : OrderedJson()},
                                         {"body", reply->body}}
                                 .dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

Outcome backoffice_feeds_state(CallContext&) {
  return AnswerText::written(backoffice::feed_state().dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// "Run it now" from the Backoffice tab, once a feed was handed over: the same run the worker makes.
Outcome backoffice_feed_run(CallContext& call) {
  const auto args = BackofficeFeedRunArgs::of(call);
  if (auto master = master_runs(call.state); !master) return master;
  TRY(signed_person(call, Permission::BackofficeWrite, "running a backoffice feed"));
  const auto run = backoffice::run_feed(call.state, args.feed);
  if (!run) return AnswerText(nullptr);
  return AnswerText::written(run->to_json().dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// The close push run at once, for the screens that just queued a close (re-push, build & push).
Outcome backoffice_push_closes(CallContext& call) {
  if (auto master = master_runs(call.state); !master) return master;
  TRY(signed_person(call, Permission::RegisterClose, wording::kCloseQueue));
  return AnswerText::written(
      backoffice::push_closes(call.state).to_json().dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// A day's close built and queued by someone who may close the register (today's without a date).
Outcome backoffice_build_close(CallContext& call) {
  const auto args = BackofficeBuildCloseArgs::of(call);
  if (auto master = master_runs(call.state); !master) return master;
  TRY(signed_person(call, Permission::RegisterClose, wording::kCloseQueue));
  auto built = backoffice::build_day_close(call.state, args.business_date);
  if (!built) return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::Invariant, built.error())));
  return Json(*built);
}

Outcome backoffice_forget(CallContext& call) {
  const auto args = BackofficeForgetArgs::of(call);
  TRY(require_disconnect_approval(call.state, args.staff_id, args.pin_proof, args.confirm_venue_name));
  // What the back office owned goes first: a failure leaves the pairing, so the disconnect can be tried again.
  bool put_back = false;
  if (args.put_back_catalog.value_or(false)) {
    auto written = backoffice::put_back_catalog(call.state, std::string(args.staff_id));
    if (!written) return std::unexpected(CommandFailure::internal(fmt::format("could not put the catalog back: {}", written.error())));
    put_back = *written;
  }
  if (auto released = backoffice::release_label_style(call.state))
    return std::unexpected(CommandFailure::internal(fmt::format("could not take back the served label style: {}", *released)));
  if (auto put = call.state.secrets().put(backoffice::kPairingKey, Json(nullptr)); !put)
    return std::unexpected(pairing_store_failure(put.error()));
  pairing_log()->info("[sync] the backoffice pairing was dropped by {}", args.staff_id);
  return AnswerText::written(OrderedJson{{"catalogPutBack", put_back}}.dump());
}

namespace {

// The paired client for a request that carries the venue's credential, for someone who may act
// for the venue towards its back office, and only where the back office takes catalog imports.
std::expected<backoffice::Pairing, CommandFailure> catalog_import_pairing(CallContext& call) {
  if (auto master = master_side_first(call.state); !master) return std::unexpected(std::move(master.error()));
  TRY(require_writer(call.state, call.window, Permission::BackofficeWrite, wording::kCatalogImport));
  auto pairing = paired(call.state);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (!*pairing) return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::IllegalState, std::string(kNotPaired))));
  if (!(*pairing)->capabilities.contains("catalogImport"))
    return std::unexpected(CommandFailure::rejected(
        Rejection::make(RejectionCode::IllegalState, "the backoffice takes no catalog from this terminal")));
  return std::move(**pairing);
}

Outcome import_answer(OrderedJson outcome, const std::string& id, std::optional<int> items) {
  outcome["id"] = id;
  if (items) outcome["itemCount"] = *items;
  return AnswerText::written(outcome.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

}  // namespace

// The venue's own catalog from before pairing, sent for review under the id its content names.
Outcome backoffice_catalog_import(CallContext& call) {
  auto pairing = catalog_import_pairing(call);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  auto sending = backoffice::catalog_import(call.state);
  if (!sending)
    return AnswerText::written(OrderedJson{{"outcome", "refused"}, {"reason", sending.error()}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
  backoffice::Client client(pairing->base_url, pairing->credential);
  auto reply = client.send({"PUT", "/v2/catalog/imports/" + path_segment(sending->id), sending->body, std::nullopt});
  return import_answer(backoffice::catalog_import_outcome(reply), sending->id, sending->items);
}

Outcome backoffice_catalog_import_state(CallContext& call) {
  const auto args = BackofficeCatalogImportStateArgs::of(call);
  auto pairing = catalog_import_pairing(call);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  backoffice::Client client(pairing->base_url, pairing->credential);
  auto reply = client.send({"GET", "/v2/catalog/imports/" + path_segment(args.id), std::nullopt, std::nullopt});
  return import_answer(backoffice::catalog_import_outcome(reply), args.id, std::nullopt);
}

// A hold across venues before a reward is applied: the back end asks the back office under an id
// of its own making and remembers it, so that the redemption that follows skips this venue's
// balance and cap only for a hold the back office really placed.
Outcome loyalty_hold(CallContext& call) {
  const auto args = LoyaltyHoldArgs::of(call);
  if (auto master = master_side_first(call.state); !master) return std::unexpected(std::move(master.error()));
  TRY(require_permission(call.state, args.actor_staff_id.value_or(""), Permission::LoyaltyRedeem, "redeeming a reward"));
  HoldAsk ask;
  auto read = with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    auto found = engine.with_conn([&](SQLite::Database& conn) -> engine::Result<void> {
      TRY(engine::loyalty::require_loyalty_on(conn));
      TRY(engine::orders::require_open_order(conn, args.order_id));
      const auto program = TRY(engine::loyalty::require_program(conn, args.program_id));
      const auto reward = TRY(engine::loyalty::require_reward(program, args.reward_id));
      const auto customer = TRY(db::guard([&]() -> std::optional<std::string> {
        SQLite::Statement q(conn, "SELECT customer_id FROM orders WHERE id = ?1");
        q.bind(1, args.order_id);
        if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
        return q.getColumn(0).getString();
      }));
      if (!customer) return std::unexpected(engine::invariant("Attach the member to the order first."));
      ask = {*customer, reward.cost, TRY(engine::loyalty::loyalty_shared(conn))};
      return {};
    });
    if (!found) return std::unexpected(from_engine(std::move(found.error())));
    return Json(nullptr);
  });
  if (!read) return read;
  auto pairing = paired(call.state);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (!*pairing || !ask.shared || !offers_loyalty(**pairing)) return offline("loyalty is not shared with a backoffice");
  const std::string hold_id = util::uuid_v4();
  const std::string body = OrderedJson{{"holdId", hold_id},
                                       {"customerId", ask.customer_id},
                                       {"programId", args.program_id},
                                       {"units", ask.units},
                                       {"orderId", args.order_id}}
                               .dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  backoffice::Client client((*pairing)->base_url, (*pairing)->credential);
  auto reply = client.send({"POST", "/v2/loyalty/holds", body, std::nullopt, kHoldWaitMs});
  if (!reply) return offline(reply.error());
  if (reply->ok()) {
    const Json held = reply->json();
    const auto expires = held.is_object() && held["expiresAt"].is_string()
                             ? util::parse_rfc3339(held["expiresAt"].get<std::string>())
                             : std::nullopt;
    if (!expires) return offline("SCHEMA_MISMATCH: the hold is not one");
    auto noted = with_master(call.state, [&](engine::Engine& engine) -> Outcome {
      engine.feeds().note_placed_hold(hold_id, *expires);
      return Json(nullptr);
    });
    if (!noted) return noted;
    return AnswerText::written(
        OrderedJson{{"outcome", "held"}, {"holdId", hold_id}, {"expiresAt", held["expiresAt"]}}.dump());
  }
  const Json failed = reply->json();
  if (reply->status == 409 && backoffice::error_code(*reply) == "INSUFFICIENT_BALANCE") {
    const Json* details = failed.is_object() && failed.contains("error") && failed["error"].is_object() &&
                                  failed["error"].contains("details")
                              ? &failed["error"]["details"]
                              : nullptr;
    const bool given = details && details->is_object() && details->contains("available") &&
                       (*details)["available"].is_number();
    return AnswerText::written(
        OrderedJson{{"outcome", "refused"}, {"available", given ? OrderedJson((*details)["available"]) : OrderedJson()}}
            .dump());
  }
  return offline(failure_reason(*reply));
}

// The member's link at the back office: a link, none (the back office has none for the guest), or
// unknown (it could not be asked), in which case the page keeps showing the link it had.
Outcome loyalty_link(CallContext& call) {
  const auto args = LoyaltyLinkArgs::of(call);
  bool shared = false;
  auto read = master_only(call.state, [&](engine::Engine& engine) {
    return engine.with_conn([&](SQLite::Database& conn) -> engine::Result<Json> {
      shared = TRY(engine::loyalty::loyalty_shared(conn));
      return Json(nullptr);
    });
  });
  if (!read) return read;
  const auto unknown = [](std::string_view reason) {
    return AnswerText::written(OrderedJson{{"outcome", "unknown"}, {"reason", reason}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
  };
  auto pairing = paired(call.state);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (!*pairing || !shared || !offers_loyalty(**pairing) || !(*pairing)->capabilities.contains("loyaltyLink"))
    return unknown("the backoffice gives no loyalty links");
  if (util::utf8::trim(args.customer_id).empty()) return unknown("no customer");
  backoffice::Client client((*pairing)->base_url, (*pairing)->credential);
  auto reply = client.send({"GET", "/v2/loyalty/links/" + path_segment(args.customer_id), std::nullopt, std::nullopt, kLinkWaitMs});
  if (!reply) return unknown(reply.error());
  if (reply->status == 404) return AnswerText::written(OrderedJson{{"outcome", "none"}}.dump());
  if (!reply->ok()) return unknown(failure_reason(*reply));
  const Json link = reply->json();
  const std::string url = link.is_object() && link["url"].is_string() ? link["url"].get<std::string>() : "";
  const bool web = (url.starts_with("https://") || url.starts_with("http://")) && url.find("://") + 3 < url.size() &&
                   std::ranges::none_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
  if (!web) return unknown("SCHEMA_MISMATCH: not a link");
  return AnswerText::written(OrderedJson{{"outcome", "link"}, {"url", url}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

}  // namespace corvanto::app::commands
