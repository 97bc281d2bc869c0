#pragma once
// "external_order.receive": the intake service records a platform order once, as it arrived.
#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::receive {

Result<Drafts> external_order_receive(Context& ctx,
                                      const records::ExternalOrderReceivePayload& payload);

}  // namespace corvanto::engine::external::receive
