#pragma once
// Following an accepted platform order: the platform's own states (its first "ready" turns the
// picked basket into line changes), a scheduled order's prep lead, the courier, the almost-ready
// notice, and clearing the guest's details once the order is over.
#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::status {

Result<Drafts> external_order_status_sync(Context& ctx,
                                          const records::ExternalOrderStatusSyncPayload& payload);
Result<Drafts> external_order_set_prep_lead(
    Context& ctx, const records::ExternalOrderSetPrepLeadPayload& payload);
Result<Drafts> external_order_courier_assign(
    Context& ctx, const records::ExternalOrderCourierAssignPayload& payload);
Result<Drafts> external_order_redact(Context& ctx,
                                     const records::ExternalOrderRedactPayload& payload);

Result<Drafts> external_order_request_ready_soon(Context& ctx,
                                                 const records::ExternalReadySoonPayload& payload);
// The intake service's two outcomes of an almost-ready request.
Result<Drafts> external_order_ready_soon_sent(Context& ctx,
                                              const records::ExternalReadySoonSentPayload& payload);
Result<Drafts> external_order_ready_soon_failed(
    Context& ctx, const records::ExternalReadySoonFailedPayload& payload);

}  // namespace corvanto::engine::external::status
