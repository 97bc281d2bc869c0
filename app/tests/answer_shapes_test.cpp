// The descriptions given to answers whose JSON is written by hand must write exactly what the
// hand-written form writes, members in the same order: the front end's types come from them.
#include <gtest/gtest.h>

#include "storage/stats.hpp"
#include "record_types.hpp"

namespace corvanto {
namespace {

TEST(AnswerShapes, DatabaseStatsWriteAsTheHandWrittenForm) {
  for (bool set : {false, true}) {
    storage::DatabaseStats stats;
    tools::fill(stats, set);
    stats.db_file = "corvanto.db";
    stats.counts.orders = 12;
    stats.size.wal_bytes = 4096;
    stats.age_basis = set ? storage::AgeBasis::FirstActivity : storage::AgeBasis::Created;
    EXPECT_EQ(records::to_text(stats), storage::to_json(stats).dump()) << "optionals set: " << set;
  }
}

}  // namespace
}  // namespace corvanto
