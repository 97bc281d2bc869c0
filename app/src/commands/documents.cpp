// Outgoing documents: the e-mail outbox and business-to-business invoices.
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "b2b/hosts.hpp"
#include "config/email.hpp"
#include "email/held_mail.hpp"
#include "email/relay.hpp"
#include "email/smtp.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "records/b2b.hpp"
#include "records/email.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

// What both outboxes do alike: a request queued as the window's person asks for it (a stamped
// actor's check: a signed-out window queues nothing, and the kinds' rules test that person's
// permission), and a page of rows through a filter.
template <class Request, class Outbox>
Outcome enqueue_as_window(const Json& given, CallContext& call, Outbox& (engine::Engine::*outbox)()) {
  auto request = TRY(record_arg<Request>(call, given, "request"));
  TRY(check_named_actor(call.state, call.window, request.requested_by));
  return master_only(call.state, [&](engine::Engine& engine) { return ((engine.*outbox)()).enqueue(request); });
}

template <class Filter, class Outbox, class Rows>
Outcome filtered_page(const Json& given, std::int64_t limit, std::int64_t offset, CallContext& call,
                      Outbox& (engine::Engine::*outbox)(),
                      Rows (Outbox::*rows)(const Filter&, std::int64_t, std::int64_t)) {
  auto filter = TRY(record_arg<Filter>(call, given, "filter"));
  return master_only(call.state, [&](engine::Engine& engine) { return ((engine.*outbox)().*rows)(filter, limit, offset); });
}

}  // namespace

// --- The e-mail outbox: master only, no permission of its own but the kinds' ----------------

Outcome email_enqueue(CallContext& call) {
  return enqueue_as_window<records::EmailEnqueueRequest>(EmailEnqueueArgs::of(call).request, call, &engine::Engine::email);
}

Outcome email_outbox_list(CallContext& call) {
  const auto args = EmailOutboxListArgs::of(call);
  return filtered_page(args.filter, args.limit, args.offset, call, &engine::Engine::email, &engine::EmailOutbox::list);
}

// --- The revenue-service outbox: master only -------------------------------------------------

namespace {

inline constexpr std::string_view kAnswering = "answering a document at the Revenue Service";

}  // namespace

Outcome b2b_enqueue(CallContext& call) {
  return enqueue_as_window<records::B2bEnqueueRequest>(B2bEnqueueArgs::of(call).request, call, &engine::Engine::b2b);
}

Outcome b2b_documents_list(CallContext& call) {
  const auto args = B2bDocumentsListArgs::of(call);
  return filtered_page(args.filter, args.limit, args.offset, call, &engine::Engine::b2b, &engine::B2bOutbox::documents_list);
}

// The permission alone, on this device's own database: a replica answers it too.
Outcome b2b_authorize_answer(CallContext& call) {
  const auto args = B2bAuthorizeAnswerArgs::of(call);
  TRY(require_permission(call.state, args.actor, Permission::FiscalWrite, kAnswering));
  return AnswerText(nullptr);
}

// The permission first, then master only: a replica refuses only someone who may answer.
Outcome b2b_record_answer(CallContext& call) {
  const auto args = B2bRecordAnswerArgs::of(call);
  auto request = TRY(record_arg<records::B2bAnswerRequest>(call, args.request, "request"));
  TRY(require_permission(call.state, args.actor, Permission::FiscalWrite, kAnswering));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.b2b().record_answer(args.actor, request); });
}

// --- Sending: on any device, no lock, nothing kept --------------------------------------------

namespace {

inline constexpr std::string_view kOnlyTheSavedServer =
    "the saved password belongs to the mail server under Settings → Email";
inline constexpr std::string_view kNotHeld = "this mail is not one the outbox is waiting to send";
inline constexpr std::string_view kOnlySending =
    "refused: the saved key only posts a message to the service under Settings → Email";

// Whoever sends with the venue's saved credential is the window's person. A window with nobody
// signed in is the outbox's own sender on the master, which the outbox trusts with what it holds:
// a mail of a waiting row, as `matches` judges the request against it.
template <class Matches>
std::expected<void, CommandFailure> require_outbox_sender(CallContext& call, const std::optional<std::string>& outbox_id,
                                                          Matches&& matches) {
  auto person = signed_in(call.state, call.window);
  if (!person) return std::unexpected(std::move(person.error()));
  // Not an act of the person's: the outbox's sender runs every minute and must not keep an idle
  // screen signed in.
  if (*person) return {};
  if (!outbox_id)
    return std::unexpected(
        CommandFailure::rejected(records::Rejection::make(records::RejectionCode::Unauthenticated, std::string(kSignInFirst))));
  std::optional<records::EmailOutboxJob> job;
  auto read = with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    auto held = engine.email().job(*outbox_id);
    if (!held) return std::unexpected(from_engine(std::move(held.error())));
    job = std::move(*held);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (job->row.status != "pending" || !matches(*job)) return std::unexpected(CommandFailure::internal(std::string(kNotHeld)));
  return {};
}

// A text as the page's encodeURIComponent writes it.
std::string uri_component(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c) != nullptr) out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Where the saved web mail service takes a message, as the sender builds the address from the
// saved base address (and the domain, for one service); none for a kind that is not one of them.
std::optional<std::string> sending_address(const corvanto::config::EmailTransport& transport) {
  std::string base = transport.url.value_or("");
  while (base.ends_with('/')) base.pop_back();
  if (transport.kind == "resend") return base + "/emails";
  if (transport.kind == "sendgrid") return base + "/v3/mail/send";
  if (transport.kind == "postmark") return base + "/email";
  if (transport.kind == "mailgun")
    return base + "/v3/" + uri_component(util::utf8::trim(transport.domain.value_or(""))) + "/messages";
  return std::nullopt;
}

