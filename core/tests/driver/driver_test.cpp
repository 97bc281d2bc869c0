// The test driver end to end: a real process reading command lines and answering JSON lines.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "pin/pin.hpp"
#include "support/menu.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

using namespace corvanto;

namespace {

// Writes all lines to a file, feeds it to a new driver process as standard input, and parses each
// line of output as one JSON answer. The input is complete before the process starts, so a command
// that needs an id from an earlier answer has to go into another call. State passes between calls
// through the data directory alone.
std::vector<nlohmann::json> run_driver(const std::filesystem::path& data_dir,
                                       const std::vector<std::string>& lines) {
  // The name is the same on each call and the stream truncates the file, so a second run doesn't
  // replay the commands of the first.
  const auto input = data_dir / "input.jsonl";
  {
    // The inner block ends the stream's life, which flushes and closes the file before the shell
    // opens it. Without it the driver could read a cut-off input.
    std::ofstream out(input);
    for (const auto& line : lines) out << line << '\n';
  }
  // The single quotes keep a path with blanks together as one shell word.
  const std::string cmd = std::string(CORVANTO_DRIVER) + " --data-dir '" + data_dir.string() +
                          "' < '" + input.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start the driver");
  // A chunk of 4096 bytes may end in the middle of a line, so the output is gathered whole and
  // split afterwards. A read of zero bytes ends the loop.
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose waits for the process, and zero means it exited normally with code 0, so even a run
  // full of refused lines must end that way. EXPECT is used because ASSERT returns without a value
  // and would not compile in this function.
  EXPECT_EQ(::pclose(pipe), 0);
  std::vector<nlohmann::json> answers;
  std::istringstream stream(output);
  // getline gives no extra empty line after the last newline. Output that isn't JSON makes parse
  // throw, which fails the calling test.
  for (std::string line; std::getline(stream, line);) answers.push_back(nlohmann::json::parse(line));
  return answers;
}

}  // namespace

TEST(Driver, AnswersEachCommandLineInOrder) {
  support::VenueFile fresh("corvanto.db");
  const std::string proof = util::sha256_hex("2468");
  {
    // The block destroys the statement and then the connection before the driver process opens the
    // same database.
    auto conn = fresh.open();
    conn.exec("INSERT INTO venue_config (key, value) VALUES ('timeclock.enabled', 'true')");
    SQLite::Statement staff(conn, "INSERT INTO staff (id, name, role, pin_hash) VALUES ('ana', 'Ana', 'waiter', ?1)");
    // What is stored is made from the proof, not from the digits, so the command has to send the
    // proof itself for the two to match.
    staff.bind(1, pin::store_at_cost(proof, support::kPinCost));
    staff.exec();
  }
  const std::string clock_in =
      R"({"commandId":"c-1","type":"timeclock.clock_in","deviceId":"till-1","staffId":"ana","issuedAt":"2026-01-01T10:00:00.000Z","payload":{"pinProof":")" +
      proof + R"("}})";
  // The same clock-in goes in twice under one commandId, then a blank line, a payload with its
  // fields missing, a sender with the display role, an envelope cut short and plain text.
  auto answers = run_driver(
      fresh.dir(),
      {clock_in, clock_in, "",
       R"({"commandId":"c-2","type":"order.open","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{}})",
       R"({"commandId":"c-3","type":"ticket.bump","deviceId":"x","staffId":"ana","issuedAt":"x","payload":{},"sender":{"deviceId":"disp-1","role":"display"}})",
       R"({"commandId":"c-4","type":"order.open"})", "not json"});
  // Seven lines go in and six answers come out, because the blank line gets none. From there on
  // the answers are one index behind the lines: answers[2] belongs to c-2. A wrong count must stop
  // the test before the indexing below.
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0]["status"], "applied");
  ASSERT_EQ(answers[0]["events"].size(), 1u);
  EXPECT_EQ(answers[0]["events"][0]["type"], "timeclock.clocked_in");
  EXPECT_EQ(answers[0]["events"][0]["seq"], 1);
  // A repeated commandId is not carried out again, but it is answered with the events of the first
  // time, so a sender that missed the first answer loses nothing.
  EXPECT_EQ(answers[1]["status"], "duplicate");
  EXPECT_EQ(answers[1]["events"], answers[0]["events"]);
  // The whole object is compared, so an added field fails too, and `permission` and `reason` must
  // be present as null rather than left out.
  EXPECT_EQ(answers[2], nlohmann::json::parse(
                            R"({"status":"rejected","rejection":{"code":"INVARIANT","message":"invalid order.open payload: missing field `orderType`","permission":null,"reason":null}})"));
  EXPECT_EQ(answers[3]["rejection"]["message"], "display devices are read-only");
  // A gap in the envelope gives status "error" with a plain text, while the gap in the payload of
  // c-2 gave "rejected" with a code. Callers have to handle both shapes.
  EXPECT_EQ(answers[4], nlohmann::json::parse(R"({"status":"error","error":"missing field `deviceId`"})"));
  // Only the status is fixed here; the wording for text that isn't JSON is left open.
  EXPECT_EQ(answers[5]["status"], "error");
}

