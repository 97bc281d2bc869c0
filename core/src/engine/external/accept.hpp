#pragma once
// "external_order.accept": the platform took the venue's acceptance; the platform order becomes
// an ordinary open local order at the platform's prices, its lines fired to the stations.
#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::accept {

// Whether the document's modifier prices are amounts per line rather than per piece: only when
// that reading alone adds up to the platform's charge.
Result<bool> modifiers_priced_per_line(const records::ExternalOrderReceivePayload& document);

Result<Drafts> external_order_accept(Context& ctx,
                                     const records::ExternalOrderAcceptPayload& payload);

}  // namespace corvanto::engine::external::accept
