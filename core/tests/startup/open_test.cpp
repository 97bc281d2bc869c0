// The fix-ups at open that need areas above the database, as the program opens it: each runs at
// every open and does its work once.
#include <gtest/gtest.h>

#include "startup/startup.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using support::one;
using support::rows;
using support::VenueFile;
using Rows = std::vector<std::vector<std::string>>;

// The first open creates the tables and the rows are added after its fix-ups ran, so it is the
// second open that has work to do. The inner block closes the first connection before that.
TEST(Startup, PhoneDigitsAreFilledForPhonesThatHaveThem) {
  VenueFile fresh;
  {
    auto conn = fresh.open();
    conn.exec(R"sql(INSERT INTO customers (id, kind, display_name, phone, phone_digits, created_at,
                                           updated_at) VALUES
      ('c1', 'person', 'Nino', '+1 (555) 010-99 99', NULL, 'x', 'x'),
      ('c2', 'person', 'No digits', 'ask at the bar', NULL, 'x', 'x'),
      ('c3', 'person', 'No phone', NULL, NULL, 'x', 'x'),
      ('c4', 'person', 'Done', '555', 'kept', 'x', 'x'))sql");
  }
  util::LogCapture capture;
  auto conn = fresh.open();
  // Only digits are kept: "+1 (555) 010-99 99" becomes 15550109999. A phone without digits stays
  // NULL rather than becoming empty text, and c4 keeps "kept" although its phone would give 555,
  // so filled values are never recomputed.
  EXPECT_EQ(rows(conn, "SELECT id, phone_digits FROM customers ORDER BY id"),
            (Rows{{"c1", "15550109999"}, {"c2", "NULL"}, {"c3", "NULL"}, {"c4", "kept"}}));
  // A phone without digits is an ordinary case and must not be logged.
  EXPECT_EQ(capture.messages(), std::vector<std::string>{});
}

// A fix-up that fails stops the open and leaves nothing of its work behind; the next open does it
// in full.
TEST(Startup, AFailingFixUpFailsTheOpenAndIsRedoneWhole) {
  VenueFile fresh;
  {
    auto conn = fresh.open();
    conn.exec("INSERT INTO customers (id, kind, display_name, phone, created_at, updated_at) "
              "VALUES ('c1', 'person', 'A', '555 1', 'x', 'x'), "
              "('c2', 'person', 'B', '555 2', 'x', 'x')");
    // The trigger lets c1 through and stops c2. The zero count further down then shows that the
    // update of one customer is not kept when another fails.
    conn.exec("CREATE TRIGGER interrupt BEFORE UPDATE ON customers WHEN NEW.id = 'c2' "
              "BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
  }
  auto failed = startup::open(fresh.path());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "interrupted");
  {
    // The trigger is still in the file, so a normal open would fail again. The raw connection
    // looks at the rows and removes it without running the fix-ups.
    auto raw = fresh.raw();
    EXPECT_EQ(one(raw, "SELECT COUNT(*) FROM customers WHERE phone_digits IS NOT NULL"), "0");
    raw.exec("DROP TRIGGER interrupt");
  }
  auto conn = fresh.open();
  EXPECT_EQ(rows(conn, "SELECT id, phone_digits FROM customers ORDER BY id"),
            (Rows{{"c1", "5551"}, {"c2", "5552"}}));
}

TEST(Startup, AFailingThumbnailBackfillStillOpens) {
  VenueFile fresh;
  {
    // The view is created before the file is first opened, so it already holds the name
    // image_cache when the open gets there.
    auto raw = fresh.raw();
    // A view in the place of the image cache leaves the backfill without its columns.
    raw.exec("CREATE VIEW image_cache AS SELECT 'u' AS url");
  }
  util::LogCapture capture;
  auto conn = startup::open(fresh.path());
  ASSERT_TRUE(conn) << conn.error().message;
  auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  // Unlike the phone fix-up, this failure is only a warning: the open succeeds and tiles use the
  // full-size images. Only the last line is checked, so earlier ones may exist.
  EXPECT_EQ(lines.back().level, spdlog::level::warn);
  EXPECT_EQ(lines.back().logger, "corvanto_pos_core::db");
  EXPECT_EQ(lines.back().message,
            "db: image thumbnail backfill failed, tiles fall back to full size: "
            "no such column: content_type");
}

TEST(Startup, EveryOpenScrubsAPendingErasureAndRebuildsTheCatalogIndex) {
  VenueFile fresh;
  {
    auto conn = fresh.open();
    conn.exec("INSERT INTO sync_state VALUES ('erasure.scrub_pending', '1')");
    // The document nests "kids" inside "mains" and also carries a second brand. An item is indexed
    // under its nearest section, and "other" is left out because the row belongs to "burgers".
    conn.exec(R"sql(INSERT INTO catalog_cache VALUES
      ('burgers', 'e1', '{"brands":[{"brand":"burgers","sections":[{"id":"mains","items":[
         {"id":"b1","name":"Burger","priceMinor":900,"barcodes":["40 0001", {"code":"4000002"}]}],
         "sections":[{"id":"kids","items":[{"id":"b2","name":"Small","priceMinor":500}]}]}]},
         {"brand":"other","sections":[{"id":"x","items":[{"id":"o1"}]}]}]}', 't'),
      ('broken', 'e2', 'not json', 't'))sql");
    // This item is in no cached document, so it disappears only if the index is cleared before
    // being refilled.
    conn.exec("INSERT INTO catalog_items VALUES ('stale', 'gone', 's', '{}')");
  }
  util::LogCapture capture;
  auto conn = fresh.open();
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM sync_state WHERE key = 'erasure.scrub_pending'"), "0");
  EXPECT_EQ(rows(conn, "SELECT brand, catalog_item_id, section_id, payload FROM catalog_items "
                       "ORDER BY catalog_item_id"),
            (Rows{
                {"burgers", "b1", "mains",
                 R"({"barcodes":["40 0001",{"code":"4000002"}],"id":"b1","name":"Burger","priceMinor":900})"},
                {"burgers", "b2", "kids", R"({"id":"b2","name":"Small","priceMinor":500})"}}));
  // Both barcode forms are read, plain text and an object with "code". Spaces are dropped for the
  // lookup, so "40 0001" becomes 400001, while the payload above keeps it as written. The order is
  // by text: 4000002 precedes 400001 because their sixth characters are 0 and 1.
  EXPECT_EQ(rows(conn, "SELECT barcode, brand, catalog_item_id FROM catalog_barcodes "
                       "ORDER BY barcode"),
            (Rows{{"4000002", "burgers", "b1"}, {"400001", "burgers", "b1"}}));
  // The unreadable document costs one error line; neither the open nor the index of "burgers"
  // suffers.
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].logger, "corvanto_pos_core::catalog");
  EXPECT_EQ(capture.lines()[0].level, spdlog::level::err);
  EXPECT_TRUE(capture.lines()[0].message.starts_with(
      "catalog_cache for brand broken does not parse, so it is not indexed: "))
      << capture.lines()[0].message;
}