// An order opened by one run of the driver is found and changed by the next over the same data.
TEST(Driver, OpensAnOrderAndUpdatesIt) {
  // open() is called for what it does to the file. Its connection is a temporary and is gone
  // before the driver starts.
  support::VenueFile fresh("corvanto.db");
  { fresh.open(); }
  auto opened = run_driver(
      fresh.dir(),
      {R"({"commandId":"c-1","type":"order.open","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{"orderType":"dine_in","channel":"dine_in","brand":"main","tableId":"t1"}})"});
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(opened[0]["status"], "applied") << opened[0].dump();
  // This refers into `opened`, which therefore has to stay alive and unchanged while `event` is
  // used.
  const auto& event = opened[0]["events"][0];
  EXPECT_EQ(event["type"], "order.opened");
  const std::string order_id = event["orderId"].get<std::string>();
  // The number isn't known beforehand, so the test checks that it has three digits, both ends
  // included, and keeps it to compare with the stored row.
  const auto number = event["payload"]["orderNumber"].get<std::int64_t>();
  EXPECT_GE(number, 100);
  EXPECT_LE(number, 999);

  // c-2 changes two fields. c-3 names the order and nothing else, which leaves no change to make.
  auto updated = run_driver(
      fresh.dir(),
      {R"({"commandId":"c-2","type":"order.update","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{"orderId":")" +
           order_id + R"(","guestCount":3,"note":"window"}})",
       R"({"commandId":"c-3","type":"order.update","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{"orderId":")" +
           order_id + R"("}})"});
  ASSERT_EQ(updated.size(), 2u);
  ASSERT_EQ(updated[0]["status"], "applied") << updated[0].dump();
  // The event's payload holds just the changed fields and who changed them; the order's id is not
  // repeated in it.
  EXPECT_EQ(updated[0]["events"][0]["payload"],
            nlohmann::json::parse(R"({"guestCount":3,"note":"window","updatedByStaffId":"ana"})"));
  EXPECT_EQ(updated[1]["rejection"]["message"], "empty patch");

  auto conn = fresh.open();
  // rows() gives text, so the guest count 3 is compared as "3". A single row also shows that the
  // update changed the order in place.
  EXPECT_EQ(support::rows(conn, "SELECT table_id, guest_count, note, order_number FROM orders"),
            (support::Rows{{"t1", "3", "window", std::to_string(number)}}));
}

// Hostile lines: a key given twice anywhere in a line (envelope, payload, nested) is refused
// before the engine sees the command, so no two readers could take it for different commands;
// a guest count past the bound is refused by the engine. Nothing is stored.
TEST(Driver, RefusesRepeatedKeysAndOutOfRangeGuestCounts) {
  support::VenueFile fresh("corvanto.db");
  { fresh.open(); }
  // This piece goes between the type and the payload, hence its trailing comma.
  const std::string envelope =
      R"("deviceId":"till-1","staffId":"ana","issuedAt":"x",)";
  // The repeats sit ever deeper: in the envelope, in the payload twice, then in an object within
  // an array under the field `x`. The last line repeats nothing, and its number still fits a
  // signed 64-bit integer, so it is the bound that refuses it.
  auto answers = run_driver(
      fresh.dir(),
      {R"({"commandId":"c-1","type":"order.void","type":"order.close",)" + envelope +
           R"("payload":{"orderId":"o-1"}})",
       R"({"commandId":"c-2","type":"order.open",)" + envelope +
           R"("payload":{"orderType":"dine_in","channel":"dine_in","brand":"main","note":"a","note":"b"}})",
       R"({"commandId":"c-3","type":"tender.apply",)" + envelope +
           R"("payload":{"orderId":"o-1","method":"cash","amountMinor":1,"amountMinor":500}})",
       R"({"commandId":"c-4","type":"order.open",)" + envelope +
           R"("payload":{"orderType":"dine_in","channel":"dine_in","brand":"main","x":[{"k":1,"k":2}]}})",
       R"({"commandId":"c-5","type":"order.open",)" + envelope +
           R"("payload":{"orderType":"dine_in","channel":"dine_in","brand":"main","guestCount":61489146912365173}})"});
  ASSERT_EQ(answers.size(), 5u);
  // The repeated key of each of the first four lines, in the order of the answers.
  const char* repeated[] = {"type", "note", "amountMinor", "k"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(answers[i]["status"], "error") << answers[i].dump();
    EXPECT_TRUE(answers[i]["error"].get<std::string>().starts_with(
        fmt::format("duplicate field `{}` at line 1 column ", repeated[i])))
        << answers[i].dump();
  }
  EXPECT_EQ(answers[4], nlohmann::json::parse(
                            R"({"status":"rejected","rejection":{"code":"INVARIANT","message":"guestCount must be at most 10000","permission":null,"reason":null}})"));
  // COUNT(*) gives one row even for an empty table, so the expected result is a single "0" and not
  // an empty list.
  auto conn = fresh.open();
  EXPECT_EQ(support::rows(conn, "SELECT COUNT(*) FROM order_events"), (support::Rows{{"0"}}));
}

