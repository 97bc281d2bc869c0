#include "offline/submit.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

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
  // open was replayed, they name the master's order instead. Looked at and queued in one hold of
  // the lock, so the replay sees the queued row before it tells the master the order is whole.
  // While the order's last row is on its way, the command waits for that answer: queued behind
  // it, it would reach the master after the order was taken as whole, and maybe paid.
  if (order_id && order_id->starts_with(kLocalOrderPrefix)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    enum class Next { wait, queued, forward } next = Next::forward;
    for (;;) {
      const bool may_wait = std::chrono::steady_clock::now() < give_up;
      std::optional<std::string> booked;
      auto read = with_conn([&](SQLite::Database& conn) -> db::Result<void> {
        if (may_wait) {
          auto sending = last_row_sending(conn, *order_id);
          if (!sending) return std::unexpected(sending.error());
          if (*sending) {
            next = Next::wait;
            return {};
          }
        }
        auto pending = has_pending(conn, *order_id);
        if (!pending) return std::unexpected(pending.error());
        if (*pending && bufferable(command, order_id)) {
          next = Next::queued;
          return buffer(conn, *order_id, command, taken);
        }
        next = Next::forward;
        if (*pending) return {};
        auto master = master_order_of(conn, *order_id);
        if (!master) return std::unexpected(master.error());
        booked = *master;
        return {};
      });
      if (!read) {
        submit_log()->error("query failure: {}", read.error().message);
        co_return SubmitFailure{std::nullopt, "internal error"};
      }
      if (next == Next::queued) co_return Submitted{{}, false, *order_id};
      if (next == Next::forward) {
        if (booked) command.payload["orderId"] = *booked;
        break;
      }
      boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(2));
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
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
