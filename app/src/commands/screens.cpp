// What the working screens read and send: orders, the kitchen, displays and the business day.
#include "handler_table.hpp"
#include "master.hpp"

namespace corvanto::app::commands {

Outcome get_business_date(CallContext& call) {
  return with_master(call.state, [](engine::Engine& engine) -> Outcome {
    auto date = engine.current_business_date();
    if (!date) return std::unexpected(from_engine(std::move(date.error())));
    return Json(std::move(*date));
  });
}

}  // namespace corvanto::app::commands
