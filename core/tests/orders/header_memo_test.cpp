// An order's header read once per handler: the checks of one command share the row, and no
// command sees the row as an earlier command read it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/orders/orders.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace header_memo_test {

namespace engine = corvanto::engine;
namespace orders = corvanto::engine::orders;
namespace support = corvanto::support;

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
    const orders::HeaderMemo memo(conn);
    EXPECT_EQ(status_of(conn, "o1"), "open");
    EXPECT_EQ(status_of(conn, "o2"), "none");
    conn.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
    support::add_order(venue, "o2");
    EXPECT_EQ(status_of(conn, "o1"), "open") << "the first read holds within the memo";
    EXPECT_EQ(status_of(conn, "o2"), "none") << "so does a missing order";
  }
  EXPECT_EQ(status_of(conn, "o1"), "closed");
  EXPECT_EQ(status_of(conn, "o2"), "open");
}

// A handler that reports the status it reads; between commands the row changes underneath.
TEST(HeaderMemo, EachCommandReadsTheRowAfresh) {
  std::vector<std::string> seen;
  engine::Dispatch reading = [&seen](engine::Context& ctx) -> engine::Result<engine::Drafts> {
    seen.push_back(status_of(ctx.conn, "o1"));
    seen.push_back(status_of(ctx.conn, "o1"));
    return engine::Drafts{};
  };
  support::Venue venue;
  support::add_order(venue, "o1");
  venue.start_engine(reading);
  auto send = [&](const std::string& id) {
    auto command = support::till_command("order.send", {{"orderId", "o1"}});
    command.command_id = id;
    ASSERT_TRUE(venue.engine().handle_from(std::move(command), std::nullopt));
  };
  send("c1");
  venue.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
  send("c2");
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "open", "closed", "closed"}));
}

}  // namespace header_memo_test
