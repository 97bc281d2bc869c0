// An order's header read once per handler: the checks of one command share the row, and no
// command sees the row as an earlier command read it, whoever changed it in between.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/orders/master_device.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payment_reads.hpp"
#include "projection/rebuild.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace header_memo_test {

namespace engine = corvanto::engine;
namespace orders = corvanto::engine::orders;
namespace support = corvanto::support;

// Tells three outcomes apart: a failed read throws, a missing order gives "none", and a found one
// gives its status. It throws because a helper that returns a value cannot use ASSERT.
std::string status_of(SQLite::Database& conn, const std::string& order_id) {
  auto header = orders::order_header(conn, order_id);
  if (!header) throw std::runtime_error(header.error().message);
  return *header ? (*header)->status : "none";
}

TEST(HeaderMemo, AnswersARepeatedOrderWhileItLivesAndNothingAfter) {
  support::Venue venue;
  support::add_order(venue, "o1");
  auto& conn = venue.conn();
  {
    // The memo works through its lifetime: it is never passed to status_of, yet the reads on this
    // connection use it until the closing brace.
    const orders::HeaderMemo memo(conn);
    EXPECT_EQ(status_of(conn, "o1"), "open");
    // This read of an order that does not exist yet is remembered too, so adding o2 below does not
    // change the answer inside the block.
    EXPECT_EQ(status_of(conn, "o2"), "none");
    conn.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
    support::add_order(venue, "o2");
    EXPECT_EQ(status_of(conn, "o1"), "open") << "the first read holds within the memo";
    EXPECT_EQ(status_of(conn, "o2"), "none") << "so does a missing order";
  }
  // With the memo gone, both reads go to the table again and find the closed o1 and the new o2.
  EXPECT_EQ(status_of(conn, "o1"), "closed");
  EXPECT_EQ(status_of(conn, "o2"), "open");
}

// A handler that reports the status it reads; between commands the row changes underneath.
TEST(HeaderMemo, EachCommandReadsTheRowAfresh) {
  std::vector<std::string> seen;
  // Reads twice in each command: the pair must agree within a command, while the pairs of two
  // commands may differ.
  engine::Dispatch reading = [&seen](engine::Context& ctx) -> engine::Result<engine::Drafts> {
    seen.push_back(status_of(ctx.conn, "o1"));
    seen.push_back(status_of(ctx.conn, "o1"));
    return engine::Drafts{};
  };
  support::Venue venue;
  support::add_order(venue, "o1");
  venue.start_engine(reading);
  // Each command gets an id of its own, so c2 is handled as a new command and not as c1 again.
  auto send = [&](const std::string& id) {
    auto command = support::till_command("order.send", {{"orderId", "o1"}});
    command.command_id = id;
    ASSERT_TRUE(venue.engine().handle_from(std::move(command), std::nullopt));
  };
  send("c1");
  venue.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
  send("c2");
  // Two reads from c1, then two from c2 after the update. A header carried over from c1 would show
  // "open" four times.
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "open", "closed", "closed"}));
}

