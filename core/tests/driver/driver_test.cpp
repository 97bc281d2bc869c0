// The test driver end to end: a real process reading command lines and answering JSON lines.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "pin/pin.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

using namespace corvanto;

namespace {

std::vector<nlohmann::json> run_driver(const std::filesystem::path& data_dir,
                                       const std::vector<std::string>& lines) {
  const auto input = data_dir / "input.jsonl";
  {
    std::ofstream out(input);
    for (const auto& line : lines) out << line << '\n';
  }
  const std::string cmd = std::string(CORVANTO_DRIVER) + " --data-dir '" + data_dir.string() +
                          "' < '" + input.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start the driver");
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  std::vector<nlohmann::json> answers;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) answers.push_back(nlohmann::json::parse(line));
  return answers;
}

}  // namespace

TEST(Driver, AnswersEachCommandLineInOrder) {
  support::VenueFile fresh("corvanto.db");
  const std::string proof = util::sha256_hex("2468");
  {
    auto conn = fresh.open();
    conn.exec("INSERT INTO venue_config (key, value) VALUES ('timeclock.enabled', 'true')");
    SQLite::Statement staff(conn, "INSERT INTO staff (id, name, role, pin_hash) VALUES ('ana', 'Ana', 'waiter', ?1)");
    staff.bind(1, pin::store(proof));
    staff.exec();
  }
  const std::string clock_in =
      R"({"commandId":"c-1","type":"timeclock.clock_in","deviceId":"till-1","staffId":"ana","issuedAt":"2026-01-01T10:00:00.000Z","payload":{"pinProof":")" +
      proof + R"("}})";
  auto answers = run_driver(
      fresh.dir(),
      {clock_in, clock_in, "",
       R"({"commandId":"c-2","type":"order.open","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{}})",
       R"({"commandId":"c-3","type":"ticket.bump","deviceId":"x","staffId":"ana","issuedAt":"x","payload":{},"sender":{"deviceId":"disp-1","role":"display"}})",
       R"({"commandId":"c-4","type":"order.open"})", "not json"});
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0]["status"], "applied");
  ASSERT_EQ(answers[0]["events"].size(), 1u);
  EXPECT_EQ(answers[0]["events"][0]["type"], "timeclock.clocked_in");
  EXPECT_EQ(answers[0]["events"][0]["seq"], 1);
  EXPECT_EQ(answers[1]["status"], "duplicate");
  EXPECT_EQ(answers[1]["events"], answers[0]["events"]);
  EXPECT_EQ(answers[2], nlohmann::json::parse(
                            R"({"status":"rejected","rejection":{"code":"INVARIANT","message":"invalid order.open payload: missing field `orderType`","permission":null,"reason":null}})"));
  EXPECT_EQ(answers[3]["rejection"]["message"], "display devices are read-only");
  EXPECT_EQ(answers[4], nlohmann::json::parse(R"({"status":"error","error":"missing field `deviceId`"})"));
  EXPECT_EQ(answers[5]["status"], "error");
}

// An order opened by one run of the driver is found and changed by the next over the same data.
TEST(Driver, OpensAnOrderAndUpdatesIt) {
  support::VenueFile fresh("corvanto.db");
  { fresh.open(); }
  auto opened = run_driver(
      fresh.dir(),
      {R"({"commandId":"c-1","type":"order.open","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{"orderType":"dine_in","channel":"dine_in","brand":"main","tableId":"t1"}})"});
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(opened[0]["status"], "applied") << opened[0].dump();
  const auto& event = opened[0]["events"][0];
  EXPECT_EQ(event["type"], "order.opened");
  const std::string order_id = event["orderId"].get<std::string>();
  const auto number = event["payload"]["orderNumber"].get<std::int64_t>();
  EXPECT_GE(number, 100);
  EXPECT_LE(number, 999);

  auto updated = run_driver(
      fresh.dir(),
      {R"({"commandId":"c-2","type":"order.update","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{"orderId":")" +
           order_id + R"(","guestCount":3,"note":"window"}})",
       R"({"commandId":"c-3","type":"order.update","deviceId":"till-1","staffId":"ana","issuedAt":"x","payload":{"orderId":")" +
           order_id + R"("}})"});
  ASSERT_EQ(updated.size(), 2u);
  ASSERT_EQ(updated[0]["status"], "applied") << updated[0].dump();
  EXPECT_EQ(updated[0]["events"][0]["payload"],
            nlohmann::json::parse(R"({"guestCount":3,"note":"window","updatedByStaffId":"ana"})"));
  EXPECT_EQ(updated[1]["rejection"]["message"], "empty patch");

  auto conn = fresh.open();
  EXPECT_EQ(support::rows(conn, "SELECT table_id, guest_count, note, order_number FROM orders"),
            (support::Rows{{"t1", "3", "window", std::to_string(number)}}));
}
