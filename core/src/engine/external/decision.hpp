#pragma once
// Decisions on a pending platform order: staff and kitchen screens record a request, which the
// intake service carries out against the platform; it reports a failure, or the rejection the
// platform took.
#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::decision {

// Reports on requests come from the master's own intake service only; checked before the
// payload is read.
Result<void> require_intake_service(Context& ctx);

Result<Drafts> external_order_request_decision(Context& ctx,
                                               const records::ExternalDecisionPayload& payload);
Result<Drafts> external_order_decision_failed(
    Context& ctx, const records::ExternalDecisionFailedPayload& payload);
Result<Drafts> external_order_reject(Context& ctx,
                                     const records::ExternalOrderRejectPayload& payload);

}  // namespace corvanto::engine::external::decision
