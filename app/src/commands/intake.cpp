// The order bridge's device credential: the master enrols with an enrolment key and later trades
// the stored credential for a session. Both exchanges are made here, so the device secret never
// reaches a page; a page holds only the session it is given, in memory.
#include "intake.hpp"

#include <memory>
#include <shared_mutex>

#include <fmt/format.h>

#include "bridge_socket.hpp"
#include "config/intake.hpp"
#include "config/store.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "http_plugin.hpp"
#include "master.hpp"
#include "outbound/client.hpp"
#include "outbound/rows.hpp"
#include "records/json_text.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

// Answers two page commands by speaking to the order bridge on the page's behalf. Enrolment posts
// a one-time exchange, checks the answer and puts the device id and secret in the secret store;
// the session command reads that pair back and posts it for a session. The two share nothing but
// the stored entry, so enrolment has to succeed before a session can be had. Both pass the master
// check before any request goes out, and both send through the same POST helper, which reports
// transport failures as errors but hands back HTTP refusals as ordinary answers.
constexpr const char* kDeviceCredential = "intake_device";
constexpr std::string_view kMasterWindow = "main";
constexpr std::string_view kNotEnrolled = "device not enrolled";
constexpr std::string_view kNoCredentials = "enrollment returned no credentials";
constexpr std::string_view kNoVenues =
    "the bridge did not say which venues this key unlocks — it predates contract 0.3.1";

auto intake_log() { return util::logger("corvanto_pos_lib::intake"); }

CommandFailure intake_refusal(records::RejectionCode code, std::string message) {
  return CommandFailure::rejected(records::Rejection::make(code, std::move(message)));
}

struct BridgeAnswer {
  long status = 0;
  std::string body;
};

// `base` without its trailing slashes, and the path after it.
std::string bridge_address(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // No slash is added here, so the path must bring its own. A base ending in two slashes still
  // joins with exactly one.
  return fmt::format("{}{}", base, path);
}

// One JSON POST to the bridge, held to the pages' own web-request scope (https, or http on
// loopback), following no redirect, bounded in time and in the answer's size. The body may hold
// the secret, so neither it nor the answer is logged.
std::expected<BridgeAnswer, CommandFailure> post_to_bridge(const std::string& address, const std::string& body) {
  // The scope check comes before the request is built, and the request goes to the address the
  // check returned, not to the text passed in.
  auto scoped = http_scope(address);
  if (!scoped) return std::unexpected(intake_refusal(records::RejectionCode::Invariant, std::move(scoped.error())));
  outbound::Request request;
  request.method = "POST";
  request.url = *scoped;
  request.headers = {{"content-type", "application/json"}};
  request.body = body;
  auto reply = outbound::perform(outbound::rows::kOrderBridge, std::move(request));
  // Tested ahead of the general failure because here the bridge did answer; the message and the
  // log line below speak of a bridge that could not be reached.
  if (!reply && reply.error().fault == outbound::Fault::TooLarge)
    return std::unexpected(CommandFailure::internal("the order bridge's answer is too long"));
  if (!reply) {
    const std::string why = reply.error().detail;
    intake_log()->warn("the order bridge could not be reached: {}", why);
    return std::unexpected(CommandFailure::internal(fmt::format("the order bridge could not be reached: {}", why)));
  }
  // A 401 or 500 also arrives here as a value, so callers must test the status before they trust
  // the body.
  return BridgeAnswer{reply->status, std::move(reply->body)};
}

// 204 passes and 302 does not: redirects are not followed, so a 3xx counts as a refusal.
bool succeeded(const BridgeAnswer& answer) { return answer.status >= 200 && answer.status < 300; }

