#include "offline/submit.hpp"

#include "offline/buffer.hpp"
#include "util/log.hpp"

namespace corvanto::offline {

namespace {

auto submit_log() { return util::logger("corvanto_pos_core::offline"); }

using Out = std::variant<Submitted, SubmitFailure>;

Out buffered(const WithConn& with_conn, const std::string& local, const records::Command& command,
             util::Instant taken) {
  auto kept = with_conn([&](SQLite::Database& conn) { return buffer(conn, local, command, taken); });
  if (!kept) {
    submit_log()->error("query failure: {}", kept.error().message);
    return SubmitFailure{std::nullopt, "internal error"};
  }
  return Submitted{{}, false, local};
}

}  // namespace

boost::asio::awaitable<Out> submit(const client::LanClient& client, WithConn with_conn, records::Command command,
                                   bool kiosk, util::Instant taken, std::chrono::milliseconds limit) {
  // The master dates an order by when it was taken, not by when it arrives; set before the first
  // try, so a replay of this very command reads the same to the master.
  if (command.type == "order.open" && command.payload.is_object() && !command.payload.contains("takenAt"))
    command.payload["takenAt"] = util::rfc3339_millis(taken);
  const auto order_id = order_id_of(command);
  // An order opened offline: while its rows wait, later commands queue behind them; once its
  // open was replayed, they name the master's order instead.
  if (order_id && order_id->starts_with(kLocalOrderPrefix)) {
    bool waiting = false;
    std::optional<std::string> booked;
    auto read = with_conn([&](SQLite::Database& conn) -> db::Result<void> {
      auto pending = has_pending(conn, *order_id);
      if (!pending) return std::unexpected(pending.error());
      waiting = *pending;
      auto master = master_order_of(conn, *order_id);
      if (!master) return std::unexpected(master.error());
      booked = *master;
      return {};
    });
    if (!read) {
      submit_log()->error("query failure: {}", read.error().message);
      co_return SubmitFailure{std::nullopt, "internal error"};
    }
    if (waiting && bufferable(command, order_id)) co_return buffered(with_conn, *order_id, command, taken);
    if (!waiting && booked) command.payload["orderId"] = *booked;
  }

  auto outcome = co_await client.submit_within(command, limit);
  if (auto* taken_ = std::get_if<client::Accepted>(&outcome))
    co_return Submitted{std::move(taken_->events), taken_->duplicate, std::nullopt};
  if (auto* refused = std::get_if<client::Refused>(&outcome)) co_return SubmitFailure{refused->rejection, {}};

  const auto& lost = std::get<client::Unreachable>(outcome);
  if (kiosk) {
    submit_log()->warn("master unreachable from a kiosk; nothing buffered: {}", lost.error);
    co_return SubmitFailure{std::nullopt, std::string(kOrderAtCounter)};
  }
  if (!bufferable(command, order_id)) {
    submit_log()->warn("master unreachable and command not bufferable: {}", lost.error);
    // Sent and unanswered, it may have been booked: a retry under a new id would book it twice.
    if (lost.outcome == client::Unreachable::Outcome::Unknown)
      co_return SubmitFailure{std::nullopt, std::string(kMaybeSaved)};
    co_return SubmitFailure{std::nullopt, std::string(kOnlyNewOrders)};
  }
  co_return buffered(with_conn, local_order_id(command), command, taken);
}

}  // namespace corvanto::offline
