/*
 * Stores commands taken offline as rows of offline_commands and works through them against the
 * master in seq order. A row starts as pending in buffer; replay reads the pending rows batch by
 * batch, submits each one and has mark store the answer as replayed or rejected. The order id that
 * comes back for an accepted open is kept, because the order's later rows are sent under it. While
 * an order's last row is being sent, a temp table names that order, and last_row_sending reads it
 * so that new lines can hold back.
 */
#include "offline/replay.hpp"

#include <map>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <boost/asio/awaitable.hpp>

#include "engine/orders/orders.hpp"
#include "offline/buffer.hpp"
#include "offline/views.hpp"
#include "records/json_text.hpp"
#include "records/order.hpp"
#include "util/log.hpp"

namespace corvanto::offline {

namespace {

auto offline_log() { return util::logger("corvanto_pos_core::offline"); }

// A row whose command could be read, copied out of the query so that neither the statement nor the
// lock stays in use while it is sent.
struct Pending {
  std::int64_t seq = 0;
  std::string local_order_id;
  records::Command command;
};

// Gives the first part of the stored error text, as in "IllegalState: order was not accepted by
// the master". The return after the switch covers a value that matches no case.
std::string code_name(records::RejectionCode code) {
  switch (code) {
    case records::RejectionCode::NotFound: return "NotFound";
    case records::RejectionCode::IllegalState: return "IllegalState";
    case records::RejectionCode::Invariant: return "Invariant";
    case records::RejectionCode::ApprovalRequired: return "ApprovalRequired";
    case records::RejectionCode::Stale: return "Stale";
    case records::RejectionCode::Unauthenticated: return "Unauthenticated";
    case records::RejectionCode::Forbidden: return "Forbidden";
    case records::RejectionCode::MasterOutdated: return "MasterOutdated";
  }
  return "Invariant";
}

}  // namespace

// The stamp is an extra and never stops the insert: if the payload of an open does not read, or
// its stamp cannot be resolved, the command is stored all the same with price_list_id and charges
// left null. Other command types leave both null too.
db::Result<void> buffer(SQLite::Database& conn, const std::string& local_order_id, const records::Command& command,
                        util::Instant taken) {
  std::optional<std::string> price_list_id;
  std::optional<std::string> charges;
  if (command.type == "order.open") {
    if (auto open = records::read<records::OrderOpenPayload>(command.payload)) {
      auto stamp = engine::orders::open_stamp(conn, open->order_type, open->channel, taken);
      if (!stamp) {
        offline_log()->warn("offline buffer: could not resolve what the master will stamp on this open: {}",
                            stamp.error().display());
      } else {
        price_list_id = stamp->price_list_id;
        std::vector<OfflineChargeView> views;
        for (const auto& c : stamp->charges)
          views.push_back(OfflineChargeView{c.charge_id, c.label, c.kind, c.basis, c.percent_bp, c.amount_minor});
        // A stamp without charges is still written, as an empty list, so null in this column means
        // that no stamp was worked out.
        charges = records::to_text(views);
      }
    }
  }
  return db::guard([&] {
    SQLite::Statement st(conn,
                         "INSERT INTO offline_commands (local_order_id, command, status, created_at, price_list_id, "
                         "charges) VALUES (?1, ?2, 'pending', ?3, ?4, ?5)");
    st.bind(1, local_order_id);
    st.bind(2, records::to_text(command));
    st.bind(3, util::rfc3339_millis(taken));
    // A bind with the index alone stores null.
    if (price_list_id)
      st.bind(4, *price_list_id);
    else
      st.bind(4);
    if (charges)
      st.bind(5, *charges);
    else
      st.bind(5);
    st.exec();
  });
}

// Rewrites all the answer columns at once, so a second call for the same seq replaces the first
// answer entirely: without a rejection both error and rejection become null, and without an order
// id order_id does. A seq that matches no row changes nothing and still succeeds.
db::Result<void> mark(const WithConn& with_conn, std::int64_t seq, std::string_view status,
                      const std::optional<records::Rejection>& rejection, const std::optional<std::string>& order_id) {
  return with_conn([&](SQLite::Database& conn) {
    return db::guard([&] {
      SQLite::Statement st(conn,
                           "UPDATE offline_commands SET status = ?2, error = ?3, order_id = ?4, replayed_at = ?5, "
                           "rejection = ?6 WHERE seq = ?1");
      st.bind(1, seq);
      st.bind(2, std::string(status));
      // The refusal is stored in two forms: a line of text in error, and the whole record in
      // rejection, which the order views read back.
      if (rejection) {
        st.bind(3, code_name(rejection->code) + ": " + rejection->message);
        st.bind(6, records::to_text(*rejection));
      } else {
        st.bind(3);
        st.bind(6);
      }
      if (order_id)
        st.bind(4, *order_id);
      else
        st.bind(4);
      // Only a replayed row gets a time. The order views measure from it how long a finished order
      // stays listed.
      if (status == "replayed")
        st.bind(5, util::now_rfc3339_millis());
      else
        st.bind(5);
      st.exec();
    });
  });
}

// COUNT without GROUP BY gives one row even when nothing matches, so the result of the step needs
// no check and an empty buffer reads as (0, 0). An open and two lines of one order, all pending,
// read as (1, 3).
db::Result<std::pair<std::uint32_t, std::uint32_t>> pending_counts(SQLite::Database& conn) {
  return db::guard([&] {
    SQLite::Statement st(conn,
                         "SELECT COUNT(DISTINCT local_order_id), COUNT(*) FROM offline_commands WHERE status = 'pending'");
    st.executeStep();
    return std::pair{static_cast<std::uint32_t>(st.getColumn(0).getInt64()),
                     static_cast<std::uint32_t>(st.getColumn(1).getInt64())};
  });
}

namespace {

// Strictly after seq: the row about to be sent does not count itself, and passing 0 takes in all
// of the order's rows.
db::Result<bool> more_pending_after(SQLite::Database& conn, const std::string& local_order_id, std::int64_t seq) {
  return db::guard([&] {
    SQLite::Statement st(conn,
                         "SELECT 1 FROM offline_commands WHERE local_order_id = ?1 AND status = 'pending' "
                         "AND seq > ?2 LIMIT 1");
    st.bind(1, local_order_id);
    st.bind(2, seq);
    return st.executeStep();
  });
}

}  // namespace

// Rows are numbered from 1.
db::Result<bool> has_pending(SQLite::Database& conn, const std::string& local_order_id) {
  return more_pending_after(conn, local_order_id, 0);
}

// None while no row of the order holds a master id, as when its open is still pending or was
// refused. The replay stores an id only with an accepted open, so this finds that row however many
// lines follow it.
db::Result<std::optional<std::string>> master_order_of(SQLite::Database& conn, const std::string& local_order_id) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement st(conn,
                         "SELECT order_id FROM offline_commands WHERE local_order_id = ?1 AND order_id IS NOT NULL "
                         "ORDER BY seq LIMIT 1");
    st.bind(1, local_order_id);
    if (!st.executeStep()) return std::nullopt;
    return st.getColumn(0).getString();
  });
}

