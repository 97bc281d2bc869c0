#pragma once
// A replica's write path: the command forwarded to the master under its own id, or, when the
// master cannot be reached, kept in the offline buffer if it belongs to a new order the master has
// not booked yet. Anything else fails with a sentence staff can act on.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/lan_client.hpp"
#include "offline/replay.hpp"
#include "records/command.hpp"
#include "records/rejection.hpp"
#include "util/time.hpp"

namespace corvanto::offline {

inline constexpr std::string_view kOnlyNewOrders = "master unreachable — only new offline orders can be taken right now";
inline constexpr std::string_view kMaybeSaved =
    "master unreachable — it may have been saved; check the order before trying again";
inline constexpr std::string_view kOrderAtCounter = "master unreachable — please order at the counter";

struct Submitted {
  std::vector<records::Event> events;
  bool duplicate = false;
  std::optional<std::string> buffered_local_order_id;
};

// A refusal passes through to the page; `internal` is the page's text for everything else.
struct SubmitFailure {
  std::optional<records::Rejection> rejection;
  std::string internal;
};

client::Task<std::variant<Submitted, SubmitFailure>> submit(const client::LanClient& client,
                                                                      WithConn with_conn, records::Command command,
                                                                      bool kiosk, util::Instant taken,
                                                                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace corvanto::offline