// The web mail service's saved key for a request that names a placeholder for it: only for a
// message posted to the address the venue saved under Settings → Email, read from this device's
// own settings, and only for a signed-in person or for the outbox's own sender naming a mail the
// outbox is waiting to send.
std::expected<std::optional<email::SavedKey>, CommandFailure> saved_key_for(CallContext& call,
                                                                           const email::EmailHttpRequest& request,
                                                                           const std::optional<std::string>& outbox_id) {
  if (!request.secret_placeholder) return std::nullopt;
  const std::string& placeholder = *request.secret_placeholder;
  if (placeholder.size() < email::kShortestPlaceholder)
    return std::unexpected(CommandFailure::internal(
        fmt::format("the secret placeholder is shorter than {} characters", email::kShortestPlaceholder)));
  std::optional<corvanto::config::EmailTransport> transport;
  auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto stored = corvanto::config::email_transport_settings(conn);
    if (!stored) return std::unexpected(read_failure(std::move(stored.error())));
    transport = std::move(*stored);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  const auto url = transport ? transport->url : std::nullopt;
  const auto origin = url ? email::origin_of(*url) : std::nullopt;
  if (!origin || email::origin_of(request.url) != origin)
    return std::unexpected(CommandFailure::internal(std::string(email::kKeyElsewhere)));
  const auto address = sending_address(*transport);
  if (!address || request.url != *address || util::utf8::ascii_upper(request.method) != "POST")
    return std::unexpected(CommandFailure::internal(std::string(kOnlySending)));
  TRY(require_outbox_sender(call, outbox_id, [](const records::EmailOutboxJob&) { return true; }));
  auto held = call.state.secrets().get("email_credential_http");
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  if (!*held || !(*held)->is_string() || (*held)->get<std::string>().empty())
    return std::unexpected(CommandFailure::internal("no credential is saved for this service"));
  return email::SavedKey{placeholder, (*held)->get<std::string>(), *origin};
}

}  // namespace

