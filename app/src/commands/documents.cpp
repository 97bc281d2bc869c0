// Outgoing documents: the e-mail outbox and business-to-business invoices.
#include "email/relay.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "records/email.hpp"
#include "sign_in.hpp"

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

Outcome email_http(CallContext& call) {
  const auto args = EmailHttpArgs::of(call);
  auto request = record_arg<email::EmailHttpRequest>(call, args.request, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  auto answer = email::request(*request);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

}  // namespace corvanto::app::commands
