// Outgoing documents: the e-mail outbox and business-to-business invoices.
#include <fmt/format.h>

#include "config/email.hpp"
#include "email/relay.hpp"
#include "email/smtp.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "records/email.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::commands {

// --- The e-mail outbox: master only, no permission of its own but the kinds' ----------------

// Whoever asks for a mail is the window's person, as a stamped actor is: the drawer-close and
// purchase-order rules test that person's permission.
Outcome email_enqueue(CallContext& call) {
  const auto args = EmailEnqueueArgs::of(call);
  auto request = record_arg<records::EmailEnqueueRequest>(call, args.request, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  if (auto acting = check_named_actor(call.state, call.window, request->requested_by); !acting)
    return std::unexpected(std::move(acting.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.email_enqueue(*request); });
}

Outcome email_outbox_list(CallContext& call) {
  const auto args = EmailOutboxListArgs::of(call);
  auto filter = record_arg<records::EmailOutboxFilter>(call, args.filter, "filter");
  if (!filter) return std::unexpected(std::move(filter.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.email_outbox_list(*filter, args.limit, args.offset);
  });
}

Outcome email_outbox_for_order(CallContext& call) {
  const auto args = EmailOutboxForOrderArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) { return engine.email_outbox_for_order(args.order_id); });
}

Outcome email_outbox_next_batch(CallContext& call) {
  const auto args = EmailOutboxNextBatchArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) { return engine.email_outbox_next_batch(args.limit); });
}

Outcome email_outbox_mark_sent(CallContext& call) {
  const auto args = EmailOutboxMarkSentArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.email_outbox_mark_sent(args.id, args.provider, args.provider_message_id);
  });
}

Outcome email_outbox_mark_failed(CallContext& call) {
  const auto args = EmailOutboxMarkFailedArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.email_outbox_mark_failed(args.id, args.error, args.classification, args.provider);
  });
}

// The actor is stamped: held to the window's person, or filled in with it.
Outcome email_outbox_resend(CallContext& call) {
  const auto args = EmailOutboxResendArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.email_outbox_resend(args.id, args.actor);
  });
}

Outcome email_outbox_cancel(CallContext& call) {
  const auto args = EmailOutboxCancelArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.email_outbox_cancel(args.id, args.actor);
  });
}

// --- Sending: on any device, no lock, nothing kept --------------------------------------------

namespace {

// The web mail service's saved key for a request that names a placeholder for it: only for the
// address the venue saved under Settings → Email, read from this device's own settings.
std::expected<std::optional<email::SavedKey>, CommandFailure> saved_key_for(CallContext& call,
                                                                           const email::EmailHttpRequest& request) {
  if (!request.secret_placeholder) return std::nullopt;
  const std::string& placeholder = *request.secret_placeholder;
  if (placeholder.size() < email::kShortestPlaceholder)
    return std::unexpected(CommandFailure::internal(
        fmt::format("the secret placeholder is shorter than {} characters", email::kShortestPlaceholder)));
  std::optional<std::string> url;
  auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto stored = corvanto::config::email_service_url(conn);
    if (!stored) return std::unexpected(read_failure(std::move(stored.error())));
    url = std::move(*stored);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  const auto origin = url ? email::origin_of(*url) : std::nullopt;
  if (!origin || email::origin_of(request.url) != origin)
    return std::unexpected(CommandFailure::internal(std::string(email::kKeyElsewhere)));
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
  auto saved = saved_key_for(call, *request);
  if (!saved) return std::unexpected(std::move(saved.error()));
  auto answer = email::request(*request, *saved);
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
  if (transport->username) {
    auto saved = is_saved_server(call, *transport);
    if (!saved) return std::unexpected(std::move(saved.error()));
    if (!*saved) return smtp_failure({"rejected", "the saved password belongs to the mail server under Settings → Email"});
    auto held = call.state.secrets().get("email_credential_smtp");
    if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
    if (*held && (*held)->is_string()) transport->password = (*held)->get<std::string>();
  }
  auto sent = email::send(*transport, *composed);
  if (!sent) return smtp_failure(std::move(sent.error()));
  return AnswerText::of(*sent);
}

}  // namespace corvanto::app::commands
