// The platform-order reads over stored rows: the view's figures from the document and the
// picked basket, offers counted by business date, and the per-order analytics with their slots.
#include <string>

#include <gtest/gtest.h>

#include "queries/platform_orders.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace platform_reads_test {

namespace queries = corvanto::queries;
namespace support = corvanto::support;
using corvanto::records::Json;

// Rows are inserted directly, without commands or events, so a test can store documents and times
// that the normal path might not produce.
struct ReadVenue : support::Venue {
  // The extra columns and values are spliced into the SQL as they stand: both must begin with a
  // comma, match in number and bring their own quotes. The receipt time also fills updated_at.
  void platform_row(const std::string& id, const std::string& status, const std::string& received_at,
                    const std::string& payload, const std::string& extra_columns = "",
                    const std::string& extra_values = "") {
    exec("INSERT INTO external_orders (id, platform, status, payment_type, total_minor, payload, "
         "received_at, updated_at" + extra_columns + ") VALUES (" + support::lit(id) + ", 'wolt', " +
         support::lit(status) + ", 'prepaid', 2500, " + support::lit(payload) + ", " +
         support::lit(received_at) + ", " + support::lit(received_at) + extra_values + ")");
  }
};

// The line is 3 × 800 = 2400, marked down from 3 × 1000, while both totals say 2500; the gap shows
// which figure a read has used. The currency is padded and in lower case on purpose of the
// analytics check. Keys in `extra` replace or join the top level.
std::string read_document(Json extra = Json::object()) {
  Json doc{{"externalOrderId", "o1"}, {"platform", "wolt"}, {"orderType", "take_away"},
           {"channel", "takeaway"}, {"paymentType", "prepaid"}, {"totalMinor", 2500},
           {"items", Json::array({Json{{"externalId", "l1"}, {"name", "Soup"}, {"qty", 3},
                                       {"unitPriceMinor", 800}, {"unitPriceOriginalMinor", 1000}}})},
           {"itemsTotalMinor", 2500}, {"currency", " eur "}};
  doc.update(extra);
  return doc.dump();
}

TEST(PlatformReads, TheViewMovesTheItemsTotalByThePickedBasketAndSkipsAnUnreadableDocument) {
  ReadVenue venue;
  // The stored delta of -500 takes the items total from 2500 to 2000.
  venue.platform_row("o1", "accepted", "2026-03-14T10:00:00.000Z", read_document(),
                     ", picked_delta_minor", ", -500");
  // The one added key, `note`, is enough to make the document unreadable to the view.
  venue.platform_row("o2", "pending", "2026-03-14T10:01:00.000Z", read_document({{"note", "x"}}));
  auto one = queries::external_order(venue.conn(), "o1").value();
  ASSERT_TRUE(one);
  EXPECT_EQ(one->items_total_minor, 2000);
  EXPECT_EQ(one->picked_delta_minor, -500);
  EXPECT_EQ(one->order_type, corvanto::records::OrderKind::take_away);
  auto undeclared = queries::external_order(venue.conn(), "o2").value();
  ASSERT_TRUE(undeclared);
  // The row is still served, but nothing comes from its document: no items, no items total, and
  // delivery as the order type although the document says take_away.
  EXPECT_TRUE(undeclared->items.empty());
  EXPECT_EQ(undeclared->order_type, corvanto::records::OrderKind::delivery);
  EXPECT_FALSE(undeclared->items_total_minor);
  const auto written = corvanto::records::to_json(*undeclared);
  // An absent decision request is left out of the JSON, while absent picking is written as null;
  // readers of the output have to handle both forms.
  EXPECT_FALSE(written.contains("decisionRequest"));
  EXPECT_EQ(written["promotions"], (Json{{"state", "notReported"}}));
  EXPECT_TRUE(written["picking"].is_null());
  // An unknown id is a successful read that holds no order, not an error.
  EXPECT_FALSE(queries::external_order(venue.conn(), "none").value());
  // Pending first, then the others.
  const auto all = queries::external_orders(venue.conn(), true).value();
  ASSERT_EQ(all.size(), 2u);
  // o2 was received a minute after o1, so its place at the front comes from its pending status and
  // not from its time.
  EXPECT_EQ(all[0].id, "o2");
  EXPECT_EQ(queries::external_orders(venue.conn(), false).value().size(), 1u);
}