Outcome email_http(CallContext& call) {
  const auto args = EmailHttpArgs::of(call);
  auto request = record_arg<email::EmailHttpRequest>(call, args.request, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  auto saved = saved_key_for(call, *request, args.outbox_id);
  if (!saved) return std::unexpected(std::move(saved.error()));
  auto answer = email::request(*request, *saved);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

namespace {

// The request's own Content-Type, lower-cased, without its parameters.
std::string media_type_of(const email::EmailHttpRequest& request) {
  for (const auto& pair : request.headers)
    if (pair.size() == 2 && util::utf8::ascii_lower(pair[0]) == "content-type") {
      const std::string_view value = pair[1];
      return util::utf8::ascii_lower(util::utf8::trim(value.substr(0, value.find(';'))));
    }
  return {};
}

// The revenue service's password where the page wrote its placeholder, written as the body's
// own text: XML text for SOAP, the inside of a JSON string for the JSON interface.
std::expected<std::optional<email::SavedKey>, CommandFailure> b2b_saved_key(CallContext& call,
                                                                           const email::EmailHttpRequest& request) {
  if (!request.secret_placeholder) return std::nullopt;
  const std::string& placeholder = *request.secret_placeholder;
  if (placeholder.size() < email::kShortestPlaceholder)
    return std::unexpected(CommandFailure::internal(
        fmt::format("the secret placeholder is shorter than {} characters", email::kShortestPlaceholder)));
  auto held = call.state.secrets().get("b2b_credential");
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  if (!*held || !(*held)->is_string() || (*held)->get<std::string>().empty())
    return std::unexpected(CommandFailure::internal("no Revenue Service password is saved"));
  const auto& password = (*held)->get_ref<const std::string&>();
  const auto type = media_type_of(request);
  std::string written;
  if (type == "text/xml" || type == "application/soap+xml") {
    for (char c : password) switch (c) {
        case '&': written += "&amp;"; break;
        case '<': written += "&lt;"; break;
        case '>': written += "&gt;"; break;
        case '"': written += "&quot;"; break;
        case '\'': written += "&apos;"; break;
        default: written += c;
      }
  } else if (type == "application/json") {
    const auto quoted = nlohmann::json(password).dump();
    written = quoted.substr(1, quoted.size() - 2);
  } else {
    return std::unexpected(CommandFailure::internal("the Revenue Service password goes only into an XML or JSON body"));
  }
  auto origin = email::origin_of(request.url);
  if (!origin) return std::unexpected(CommandFailure::internal(b2b::refusal(request.url)));
  return email::SavedKey{placeholder, std::move(written), std::move(*origin)};
}

}  // namespace

// Only https on the revenue service's own hosts, checked again on every redirect.
Outcome b2b_http(CallContext& call) {
  const auto args = B2bHttpArgs::of(call);
  auto request = record_arg<email::EmailHttpRequest>(call, args.request, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  if (!b2b::host_allowed(request->url)) return std::unexpected(CommandFailure::internal(b2b::refusal(request->url)));
  auto saved = b2b_saved_key(call, *request);
  if (!saved) return std::unexpected(std::move(saved.error()));
  const email::HopCheck only_the_service = [](const std::string& url) -> std::optional<std::string> {
    if (b2b::host_allowed(url)) return std::nullopt;
    return b2b::refusal(url);
  };
  auto answer = email::request(*request, *saved, only_the_service, outbound::rows::kRevenueService);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

namespace {

Outcome smtp_failure(email::SmtpFailure failure) {
  return std::unexpected(CommandFailure::own(nlohmann::json{{"kind", std::move(failure.kind)}, {"message", std::move(failure.message)}}));
}

// The saved password goes only to the server it was saved for: the one "email.transport"
// names, with the same host, port, security and user name.
std::expected<bool, CommandFailure> is_saved_server(CallContext& call, const email::Transport& transport) {
  std::optional<corvanto::config::EmailTransport> stored;
  auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto held = corvanto::config::email_transport_settings(conn);
    if (!held) return std::unexpected(read_failure(std::move(held.error())));
    stored = std::move(*held);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!stored || stored->kind != "smtp") return false;
  const auto trimmed = [](const std::optional<std::string>& text) { return std::string(util::utf8::trim(text.value_or(""))); };
  const auto security = transport.security == email::Security::Tls    ? "tls"
                        : transport.security == email::Security::None ? "none"
                                                                      : "starttls";
  return trimmed(stored->host) == transport.host && stored->port == transport.port &&
         trimmed(stored->security) == security && trimmed(stored->username) == transport.username.value_or("");
}

}  // namespace

Outcome email_smtp_send(CallContext& call) {
  const auto args = EmailSmtpSendArgs::of(call);
  auto config = record_arg<email::SmtpConfig>(call, args.config, "config");
  if (!config) return std::unexpected(std::move(config.error()));
  auto message = record_arg<email::SmtpMessage>(call, args.message, "message");
  if (!message) return std::unexpected(std::move(message.error()));
  auto composed = email::build(*message);
  if (!composed) return smtp_failure({"rejected", std::move(composed.error())});
  auto transport = email::build_transport(*config, std::nullopt);
  if (!transport) return smtp_failure({"rejected", std::move(transport.error())});
  auto saved = is_saved_server(call, *transport);
  if (!saved) return std::unexpected(std::move(saved.error()));
  // Signed out, only a waiting mail exactly as the outbox holds it, and only to the saved server.
  TRY(require_outbox_sender(call, args.outbox_id, [&](const records::EmailOutboxJob& job) {
    return *saved && email::held_mail(job.row.message, job.attachment_base64) == *message;
  }));
  transport->may_be_this_machine = *saved;
  if (transport->username) {
    if (!*saved) return smtp_failure({"rejected", std::string(kOnlyTheSavedServer)});
    auto held = call.state.secrets().get("email_credential_smtp");
    if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
    if (*held && (*held)->is_string()) transport->password = (*held)->get<std::string>();
  }
  auto sent = email::send(*transport, *composed);
  if (!sent) return smtp_failure(std::move(sent.error()));
  return AnswerText::of(*sent);
}

}  // namespace corvanto::app::commands

// The handlers the command table gives as one call each.
#include "calls/documents.inc"