// Pay-ins of 2^53 − 1 from outside: the first is applied, the next would take the drawer's expected
// cash to money's bound and is refused with nothing stored, and the session closes on a figure
// every reader holds exactly.
TEST(Driver, PayInsPastTheMoneyBoundAreRefusedAndTheSessionStillCloses) {
  support::Venue venue("corvanto.db");
  venue.add_staff({.id = "ana", .name = "Ana", .role = "manager"});
  // The lambda keeps its own counter, so the commands become c-1, c-2 and so on. Equal ids would
  // be answered as duplicates and never reach the check under test.
  auto command = [n = 0](const std::string& type, const nlohmann::json& payload) mutable {
    return nlohmann::json{{"commandId", "c-" + std::to_string(++n)}, {"type", type},
                          {"deviceId", "till-1"}, {"staffId", "ana"},
                          {"issuedAt", "2026-01-01T10:00:00.000Z"}, {"payload", payload}}
        .dump();
  };
  constexpr std::int64_t kPayIn = 9007199254740991;
  // With an opening float of 0, the expected cash is the sum of the pay-ins alone.
  std::vector<std::string> lines{command("register.open", {{"openingFloatMinor", 0}})};
  // The amounts are kPayIn, kPayIn and 1. The last shows that once the drawer stands at 2^53 − 1,
  // even one minor unit more is refused.
  for (int i = 0; i < 3; ++i)
    lines.push_back(command("cash.move", {{"kind", "pay_in"}, {"amountMinor", i < 2 ? kPayIn : 1},
                                          {"reason", "hostile"}}));
  lines.push_back(command("register.close", {{"countedMinor", 0}}));
  auto answers = run_driver(venue.dir(), lines);
  ASSERT_EQ(answers.size(), lines.size());
  // The opening and the first pay-in must succeed, or the refusals below would prove nothing about
  // the bound.
  for (std::size_t i = 0; i <= 1; ++i)
    ASSERT_EQ(answers[i]["status"], "applied") << i << ": " << answers[i].dump();
  for (std::size_t i = 2; i <= 3; ++i) {
    EXPECT_EQ(answers[i]["status"], "rejected") << answers[i].dump();
    EXPECT_EQ(answers[i]["rejection"]["message"],
              "the drawer's expected cash is too large to be money");
  }
  ASSERT_EQ(answers[4]["status"], "applied") << answers[4].dump();
  // 0 + kPayIn: neither refused pay-in left a trace in the sum, and the count of 0 doesn't keep
  // the session from closing.
  EXPECT_EQ(answers[4]["events"][0]["payload"]["expectedMinor"], kPayIn);
  EXPECT_EQ(venue.one("SELECT COUNT(*) FROM cash_movements"), "1");
}