TEST(PlatformReads, OffersCountOnTheBusinessDateOfTheirReceiptInTheVenuesZone) {
  ReadVenue venue;
  venue.store("venue.timezone", "Asia/Shanghai");
  // Shanghai is eight hours ahead of UTC, and times before 06:00 there belong to the previous
  // business date.
  venue.store("businessDate.rolloverHour", "6");
  const auto doc = read_document();
  venue.platform_row("late", "rejected", "2026-03-13T23:30:00.000Z", doc);   // 07:30 on the 14th
  venue.platform_row("early", "rejected", "2026-03-13T21:00:00.000Z", doc);  // 05:00: the 13th
  venue.platform_row("gone", "cancelled", "2026-03-14T02:00:00.000Z", doc);
  // It falls on the counted date, at 10:00 local time, but is still pending and so appears in
  // neither count.
  venue.platform_row("open", "pending", "2026-03-14T02:00:00.000Z", doc);
  const auto counts = queries::external_offer_counts(venue.conn(), "2026-03-14").value();
  ASSERT_EQ(counts.size(), 1u);
  // Of the two rejected offers just `late` is on the 14th. The rows were stored without a brand or
  // bridge venue, and the group reports these as null.
  EXPECT_EQ(corvanto::records::to_json(counts[0]),
            (Json{{"platform", "wolt"}, {"brand", nullptr}, {"bridgeVenueId", nullptr},
                  {"rejected", 1}, {"cancelled", 1}}));
  // 2024 is a leap year, so two days after 28 February is 1 March. The time of day and the offset
  // are kept as written, and a date without a time gives no result.
  EXPECT_EQ(queries::shift_iso_day("2024-02-28T00:00:00.000Z", 2), "2024-03-01T00:00:00.000Z");
  EXPECT_EQ(queries::shift_iso_day("2024-03-01T10:15:00+02:00", -1), "2024-02-29T10:15:00+02:00");
  EXPECT_FALSE(queries::shift_iso_day("2024-03-01", 1));
}

TEST(PlatformReads, TheAnalyticsTimeTheOrderAndCountItsMarkdownInItsSlot) {
  ReadVenue venue;
  support::add_order(venue, "local-1");
  venue.exec("UPDATE orders SET business_date = '2026-03-14' WHERE id = 'local-1'");
  support::add_line(venue, "line-1", "local-1", "2000");
  // The total is set by hand to 2400, the figure that the VAT band and the item report must
  // return.
  venue.exec("UPDATE order_items SET line_total_minor = 2400 WHERE id = 'line-1'");
  // The row is tied to local-1 through local_order_id. The first history entry has an unreadable
  // time, which must not disturb the ready time taken from the second.
  venue.platform_row("o1", "accepted", "2026-03-14T10:00:00.000Z", read_document(),
                     ", local_order_id, accepted_at, state_history",
                     ", 'local-1', '2026-03-14T10:01:30.700Z', "
                     "'[{\"state\":\"pending\",\"at\":\"x\"},{\"state\":\"ready\",\"at\":\"2026-03-14T10:11:30.700Z\"}]'");
  const auto rows = queries::report_platform_orders(venue.conn(), "2026-03-14", "2026-03-14").value();
  ASSERT_EQ(rows.size(), 1u);
  // Receipt to acceptance is 90.7 seconds and the fraction is dropped. Ready is timed from
  // acceptance, 10:01:30.700 to 10:11:30.700, which gives 600; from receipt it would be 690.
  EXPECT_EQ(rows[0].accept_seconds, 90);
  EXPECT_EQ(rows[0].ready_seconds, 600);
  EXPECT_TRUE(rows[0].is_sale);
  // The document's " eur " comes out trimmed and in upper case.
  EXPECT_EQ(rows[0].currency, "EUR");
  EXPECT_EQ(corvanto::records::to_json(rows[0].vat_bands), Json::parse(R"([{"vatBp":2000,"grossMinor":2400}])"));
  const auto slots = queries::report_platform_slots(venue.conn(), "2026-03-14", "2026-03-14").value();
  ASSERT_EQ(slots.size(), 1u);
  // The markdown is (1000 - 800) × 3 = 600, taken from the document's original and charged unit
  // prices.
  EXPECT_EQ(slots[0].markdown_minor, 600);
  EXPECT_EQ(slots[0].campaign_not_reported_sales, 1);
  const auto endings = queries::report_platform_endings(venue.conn(), "2026-03-14", "2026-03-14").value();
  ASSERT_EQ(endings.size(), 1u);
  EXPECT_TRUE(endings[0].had_local_order);
  const auto items = queries::report_platform_items(venue.conn(), "2026-03-14", "2026-03-14").value();
  ASSERT_EQ(items.size(), 1u);
  // The quantity is that of the local order's line, 1, and not the 3 in the platform's document;
  // qtyMilli gives the same quantity in thousandths.
  EXPECT_EQ(corvanto::records::to_json(items[0]),
            (Json{{"platform", "wolt"}, {"brand", "main"}, {"catalogItemId", "c1"}, {"name", "Soup"},
                  {"qty", 1}, {"qtyMilli", 1000}, {"measure", nullptr}, {"grossMinor", 2400}}));
}

}  // namespace platform_reads_test