namespace {

// A temp table belongs to one connection and goes when that closes, so a mark cannot outlive a
// restart. It also means that the mark is seen only through the connection that set it.
db::Result<void> make_sending_table(SQLite::Database& conn) {
  return db::guard([&] { conn.exec("CREATE TEMP TABLE IF NOT EXISTS offline_sending (local_order_id TEXT PRIMARY KEY)"); });
}

// Setting a mark that is there, or clearing one that is not, changes nothing and succeeds.
db::Result<void> set_sending(SQLite::Database& conn, const std::string& local_order_id, bool on) {
  if (auto made = make_sending_table(conn); !made) return made;
  return db::guard([&] {
    SQLite::Statement st(conn, on ? "INSERT OR IGNORE INTO temp.offline_sending (local_order_id) VALUES (?1)"
                                  : "DELETE FROM temp.offline_sending WHERE local_order_id = ?1");
    st.bind(1, local_order_id);
    st.exec();
  });
}

// Clears the order's mark however the send of its last row ends.
struct SendingMark {
  // Held by reference, so the WithConn must outlive the mark. In replay it is the coroutine's own
  // parameter, which lives as long as the coroutine does.
  const WithConn& with_conn;
  std::string local_order_id;
  ~SendingMark() {
    (void)with_conn([&](SQLite::Database& conn) { return set_sending(conn, local_order_id, false); });
  }
};

}  // namespace

