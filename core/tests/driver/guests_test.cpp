// Guests through the test driver: a customer created, enrolled and put on an order by command
// lines, each run of the driver a process of its own over the same data folder.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/rows.hpp"
#include "support/venue.hpp"

namespace driver_guests_test {

using namespace corvanto;

// Runs one command in a process of its own. The whole output is parsed as one JSON document, so no
// answer at all, or a second one, makes parse throw.
nlohmann::json drive_one(const std::filesystem::path& data_dir, const nlohmann::json& command) {
  const auto input = data_dir / "guest-input.jsonl";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the shell opens it.
  std::ofstream(input) << command.dump() << '\n';
  const std::string cmd = std::string(CORVANTO_DRIVER) + " --data-dir '" + data_dir.string() +
                          "' < '" + input.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start the driver");
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  return nlohmann::json::parse(output);
}

// The number becomes the commandId. It must differ between the commands of a test, since the runs
// share one database and a repeated id would count as a duplicate.
nlohmann::json command(int n, const std::string& type, nlohmann::json payload) {
  return {{"commandId", "g-" + std::to_string(n)}, {"type", type}, {"deviceId", "till-1"},
          {"staffId", "mia"}, {"issuedAt", "x"}, {"payload", std::move(payload)}};
}

TEST(DriverGuests, ACustomerIsCreatedEnrolledAndPutOnAnOrder) {
  support::VenueFile fresh("corvanto.db");
  {
    // The block closes this connection before the first driver process starts.
    auto conn = fresh.open();
    // The values are JSON kept as text, which is why the program list carries its quotes escaped.
    // Its id "p" is what the enrolments below refer to.
    conn.exec("INSERT INTO venue_config (key, value) VALUES ('customers.enabled', 'true'), "
              "('loyalty.enabled', 'true'), ('loyalty.programs', '{\"programs\": [{\"id\": "
              "\"p\", \"name\": \"Points\", \"unit\": \"points\"}]}')");
    conn.exec("INSERT INTO staff (id, name, role) VALUES ('mia', 'Mia', 'manager')");
  }
  // The blanks around the name, and around the code in the next command, are there to be trimmed;
  // the last check expects "Ann" and "C7".
  auto created = drive_one(fresh.dir(), command(1, "customer.create",
                                                {{"fields", {{"kind", "individual"},
                                                             {"displayName", " Ann "}}}}));
  ASSERT_EQ(created["status"], "applied") << created.dump();
  // The id is known only once this run has answered, so the commands that use it need later runs.
  const std::string id = created["events"][0]["payload"]["customerId"];
  auto enrolled = drive_one(fresh.dir(), command(2, "loyalty.enrol",
                                                 {{"customerId", id}, {"programId", "p"},
                                                  {"consentMethod", "paper"}, {"code", " C7 "}}));
  ASSERT_EQ(enrolled["status"], "applied") << enrolled.dump();
  auto opened = drive_one(fresh.dir(), command(3, "order.open",
                                               {{"orderType", "dine_in"}, {"channel", "dine_in"},
                                                {"brand", "main"}}));
  const std::string order = opened["events"][0]["orderId"];
  auto assigned = drive_one(fresh.dir(), command(4, "order.assign_customer",
                                                 {{"orderId", order}, {"customerId", id}}));
  ASSERT_EQ(assigned["status"], "applied") << assigned.dump();
  // The same customer and program again under a new commandId, so it is judged afresh instead of
  // being answered as a duplicate. The refusal uses the display names, not the ids.
  auto refused = drive_one(fresh.dir(), command(5, "loyalty.enrol",
                                                {{"customerId", id}, {"programId", "p"},
                                                 {"consentMethod", "paper"}}));
  EXPECT_EQ(refused["rejection"]["message"], "Ann is already a member of Points.");

  auto conn = support::connect_copy(fresh.path());
  // The joins give a row only if the member and the order both point at the same customer. A
  // second membership from the refused enrolment would show up as a second row.
  EXPECT_EQ(support::rows(conn, "SELECT c.display_name, m.code, o.customer_display_name FROM "
                                "customers c JOIN loyalty_members m ON m.customer_id = c.id JOIN "
                                "orders o ON o.customer_id = c.id"),
            (support::Rows{{"Ann", "C7", "Ann"}}));
}

}  // namespace driver_guests_test