// The engine keeps headers across commands; each kind of writer of the row between two reads is
// seen by the second. The handler reads o1, does `during` (its own writes, as the projection's
// would be, on the command's transaction), then reads o2.
TEST(HeaderMemo, AHeaderKeptAcrossCommandsIsNeverServedStale) {
  using Conn = SQLite::Database;
  struct Case {
    const char* writer;
    std::function<void(Conn&)> during;
    // When true, the first command's handler refuses after `during` has run, so its writes must be
    // undone together with whatever was read from them.
    bool fails;
    std::function<void(support::Venue&)> between;
    const char* second;  // what the second command reads, as the rows then stand
  };
  // The generic parameter lets one lambda fill both the `during` slot, which takes a connection,
  // and the `between` slot, which takes a venue.
  const auto nothing = [](auto&) {};
  const std::vector<Case> cases{
      {"this command", [](Conn& c) { c.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'"); },
       false, nothing, "closed/open"},
      {"a command that fails after writing and reading",
       [](Conn& c) {
         // The write comes before the read, so "voided" is what could be kept. Once the command
         // has failed, the second must read o2 as "open".
         c.exec("UPDATE orders SET status = 'voided' WHERE id = 'o2'");
         status_of(c, "o2");
       },
       true, nothing, "open/open"},
      {"a savepoint rolled back",
       [](Conn& c) {
         // ROLLBACK TO undoes the update but leaves the savepoint on the stack, so RELEASE is
         // needed to end it. The command itself succeeds, so a reset tied only to failed commands
         // would miss this case.
         c.exec("SAVEPOINT s");
         c.exec("UPDATE orders SET status = 'voided' WHERE id = 'o2'");
         status_of(c, "o2");
         c.exec("ROLLBACK TO s");
         c.exec("RELEASE s");
       },
       false, nothing, "open/open"},
      {"a check written", [](Conn& c) {
         // The orders row is not written at all here. The header also says whether the order is
         // split into checks, so a write to that other table must count as a change too.
         c.exec("INSERT INTO checks (id, order_id, kind, amount_minor, seq, created_at) "
                "VALUES ('k1', 'o1', 'even', 100, 1, '2026-01-01T10:00:00Z')");
       },
       false, nothing, "open+checks/open"},
      {"another connection", nothing, false,
       [](support::Venue& v) {
         // This write bypasses the engine's connection entirely, so it has to be noticed through
         // the shared database file.
         Conn other(v.path().string(), SQLite::OPEN_READWRITE);
         other.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
       },
       "closed/open"},
      {"a rebuild on the engine's connection", nothing, false,
       [](support::Venue& v) {
         // The rebuild leaves neither order in the table. A header kept from the first command
         // would still answer "open".
         v.with_conn([](Conn& c) { ASSERT_TRUE(corvanto::projection::rebuild(c)); });
       },
       "none/none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    std::vector<std::string> seen;
    bool first = true;
    engine::Dispatch reading = [&](engine::Context& ctx) -> engine::Result<engine::Drafts> {
      std::string read = status_of(ctx.conn, "o1");
      if (first) {
        // Only the second command adds the "+checks" mark, and only if the header says so. The
        // first command runs `during` instead, after o1 has been read and before o2 is.
        c.during(ctx.conn);
      } else if (auto o1 = orders::order_header(ctx.conn, "o1"); o1 && *o1 && (*o1)->split_into_checks) {
        read += "+checks";
      }
      read += "/" + status_of(ctx.conn, "o2");
      seen.push_back(read);
      // The exchange stands on the left of && so that `first` is cleared even when the case does
      // not fail. The second command then finds it false and is never refused here.
      if (std::exchange(first, false) && c.fails) return std::unexpected(engine::reject(
          corvanto::records::RejectionCode::IllegalState, "refused after writing"));
      return engine::Drafts{};
    };
    // Each case gets its own venue, with both orders already in place when the engine starts.
    support::Venue venue;
    support::add_order(venue, "o1");
    support::add_order(venue, "o2");
    venue.start_engine(reading);
    auto send = [&](const std::string& id) {
      auto command = support::till_command("order.send", {{"orderId", "o1"}});
      command.command_id = id;
      return venue.engine().handle_from(std::move(command), std::nullopt).has_value();
    };
    // A mismatch here would mean that the first command did not end as its case needs, for
    // instance that it was not refused and so not undone.
    EXPECT_EQ(send("c1"), !c.fails);
    c.between(venue);
    ASSERT_TRUE(send("c2"));
    EXPECT_EQ(seen.back(), c.second);
  }
}

// Follows the pattern of status_of: a failed read throws, and "none" means that no session is
// open.
std::string session_of(SQLite::Database& conn) {
  auto open = engine::payments::open_session(conn);
  if (!open) throw std::runtime_error(open.error().message);
  return *open ? (*open)->id : "none";
}

// Leaves closed_at unset, which is what makes the session open. The opening time matters when two
// sessions are open, since the later one is expected to be found.
void open_register(SQLite::Database& conn, const char* id, const char* opened_at) {
  conn.exec(fmt::format(
      "INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, opened_at, "
      "opening_float_minor) VALUES ('{}', '2026-01-01', 'master', 'ana', '{}', 0)",
      id, opened_at));
}

// The open register session is kept across commands too; each writer of the sessions between
// two reads is seen by the second. The first command's handler does `during` on the command's
// transaction (its own reads included, before or after its writes, as the projection's would be).
TEST(HeaderMemo, AnOpenSessionKeptAcrossCommandsIsNeverServedStale) {
  using Conn = SQLite::Database;
  // Being static, it can be used in the lambdas below without a capture.
  static constexpr const char* close_r1 =
      "UPDATE register_sessions SET closed_at = '2026-01-01T20:00:00Z' WHERE id = 'r1'";
  struct Case {
    const char* writer;
    std::function<void(Conn&)> during;
    bool fails;
    std::function<void(support::Venue&)> between;
    const char* second;  // the session the second command reads
  };
  // Reads the session and drops the answer. Its purpose is to have something kept before another
  // writer changes the table.
  const auto read = [](Conn& c) { session_of(c); };
  const auto nothing = [](auto&) {};
  const std::vector<Case> cases{
      {"this command closes it",
       [](Conn& c) {
         // Read first, write second: r1 may be kept by now, and the close on the same transaction
         // must put an end to that.
         session_of(c);
         c.exec(close_r1);
       },
       false, nothing, "none"},
      {"this command opens a later one",
       [](Conn& c) {
         session_of(c);
         // r1 is still open at this point. r2 opened at 11:00, three hours after r1, so the second
         // command must find r2.
         open_register(c, "r2", "2026-01-01T11:00:00Z");
       },
       false, nothing, "r2"},
      {"a command that fails after writing and reading",
       [](Conn& c) {
         // Write first, read second: what could be kept is "none", and the undone close must bring
         // r1 back.
         c.exec(close_r1);
         session_of(c);
       },
       true, nothing, "r1"},
      {"a savepoint rolled back",
       [](Conn& c) {
         c.exec("SAVEPOINT s");
         c.exec(close_r1);
         // Reads inside the savepoint while r1 counts as closed. After the rollback that answer is
         // wrong although the command goes on to succeed.
         session_of(c);
         c.exec("ROLLBACK TO s");
         c.exec("RELEASE s");
       },
       false, nothing, "r1"},
      {"another connection", read, false,
       [](support::Venue& v) {
         Conn other(v.path().string(), SQLite::OPEN_READWRITE);
         other.exec(close_r1);
       },
       "none"},
      {"a rebuild on the engine's connection", read, false,
       [](support::Venue& v) {
         v.with_conn([](Conn& c) { ASSERT_TRUE(corvanto::projection::rebuild(c)); });
       },
       "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    std::string second;
    bool first = true;
    engine::Dispatch reading = [&](engine::Context& ctx) -> engine::Result<engine::Drafts> {
      // The first command finds `first` true, clears it and goes on to `during`; the second only
      // records the session it reads.
      if (!std::exchange(first, false)) {
        second = session_of(ctx.conn);
        return engine::Drafts{};
      }
      c.during(ctx.conn);
      if (c.fails)
        return std::unexpected(engine::reject(corvanto::records::RejectionCode::IllegalState,
                                              "refused after writing"));
      return engine::Drafts{};
    };
    support::Venue venue;
    support::add_order(venue, "o1");
    // Opened before the engine starts, so r1 is there for the first command in every case.
    open_register(venue.conn(), "r1", "2026-01-01T08:00:00Z");
    venue.start_engine(reading);
    auto send = [&](const std::string& id) {
      auto command = support::till_command("order.send", {{"orderId", "o1"}});
      command.command_id = id;
      return venue.engine().handle_from(std::move(command), std::nullopt).has_value();
    };
    EXPECT_EQ(send("c1"), !c.fails);
    c.between(venue);
    ASSERT_TRUE(send("c2"));
    EXPECT_EQ(second, c.second);
  }
}

// The master device's id and that no order is arriving are kept across commands too; each writer
// of their tables between two reads is seen by the second. For the master, the first command's
// handler does `during` (reading whether till-2 is the master before or after its writes); for an
// arrival the engine reads before the handler, which then does `during`.
TEST(HeaderMemo, AKeptMasterOrArrivalIsNeverServedStale) {
  using Conn = SQLite::Database;
  // The venue starts with till-1 under the same key, so a plain INSERT could collide with that
  // row.
  static constexpr const char* till_2_master =
      "INSERT OR REPLACE INTO sync_state (key, value) VALUES ('master_device_id', 'till-2')";
  static constexpr const char* o1_arriving =
      "INSERT INTO arriving_orders (order_id, device_id) VALUES ('o1', 'till-2')";
  // Asks by way of a command sent from till-2. The answer follows from which device is stored as
  // master, so it turns stale when that row changes.
  const auto is_till_2 = [](Conn& c) {
    return orders::closed_on_master(c, support::till_command("order.close", {}, "till-2"));
  };
  struct Case {
    const char* writer;
    const char* kind;  // what the commands send: order.send reads the master, order.close waits
    std::function<void(Conn&)> during;
    bool fails;
    std::function<void(support::Venue&)> between;
    bool second;  // the second read: till-2 is the master, or o1 is arriving
  };
  const auto nothing = [](auto&) {};
  // Returns a `between` function for the given statement. The text is captured as a pointer, which
  // stays valid because the statements are static strings or literals.
  const auto other_connection = [](const char* sql) {
    return [sql](support::Venue& v) {
      Conn other(v.path().string(), SQLite::OPEN_READWRITE);
      other.exec(sql);
    };
  };
  // The same for the engine's own connection, but outside any command, so a check made only when a
  // command ends would miss the write.
  const auto engine_connection = [](const char* sql) {
    return [sql](support::Venue& v) { v.with_conn([sql](Conn& c) { c.exec(sql); }); };
  };
  const std::vector<Case> cases{
      {"this command names another master", "order.send",
       [&](Conn& c) {
         is_till_2(c);
         c.exec(till_2_master);
       },
       false, nothing, true},
      {"a command that fails after writing and reading", "order.send",
       [&](Conn& c) {
         c.exec(till_2_master);
         is_till_2(c);
       },
       true, nothing, false},
      {"a savepoint rolled back", "order.send",
       [&](Conn& c) {
         c.exec("SAVEPOINT s");
         c.exec(till_2_master);
         is_till_2(c);
         c.exec("ROLLBACK TO s");
         c.exec("RELEASE s");
       },
       false, nothing, false},
      {"another connection names the master", "order.send", is_till_2, false,
       other_connection(till_2_master), true},
      {"a promotion on the engine's connection", "order.send", is_till_2, false,
       engine_connection("DELETE FROM sync_state WHERE key = 'master_device_id'"), false},
      {"this command notes an arrival", "order.close", [](Conn& c) { c.exec(o1_arriving); },
       false, nothing, true},
      {"another connection notes one", "order.close", nothing, false,
       other_connection(o1_arriving), true},
      {"the engine's connection notes one between commands", "order.close", nothing, false,
       engine_connection(o1_arriving), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    // Stays empty if the second command is refused before its handler runs, as happens with an
    // order that is still arriving.
    std::optional<bool> second;
    bool first = true;
    engine::Dispatch reading = [&](engine::Context& ctx) -> engine::Result<engine::Drafts> {
      if (!std::exchange(first, false)) {
        second = is_till_2(ctx.conn);
        return engine::Drafts{};
      }
      c.during(ctx.conn);
      if (c.fails)
        return std::unexpected(engine::reject(corvanto::records::RejectionCode::IllegalState,
                                              "refused after writing"));
      return engine::Drafts{};
    };
    support::Venue venue;
    support::add_order(venue, "o1");
    // Names till-1 as master at the outset, so until a case writes otherwise till-2 is not the
    // master.
    venue.exec("INSERT INTO sync_state (key, value) VALUES ('master_device_id', 'till-1')");
    venue.start_engine(reading);
    auto send = [&](const std::string& id) {
      auto command = support::till_command(c.kind, {{"orderId", "o1"}});
      command.command_id = id;
      // Returns the whole answer, not just success or failure, because the arrival cases need the
      // error's text.
      return venue.engine().handle_from(std::move(command), std::nullopt);
    };
    EXPECT_EQ(send("c1").has_value(), !c.fails);
    c.between(venue);
    auto answer = send("c2");
    if (std::string_view(c.kind) == "order.close") {
      // Only a refusal that speaks of an order still arriving counts as waiting; a refusal for
      // another reason gives false and fails the case. The first close went through, so a kept
      // "nothing is arriving" would let this one through too.
      const bool waits = !answer && answer.error().display().find("still arriving") != std::string::npos;
      EXPECT_EQ(waits, c.second);
    } else {
      // order.send must succeed here, otherwise the handler might not have recorded its second
      // reading.
      ASSERT_TRUE(answer);
      EXPECT_EQ(second, c.second);
    }
  }
}

}  // namespace header_memo_test