// Makes the table first, since a line may be taken before any replay has created it on this
// connection.
db::Result<bool> last_row_sending(SQLite::Database& conn, const std::string& local_order_id) {
  if (auto made = make_sending_table(conn); !made) return std::unexpected(made.error());
  return db::guard([&] {
    SQLite::Statement st(conn, "SELECT 1 FROM temp.offline_sending WHERE local_order_id = ?1");
    st.bind(1, local_order_id);
    return st.executeStep();
  });
}

// with_conn and before_send come by value, so the coroutine keeps its own copies across each
// co_await. The client is only referenced and must stay alive until the replay has finished.
boost::asio::awaitable<std::expected<ReplayCounts, client::ClientError>> replay(const client::LanClient& client,
                                                                               WithConn with_conn,
                                                                               std::function<void(std::int64_t)> before_send) {
  using Out = std::expected<ReplayCounts, client::ClientError>;
  auto db_error = [](const db::Error& e) { return client::ClientError::replica("db: " + e.message); };
  ReplayCounts counts;
  // Local order id to master order id. It is filled from the table with each batch and added to as
  // soon as an open is accepted, so that the order's lines in the same batch find it.
  std::map<std::string, std::string> known;
  // Rows taken while the replay runs are replayed by it too, batch after batch, so that an order
  // the master was told is still arriving is not left so until the next connection.
  std::int64_t read_up_to = 0;
  // Each batch starts above the highest seq read so far, so one replay reads no row twice. It ends
  // with the first batch that has nothing to send.
  for (;;) {
    std::vector<Pending> pending;
    auto read = with_conn([&](SQLite::Database& conn) {
      return db::guard([&] {
        SQLite::Statement st(conn,
                             "SELECT seq, local_order_id, command FROM offline_commands WHERE status = 'pending' "
                             "AND seq > ?1 ORDER BY seq");
        st.bind(1, read_up_to);
        while (st.executeStep()) {
          const std::int64_t seq = st.getColumn(0).getInt64();
          // Moved on before the command is read, so that a row which does not read is passed over
          // instead of being fetched again with the next batch.
          read_up_to = seq;
          auto command = records::read_text<records::Command>(st.getColumn(2).getString());
          if (!command) continue;  // stays pending; nothing can send it
          pending.push_back({seq, st.getColumn(1).getString(), std::move(*command)});
        }
        // Takes in opens replayed in an earlier run, so lines that were left pending when that run
        // stopped can still be sent under the master's id.
        SQLite::Statement ids(conn, "SELECT local_order_id, order_id FROM offline_commands WHERE order_id IS NOT NULL");
        while (ids.executeStep()) known[ids.getColumn(0).getString()] = ids.getColumn(1).getString();
      });
    });
    if (!read) co_return Out(std::unexpected(db_error(read.error())));
    if (pending.empty()) break;

    // Each row tells the master whether more of its order follow, so that nobody there tenders or
    // closes the order before its last row is in (which would refuse the rest, and the lines the
    // guest ordered with them).
    std::map<std::string, std::size_t> last_of;
    // Later rows overwrite earlier ones: for rows of orders A, B, A the map ends as A at 2 and B
    // at 1, so the row at 0 has more to follow.
    for (std::size_t i = 0; i < pending.size(); ++i) last_of[pending[i].local_order_id] = i;

    for (std::size_t i = 0; i < pending.size(); ++i) {
      auto& row = pending[i];
      if (row.command.type != "order.open") {
        auto found = known.find(row.local_order_id);
        // An open ahead of this row in the batch has had its answer by now, so with no id known
        // there is no master order to book the row on. It is marked as rejected without a request,
        // and the replay goes on to the other orders.
        if (found == known.end()) {
          auto refusal = records::Rejection::make(records::RejectionCode::IllegalState,
                                                  "order was not accepted by the master");
          if (auto m = mark(with_conn, row.seq, "rejected", refusal, std::nullopt); !m)
            co_return Out(std::unexpected(db_error(m.error())));
          ++counts.rejected;
          continue;
        }
        // A key cannot be set on a payload that is text or an array, so anything but an object is
        // first replaced by an empty one.
        if (!row.command.payload.is_object()) row.command.payload = records::Json::object();
        // Only the copy in memory changes; the stored command keeps the local id it was taken
        // under.
        row.command.payload["orderId"] = found->second;
      }
      if (before_send) before_send(row.seq);
      // The last row read of its order: a line the till took since then queued behind it. Looked
      // at again under the lock, and when none did, the order is marked as sending its last row
      // in the same hold, so that a line taken from now on waits for this row's answer instead of
      // queueing behind a row the master will take as the order's last.
      std::optional<SendingMark> sending;
      bool more = last_of[row.local_order_id] != i;
      if (!more) {
        auto looked = with_conn([&](SQLite::Database& conn) -> db::Result<void> {
          auto after = more_pending_after(conn, row.local_order_id, row.seq);
          if (!after) return std::unexpected(after.error());
          more = *after;
          if (more) return {};
          return set_sending(conn, row.local_order_id, true);
        });
        if (!looked) co_return Out(std::unexpected(db_error(looked.error())));
        // From here the mark is cleared on each way out of this pass, by continue or by co_return.
        // That happens after the mark call below has stored the answer, so a line that was waiting
        // finds this row answered and, for an accepted open, the master's id in place.
        if (!more) sending.emplace(with_conn, row.local_order_id);
      }
      row.command.arriving = more;
      const bool open = row.command.type == "order.open";
      auto outcome = co_await client.submit(row.command);
      if (auto* taken = std::get_if<client::Accepted>(&outcome)) {
        std::optional<std::string> order_id;
        if (open && !taken->events.empty() && taken->events.front().order_id) {
          order_id = taken->events.front().order_id;
          known[row.local_order_id] = *order_id;
        }
        if (auto m = mark(with_conn, row.seq, "replayed", std::nullopt, order_id); !m)
          co_return Out(std::unexpected(db_error(m.error())));
        ++counts.accepted;
        continue;
      }
      if (auto* refused = std::get_if<client::Refused>(&outcome)) {
        // A token refused now may be accepted again later; rejecting here would lose the orders.
        if (refused->rejection.code == records::RejectionCode::Unauthenticated)
          co_return Out(std::unexpected(client::ClientError::rejected(refused->rejection)));
        offline_log()->warn("offline replay: command {} rejected: {}", row.seq, refused->rejection.message);
        // A refused line does not hold back the lines after it, which are still sent. After a
        // refused open they end up in the rejection above, as the order never gets into known.
        if (auto m = mark(with_conn, row.seq, "rejected", refused->rejection, std::nullopt); !m)
          co_return Out(std::unexpected(db_error(m.error())));
        ++counts.rejected;
        continue;
      }
      // Accepted and Refused are dealt with above, so the get relies on Unreachable being the one
      // outcome left. The counts so far are dropped with the error, but rows already marked keep
      // their status.
      co_return Out(std::unexpected(client::ClientError::http(std::get<client::Unreachable>(outcome).error)));
    }
  }
  co_return Out(counts);
}

// Refusals alone are enough for a line: 0 accepted and 2 rejected gives "offline buffer replayed:
// 0 accepted, 2 rejected".
std::optional<std::string> replay_summary(const ReplayCounts& counts) {
  if (counts.accepted + counts.rejected == 0) return std::nullopt;
  return fmt::format("offline buffer replayed: {} accepted, {} rejected", counts.accepted, counts.rejected);
}

}  // namespace corvanto::offline
