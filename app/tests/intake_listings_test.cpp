// The platform listings the master's intake publishes for the terminals' open check: kept in the
// master's memory, read by a till over the LAN, and never kept by the till itself.
#include <gtest/gtest.h>

#include <string>

#include "app_test_support.hpp"
#include "engine/streams.hpp"
#include "master_fixture.hpp"
#include "records/codec.hpp"
#include "replica_fixture.hpp"

namespace intake_listings_test {

using namespace corvanto;
using app::Json;

namespace {

const Json kListings = {{"at", "2026-12-30T05:00:00Z"},
                        {"board", {{"expected", Json::array({"v1"})}, {"listings", Json::object()}, {"streams", {{"v1", "live"}}}}}};

class ListingsOnTheMaster : public app_test::BossAndWaiter {};

class ListingsOnAReplica : public app_test::ReplicaOfLanMaster {
 protected:
  ListingsOnAReplica() { start(); }
};

}  // namespace

TEST_F(ListingsOnTheMaster, TheLastPublishedListingsAreKeptAndAnOversizedBoardIsNot) {
  EXPECT_EQ(ask("intake_listings").value.text(), "null");
  EXPECT_EQ(ask("intake_listings_publish", {{"standing", kListings}}).value.text(), "null");
  EXPECT_EQ(Json::parse(ask("intake_listings").value.text()), kListings);
  Json oversized = kListings;
  oversized["board"]["listings"]["v2"] = {{"error", std::string(1 << 20, 'x')}, {"fetchedAt", "2026-12-30T05:00:00Z"}};
  EXPECT_FALSE(ask("intake_listings_publish", {{"standing", oversized}}).ok);
  EXPECT_EQ(Json::parse(ask("intake_listings").value.text()), kListings);
}

TEST_F(ListingsOnAReplica, TheTillReadsTheMastersListingsAndKeepsNoneOfItsOwn) {
  follow("terminal");
  EXPECT_EQ(ask("intake_listings").value.text(), "null");  // the master answers 204
  EXPECT_EQ(ask("intake_listings_publish", {{"standing", kListings}}).value.text(), "null");
  EXPECT_FALSE(venue.engine().live().intake_listings());
  venue.engine().live().set_intake_listings(*records::read<engine::IntakeListingsStanding>(kListings));
  EXPECT_EQ(Json::parse(ask("intake_listings").value.text()), kListings);
}

}  // namespace intake_listings_test
