/*
 * Checks how a device's stored policy and payment texts are written, read back and applied. The
 * first three tests run the text conversions alone; the last puts such texts into registry rows
 * and asks about them through the connection. Together they keep absent text, which leaves a
 * device unrestricted, apart from unreadable text, which leaves it without jobs or payments.
 */
#include <gtest/gtest.h>

#include "engine/device_rights.hpp"
#include "support/orders.hpp"

using namespace corvanto;
using namespace corvanto::support;
using engine::DeviceLeave;
using engine::DevicePayments;
using engine::DevicePolicy;

namespace {

TEST(DevicePolicyText, WritesOnlyWhatIsSetInItsOrder) {
  EXPECT_EQ(engine::policy_to_json(DevicePolicy{}), std::nullopt);
  EXPECT_EQ(engine::policy_to_json(DevicePolicy{.jobs = std::vector<std::string>{"orders"}}),
            R"({"jobs":["orders"]})");
  // The empty job list counts as set and is written as []; the round trip must not turn it into an
  // unset list, which would grant jobs instead of denying them.
  DevicePolicy full{DeviceLeave::manager, std::vector<std::string>{}, true, false};
  EXPECT_EQ(engine::policy_to_json(full),
            R"({"leave":"manager","jobs":[],"biometrics":true,"personal":false})");
  EXPECT_EQ(engine::policy_from_json(*engine::policy_to_json(full)), full);
}

TEST(DevicePolicyText, ReadsWithItsFallbacks) {
  EXPECT_EQ(engine::policy_from_json(std::nullopt), DevicePolicy{});
  EXPECT_EQ(engine::policy_from_json("{}"), DevicePolicy{});
  EXPECT_EQ(engine::policy_from_json(R"({"personal":true,"other":1})"),
            (DevicePolicy{.personal = true}));
  // An unset job list normally means no limit, so the job check cannot rely on this fallback value
  // alone to deny jobs to a damaged row.
  const DevicePolicy strict{DeviceLeave::master, std::nullopt, false, false};
  // One bad member spoils the whole text, and so does a repeated member.
  for (const char* bad : {"not json", R"({"leave":"later"})", R"({"jobs":[1]})", "[]",
                          R"({"jobs":[],"jobs":[]})"})
    EXPECT_EQ(engine::policy_from_json(bad), strict) << bad;
}

TEST(DevicePaymentsText, RoundTripsAndFallsBackToNothing) {
  DevicePayments card{{"card", "voucher"}};
  EXPECT_EQ(engine::payments_to_json(card), R"({"options":["card","voucher"]})");
  EXPECT_EQ(engine::payments_to_json(DevicePayments{}), R"({"options":[]})");
  EXPECT_EQ(engine::payments_from_json(R"({"options":["card","voucher"]})"), card);
  for (const char* bad : {"{", "{}", R"({"options":"card"})", "null"})
    EXPECT_EQ(engine::payments_from_json(bad), DevicePayments{}) << bad;
}

TEST(DeviceRights, JobsAndPaymentsFromTheRegistry) {
  Venue venue;
  add_device(venue, "open", std::nullopt, std::nullopt);
  add_device(venue, "none", R"({"jobs":[]})", R"({"options":["cash"]})");
  add_device(venue, "manager", R"({"leave":"manager"})", "not json");
  add_device(venue, "damaged", "[1", R"({"options":[]})");

  auto has = [&](const char* id, const char* job) {
    return engine::device_has_job(venue.conn(), id, job).value();
  };
  EXPECT_TRUE(has("open", "labels"));
  EXPECT_TRUE(has("unknown", "labels"));
  EXPECT_FALSE(has("none", "labels"));
  EXPECT_TRUE(has("manager", "labels"));
  EXPECT_FALSE(has("damaged", "orders"));

  auto pays = [&](const char* id) { return engine::device_payments(venue.conn(), id).value(); };
  // No value means nothing is set for the device; an empty DevicePayments means it takes none.
  EXPECT_EQ(pays("unknown"), std::nullopt);
  EXPECT_EQ(pays("open"), std::nullopt);
  EXPECT_EQ(pays("none"), DevicePayments{{"cash"}});
  EXPECT_EQ(pays("manager"), DevicePayments{});  // unreadable: takes no payment
  EXPECT_EQ(pays("damaged"), DevicePayments{});

  venue.exec("DROP TABLE device_registry");
  // This tests that the result holds an error, not that the job answer is false.
  EXPECT_FALSE(engine::device_has_job(venue.conn(), "open", "orders"));
  auto failed = engine::device_payments(venue.conn(), "open");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is_storage());
}

}  // namespace