// Absent, of another type and empty all give none, so callers need only one test. The type is
// checked before `get_ref`, which throws on a mismatch. A discarded parse result is not an object
// and gives none too.
std::optional<std::string> filled_text(const Json& from, const char* name) {
  if (!from.is_object()) return std::nullopt;
  auto it = from.find(name);
  if (it == from.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// All or nothing: an org lacking either text is dropped whole, and enrolment goes on without it.
// Unlike `filled_text`, this lets empty strings through.
std::optional<BridgeOrg> org_of(const Json& from) {
  if (!from.is_object()) return std::nullopt;
  auto org = from.find("org");
  if (org == from.end() || !org->is_object()) return std::nullopt;
  auto id = org->find("id");
  auto name = org->find("displayName");
  if (id == org->end() || !id->is_string() || name == org->end() || !name->is_string()) return std::nullopt;
  return BridgeOrg{id->get<std::string>(), name->get<std::string>()};
}

struct DeviceCredential {
  std::string device_id;
  std::string device_secret;
};

// The stored credential, kept as the JSON text {"deviceId","deviceSecret"}: none unless both are
// there and not empty.
std::expected<std::optional<DeviceCredential>, CommandFailure> stored_credential(AppState& state) {
  auto held = state.secrets().get(kDeviceCredential);
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  // An empty store is a normal state, kept apart from a store that failed: the first leads to the
  // "not enrolled" answer, the second to an error.
  if (!*held) return std::nullopt;
  Json value = **held;
  // Enrolment stores the object as text inside a JSON string, so it takes a second parse to reach
  // the fields. Text that does not parse is discarded without throwing and ends as no credential.
  if (value.is_string()) value = Json::parse(value.get<std::string>(), nullptr, false);
  auto id = filled_text(value, "deviceId");
  auto secret = filled_text(value, "deviceSecret");
  if (!id || !secret) return std::nullopt;
  return DeviceCredential{std::move(*id), std::move(*secret)};
}

// The shared lock covers only the role check and is released on return, so it is not held during
// the network exchange that follows.
std::expected<void, CommandFailure> on_master(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  if (master_engine(state)) return {};
  return std::unexpected(CommandFailure::internal(std::string(kMasterOnly)));
}

// The bridge's address as the venue configured it.
std::expected<std::string, CommandFailure> configured_bridge(AppState& state) {
  auto stored = with_device_conn(state, answering([](SQLite::Database& c) { return corvanto::config::intake_bridge_url(c); }));
  if (!stored) return std::unexpected(std::move(stored.error()));
  const Json base = stored->json();
  if (!base.is_string())
    return std::unexpected(intake_refusal(records::RejectionCode::Invariant, "no order bridge address is set"));
  return base.get<std::string>();
}

// What enrolment answered, or the sentence the page shows when it cannot be used.
std::expected<std::pair<DeviceCredential, IntakeEnrolled>, std::string> read_enrolment(const BridgeAnswer& answer) {
  // Parsed before the status is looked at, because a refusal may carry its own "error" sentence. A
  // 502 with an HTML body has none and reads "enrollment failed (502)".
  const Json body = Json::parse(answer.body, nullptr, false);
  if (!succeeded(answer)) {
    if (auto error = filled_text(body, "error")) return std::unexpected(std::move(*error));
    return std::unexpected(fmt::format("enrollment failed ({})", answer.status));
  }
  auto id = filled_text(body, "deviceId");
  auto secret = filled_text(body, "deviceSecret");
  if (!id || !secret) return std::unexpected(std::string(kNoCredentials));
  // The id is copied here because it is moved into the credential at the end.
  IntakeEnrolled enrolled{*id, filled_text(body, "locationId"), org_of(body), {}};
  // An array wins over "venueId" even when it yields nothing: ["a", "", 7] gives just "a", while
  // [] beside a filled "venueId" is still refused below.
  if (auto venues = body.find("venues"); venues != body.end() && venues->is_array()) {
    for (const auto& venue : *venues)
      if (venue.is_string() && !venue.get_ref<const std::string&>().empty()) enrolled.venues.push_back(venue.get<std::string>());
  } else if (auto single = filled_text(body, "venueId")) {
    enrolled.venues.push_back(std::move(*single));
  }
  if (enrolled.venues.empty()) return std::unexpected(std::string(kNoVenues));
  return std::pair{DeviceCredential{std::move(*id), std::move(*secret)}, std::move(enrolled)};
}

}  // namespace

Outcome intake_enroll(CallContext& call) {
  const auto args = IntakeEnrollArgs::of(call);
  if (!args.actor_staff_id)
    return std::unexpected(intake_refusal(records::RejectionCode::Unauthenticated, std::string(kSignInFirst)));
  // Permission is settled before the role check and before the enrolment key is sent anywhere.
  TRY(require_permission(call.state, *args.actor_staff_id, Permission::IntakeWrite,
                         "enrolling this terminal with the order bridge"));
  if (auto master = on_master(call.state); !master) return std::unexpected(std::move(master.error()));
  Json request = {{"enrollmentKey", args.enrollment_key}, {"deviceName", args.device_name}};
  // An empty venue is left out of the request rather than sent as an empty string.
  if (args.venue_id && !args.venue_id->empty()) request["venueId"] = *args.venue_id;
  auto answer = post_to_bridge(bridge_address(args.base_url, "/delivery/auth/enroll"), request.dump());
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto enrolment = read_enrolment(*answer);
  // Returning here leaves the store untouched, so an unusable answer does not replace an earlier
  // credential.
  if (!enrolment) return std::unexpected(intake_refusal(records::RejectionCode::Invariant, std::move(enrolment.error())));
  auto& [credential, enrolled] = *enrolment;
  const Json kept = {{"deviceId", credential.device_id}, {"deviceSecret", credential.device_secret}};
  // Stored before the page hears of success; the page's answer is built from `enrolled`, which has
  // no secret in it.
  if (auto put = call.state.secrets().put(kDeviceCredential, Json(kept.dump())); !put)
    return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", put.error())));
  intake_log()->info("this terminal enrolled with the order bridge as device {}", enrolled.device_id);
  return AnswerText::of(enrolled);
}

// The intake service runs in the master's main window, signed in or not: a master at its sign-in
// screen keeps receiving orders.
Outcome intake_session(CallContext& call) {
  if (call.window != kMasterWindow)
    return std::unexpected(intake_refusal(records::RejectionCode::Forbidden,
                                          "the order bridge is reached from the master's main window only"));
  if (auto master = on_master(call.state); !master) return std::unexpected(std::move(master.error()));
  auto credential = stored_credential(call.state);
  if (!credential) return std::unexpected(std::move(credential.error()));
  // Answered as a result, not a failure, in the same shape as a refusal by the bridge, so the page
  // handles both one way. No request is made.
  if (!*credential)
    return AnswerText::of(IntakeSessionAnswer{
        std::nullopt, std::nullopt, 401, Json{{"error", std::string(kNotEnrolled)}, {"code", "unauthorized"}}});
  auto base = configured_bridge(call.state);
  if (!base) return std::unexpected(std::move(base.error()));
  const Json request = {{"deviceId", (*credential)->device_id}, {"deviceSecret", (*credential)->device_secret}};
  auto answer = post_to_bridge(bridge_address(*base, "/delivery/auth/token"), request.dump());
  if (!answer) return std::unexpected(std::move(answer.error()));
  Json body = Json::parse(answer->body, nullptr, false);
  // A body that is not JSON is passed on as a JSON string, so the page still sees what the bridge
  // said.
  if (body.is_discarded()) body = answer->body;
  if (!succeeded(*answer))
    return AnswerText::of(IntakeSessionAnswer{std::nullopt, std::nullopt, static_cast<std::uint16_t>(answer->status),
                                              std::move(body)});
  auto session = records::read<BridgeSession>(body);
  // The body is kept out of this message, since a 2xx answer that does not fit may still hold
  // tokens.
  if (!session) return std::unexpected(CommandFailure::internal("the order bridge answered the token request with no session"));
  return AnswerText::of(IntakeSessionAnswer{std::move(*session), (*credential)->device_id, std::nullopt, std::nullopt});
}

}  // namespace corvanto::app::commands
