// The pairing with the venue's back office and everything sent through it. The back end holds
// the pairing (address and credential) in the secret file, so a page never reads the credential
// and cannot plant one; it asks for pulls, which the back end writes as "system", and hands the
// pushes it builds to backoffice_request, which sends them only to the paired address.
#include <fmt/format.h>

#include "backoffice/client.hpp"
#include "backoffice/pull.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "secret_store.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::commands {

namespace {

using records::Rejection;
using records::RejectionCode;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kNotPaired = "this terminal is not paired with a backoffice";
// Above any push body the feeds build; keeps a page from handing the back end a flood.
constexpr std::size_t kLargestPush = 8 * 1024 * 1024;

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
  return AnswerText::written(summary.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// A path a push may take: under "/v2/", one plain path with at most a query, nothing that walks
// up or out of it.
bool push_path(std::string_view path) {
  if (!path.starts_with(backoffice::kPathPrefix) || path.size() > 2048) return false;
  const auto query = path.find('?');
  const std::string_view route = path.substr(0, query);
  for (unsigned char c : path)
    if (c <= 0x20 || c >= 0x7f || c == '#' || c == '\\') return false;
  return route.find("//") == std::string_view::npos && route.find("/./") == std::string_view::npos &&
         route.find("/../") == std::string_view::npos && !route.ends_with("/..") && !route.ends_with("/.");
}

}  // namespace

Outcome backoffice_pair(CallContext& call) {
  const auto args = BackofficePairArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::BackofficeWrite, wording::kPairBackoffice);
      !writer)
    return std::unexpected(std::move(writer.error()));
  if (auto replica = refuse_replica(call.state); !replica) return std::unexpected(std::move(replica.error()));
  if (auto training = refuse_in_training(call.state, "pairing with a backoffice"); !training)
    return std::unexpected(std::move(training.error()));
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
  // What the venue was before the back office took its identity over, offered back at disconnect.
  if (auto kept = backoffice::preserve_identity(call.state))
    return std::unexpected(CommandFailure::internal(fmt::format("could not keep the venue's own details: {}", *kept)));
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
  if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE")
    return std::unexpected(CommandFailure::rejected(
        Rejection::make(RejectionCode::Invariant, fmt::format("{} is not a backoffice request", args.method))));
  if (!push_path(args.path))
    return std::unexpected(CommandFailure::rejected(Rejection::make(
        RejectionCode::Invariant, fmt::format("{} is not a backoffice path under /v2/", args.path))));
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

Outcome backoffice_forget(CallContext& call) {
  const auto args = BackofficeForgetArgs::of(call);
  if (auto approved = require_disconnect_approval(call.state, args.staff_id, args.pin_proof, args.confirm_venue_name);
      !approved)
    return std::unexpected(std::move(approved.error()));
  if (auto put = call.state.secrets().put(backoffice::kPairingKey, Json(nullptr)); !put)
    return std::unexpected(pairing_store_failure(put.error()));
  pairing_log()->info("[sync] the backoffice pairing was dropped by {}", args.staff_id);
  return Json(nullptr);
}

}  // namespace corvanto::app::commands