namespace sale_test {

// The whole of a sale from outside: the register opens, an order takes two lines, goes to the
// kitchen and is bumped, and a cash tender pays it, closing it under its receipt number.
TEST(Driver, RingsUpAWholeSale) {
  support::Venue venue("corvanto.db");
  venue.add_staff({.id = "ana", .name = "Ana", .role = "manager"});
  venue.store("tax.rates", R"([{"id":"std","bp":2000,"toGoBp":1000}])");
  venue.store("receipt", R"({"numbering":{"mode":"local","prefix":"","start":1}})");
  // 1445 lies exactly halfway between 1440 and 1450, so the sale below also fixes that a half step
  // goes up.
  venue.store("payments.cashRounding", R"({"enabled":true,"incrementMinor":10})");
  // The id serves as the English name too. The prices given here are sent again with each added
  // line further down.
  auto item = [](const std::string& id, std::int64_t price) {
    return nlohmann::json{{"id", id}, {"name", {{"en", id}}}, {"priceMinor", price},
                          {"taxRate", "std"}};
  };
  support::store_menu(venue, "main",
                      support::brand_menu("main", nlohmann::json::array({{{"id", "mains"},
                                                                          {"items", {item("burger", 1000), item("soup", 445)}}}})));
  // One counter serves all three runs. They share a database, so an id used again in a later run
  // would be answered as a duplicate.
  auto command = [n = 0](const std::string& type, const nlohmann::json& payload) mutable {
    return nlohmann::json{{"commandId", "sale-" + std::to_string(++n)}, {"type", type},
                          {"deviceId", "till-1"}, {"staffId", "ana"},
                          {"issuedAt", "2026-01-01T10:00:00.000Z"}, {"payload", payload}}
        .dump();
  };
  auto applied = [](const std::vector<nlohmann::json>& answers) {
    for (const auto& answer : answers) EXPECT_EQ(answer["status"], "applied") << answer.dump();
  };

  // A braced list is evaluated from left to right, so the ids are numbered in the order the driver
  // reads the lines.
  auto opened = run_driver(venue.dir(), {command("register.open", {{"openingFloatMinor", 5000}}),
                                         command("order.open", {{"orderType", "dine_in"},
                                                                {"channel", "dine_in"},
                                                                {"brand", "main"}})});
  ASSERT_EQ(opened.size(), 2u);
  applied(opened);
  const std::string order = opened[1]["events"][0]["orderId"];

  auto line = [&](const std::string& item_id, std::int64_t price) {
    return command("item.add", {{"orderId", order}, {"catalogItemId", item_id}, {"brand", "main"},
                                {"qty", 1}, {"unitPriceMinor", price}});
  };
  auto sent = run_driver(venue.dir(), {line("burger", 1000), line("soup", 445),
                                       command("order.send", {{"orderId", order}})});
  ASSERT_EQ(sent.size(), 3u);
  applied(sent);
  // How many tickets one send fires is not fixed here; each id found is kept, so that all of them
  // get bumped.
  std::vector<std::string> tickets;
  for (const auto& event : sent[2]["events"])
    if (event["type"] == "ticket.fired") tickets.push_back(event["payload"]["ticketId"]);
  // With no tickets the next loop would add nothing, and the sale could pass without a bump ever
  // being tried.
  ASSERT_FALSE(tickets.empty()) << sent[2].dump();

  std::vector<std::string> paying;
  for (const auto& ticket : tickets)
    paying.push_back(command("ticket.bump", {{"ticketId", ticket}, {"to", "served"}}));
  // 1445 owed, rounded to 1450 in cash, out of 2000.
  paying.push_back(command("tender.apply", {{"orderId", order}, {"method", "cash"},
                                            {"amountMinor", 2000}}));
  auto paid = run_driver(venue.dir(), paying);
  ASSERT_EQ(paid.size(), tickets.size() + 1);
  applied(paid);
  // The tender is the last command, so its answer is at the back. That one command gives two
  // events, the payment first and then the closing it causes.
  const auto& events = paid.back()["events"];
  ASSERT_EQ(events.size(), 2u) << paid.back().dump();
  EXPECT_EQ(events[0]["type"], "tender.applied");
  // 2000 given − 1450 due in cash = 550 back, and 1450 − 1445 = 5 of rounding.
  EXPECT_EQ(events[0]["payload"]["changeMinor"], 550);
  EXPECT_EQ(events[0]["payload"]["roundingMinor"], 5);
  EXPECT_EQ(events[1]["type"], "order.closed");
  // The rounding stays with the tender; the order's own total is still 1000 + 445.
  EXPECT_EQ(events[1]["payload"]["totalMinor"], 1445);
  EXPECT_EQ(events[1]["payload"]["receiptNumber"], 1);
  EXPECT_EQ(venue.one("SELECT status || '/' || receipt_number FROM orders"), "closed/1");
}

}  // namespace sale_test
