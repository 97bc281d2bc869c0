// Storing a brand's menu through the engine: unchanged menus record nothing, changed ones one
// "catalog.updated", and the cache, the index and the event commit together.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/venue.hpp"
#include "util/time.hpp"

using namespace corvanto;
using Rows = std::vector<std::vector<std::string>>;

namespace {

class UpdateCatalog : public support::VenueTest {
 protected:
  UpdateCatalog() { start_engine(); }
  void advance() { clock.advance(std::chrono::seconds(1)); }

  static constexpr const char* kMenu =
      R"({"brands":[{"brand":"x","sections":[{"id":"s","items":[{"id":"a","name":"A",)"
      R"("priceTetri":5,"barcodes":["123"]}]}]}]})";
  static constexpr const char* kSameMenuReordered =
      R"({ "brands": [ { "sections": [ { "items": [ { "barcodes": ["123"], "priceTetri": 5,
          "name": "A", "id": "a" } ], "id": "s" } ], "brand": "x" } ] })";
};

}  // namespace

TEST_F(UpdateCatalog, AChangedMenuIsRecordedOnceAndAnUnchangedOneOnlyRefreshed) {
  auto listener = engine().subscribe();
  auto first = engine().cache().update_catalog("x", "e1", kMenu);
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].type, "catalog.updated");
  EXPECT_EQ(records::write_text((*first)[0].payload), R"({"brand":"x","etag":"e1"})");
  EXPECT_TRUE(listener.try_receive());
  EXPECT_EQ(rows("SELECT type, actor_staff_id, device_id FROM order_events WHERE type = 'catalog.updated'"),
            (Rows{{"catalog.updated", "system", "master"}}));
  EXPECT_EQ(rows("SELECT etag, payload, fetched_at FROM catalog_cache"),
            (Rows{{"e1",
                   R"({"brands":[{"brand":"x","sections":[{"id":"s","items":[{"barcodes":["123"],)"
                   R"("id":"a","name":"A","priceMinor":5}]}]}]})",
                   "2026-03-14T12:00:00.125Z"}}));

  // The same menu in another key order and spacing: nothing recorded, the time moves on.
  advance();
  auto again = engine().cache().update_catalog("x", "e1", kSameMenuReordered);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  EXPECT_FALSE(listener.try_receive());
  EXPECT_EQ(rows("SELECT fetched_at FROM catalog_cache"), (Rows{{"2026-03-14T12:00:01.125Z"}}));

  // An index that fell behind is rebuilt even for an unchanged menu.
  engine().with_conn([](SQLite::Database& conn) { conn.exec("DELETE FROM catalog_barcodes"); });
  ASSERT_TRUE(engine().cache().update_catalog("x", "e1", kMenu));
  EXPECT_EQ(rows("SELECT barcode, catalog_item_id FROM catalog_barcodes"), (Rows{{"123", "a"}}));

  // A new etag is a change.
  auto new_tag = engine().cache().update_catalog("x", "e2", kMenu);
  ASSERT_TRUE(new_tag);
  EXPECT_EQ(new_tag->size(), 1u);
  EXPECT_EQ(rows("SELECT count(*) FROM order_events WHERE type = 'catalog.updated'"), (Rows{{"2"}}));
}

TEST_F(UpdateCatalog, AnyJsonIsAMenuButOtherTextIsRefused) {
  auto empty = engine().cache().update_catalog("x", "e1", "{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 1u);
  EXPECT_EQ(rows("SELECT count(*) FROM catalog_items"), (Rows{{"0"}}));

  auto bad = engine().cache().update_catalog("y", "e1", "{oops");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "Invariant: menu payload is not JSON: key must be a string at line 1 column 2");
  EXPECT_EQ(rows("SELECT count(*) FROM catalog_cache WHERE brand = 'y'"), (Rows{{"0"}}));
}

TEST_F(UpdateCatalog, TheMenuAndItsEventCommitTogether) {
  const auto [epoch, seq_before] = engine().copies().head();
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("CREATE TEMP TRIGGER refuse_events BEFORE INSERT ON order_events "
              "BEGIN SELECT RAISE(ABORT, 'event log is full'); END");
  });
  auto failed = engine().cache().update_catalog("x", "e1", kMenu);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is_storage());
  // Neither the menu nor its index stayed without the event that records them.
  EXPECT_EQ(rows("SELECT count(*) FROM catalog_cache"), (Rows{{"0"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM catalog_items"), (Rows{{"0"}}));

  engine().with_conn([](SQLite::Database& conn) { conn.exec("DROP TRIGGER refuse_events"); });
  auto stored = engine().cache().update_catalog("x", "e1", kMenu);
  ASSERT_TRUE(stored) << stored.error().display();
  // The failed attempt used no sequence number.
  EXPECT_EQ((*stored)[0].seq, seq_before + 1);
  EXPECT_EQ(rows("SELECT count(*) FROM catalog_items"), (Rows{{"1"}}));
}
