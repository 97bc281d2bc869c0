// The customer list: what a search matches (its text literally, its digits in any phone), which
// records are left out, the order and the page.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "erasure/scrub.hpp"
#include "queries/customers.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace customers_list_test {

using corvanto::support::lit;

class List : public corvanto::support::VenueTest {
 protected:
  void customer(const std::string& id, const std::string& name,
                std::optional<std::string> phone = std::nullopt, int archived = 0,
                const std::string& kind = "individual") {
    std::optional<std::string> digits;
    if (phone) {
      digits.emplace();
      for (char c : *phone)
        if (c >= '0' && c <= '9') *digits += c;
    }
    exec("INSERT INTO customers (id, kind, display_name, phone, phone_digits, archived, "
         "created_at, updated_at) VALUES (" +
         lit(id) + ", " + lit(kind) + ", " + lit(name) + ", " + lit(phone) + ", " + lit(digits) +
         ", " + std::to_string(archived) + ", 't', 't')");
  }
  std::vector<std::string> ids(std::optional<std::string> query, bool archived = false,
                               std::optional<std::string> kind = std::nullopt,
                               std::optional<std::uint32_t> limit = std::nullopt,
                               std::uint32_t offset = 0, std::uint32_t* total = nullptr) {
    auto page = corvanto::queries::customers_page(conn(), query, archived, kind, limit, offset);
    EXPECT_TRUE(page);
    std::vector<std::string> out;
    for (const auto& c : page->items) out.push_back(c.customer_id);
    if (total) *total = page->total;
    return out;
  }
};

TEST_F(List, ASearchMatchesItsTextLiterallyAndItsDigitsInAnyPhone) {
  customer("c1", "Cafe 50% off");
  customer("c2", "Room 50");
  customer("c3", "a_b");
  customer("c4", "axb");
  customer("c5", "Lado", "+995 07 12 34");
  customer("c6", "back\\slash");
  customer("c7", "ANNA");
  customer("c8", "\u0410\u043d\u043d\u0430");  // Анна
  customer("c9", "Ivo", "+1 12 345");
  EXPECT_EQ(ids("50%"), std::vector<std::string>{"c1"});
  EXPECT_EQ(ids("a_b"), std::vector<std::string>{"c3"});
  EXPECT_EQ(ids("\\"), std::vector<std::string>{"c6"});
  EXPECT_EQ(ids("07 123"), std::vector<std::string>{"c5"});
  EXPECT_EQ(ids(" anna "), std::vector<std::string>{"c7"});
  EXPECT_EQ(ids("\u0430\u043d\u043d\u0430"), std::vector<std::string>{});  // other case, other script
  EXPECT_EQ(ids("12"), (std::vector<std::string>{"c9", "c5"}));          // by the typed phones
  EXPECT_EQ(ids("1-2"), std::vector<std::string>{});
}

TEST_F(List, ArchivedFollowMergedAndErasedNeverShowAndTheTotalIgnoresThePage) {
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "guest %02d", i);
    customer("g" + std::to_string(100 + i), name);
  }
  customer("z-arch", "aaa archived", std::nullopt, 1);
  customer("z-merged", "aaa merged");
  customer("z-erased", "aaa erased");
  customer("z-co", "aaa company", std::nullopt, 0, "company");
  exec("UPDATE customers SET merged_into = 'g100', archived = 1 WHERE id = 'z-merged'");
  exec("UPDATE customers SET erased_at = 't', archived = 1 WHERE id = 'z-erased'");

  std::uint32_t total = 0;
  const auto all = ids(std::nullopt, false, std::nullopt, std::nullopt, 0, &total);
  EXPECT_EQ(all.size(), 71u);
  EXPECT_EQ(total, 71u);
  EXPECT_EQ(all.front(), "z-co");
  const auto third = ids(std::nullopt, false, std::nullopt, 20, 40, &total);
  ASSERT_EQ(third.size(), 20u);
  EXPECT_EQ(third.front(), "g139");
  EXPECT_EQ(total, 71u);
  EXPECT_EQ(ids(std::nullopt, false, std::nullopt, std::nullopt, 40).size(), 71u);
  EXPECT_EQ(ids(std::nullopt, false, std::nullopt, 0, 0, &total).size(), 0u);
  EXPECT_EQ(total, 71u);
  const auto with_archived = ids("aaa", true);
  EXPECT_EQ(with_archived, (std::vector<std::string>{"z-co", "z-arch"}));
  EXPECT_EQ(ids(std::nullopt, true, " company "), std::vector<std::string>{"z-co"});
  EXPECT_EQ(ids(std::nullopt, true, " ").size(), 72u);
}

// The list's search index serves the default list; whatever the records went through since they
// were written, it answers as the scan of every record does: the same rows, order and total.
TEST_F(List, TheSearchIndexAnswersEverySearchAsTheScanDoes) {
  // Many matches, read by walking the list's order, and few, read from the index's matches.
  for (int i = 0; i < 60; ++i)
    customer("m" + std::to_string(100 + i), std::string(i % 2 ? "Alpha " : "alpha ") + std::to_string(i),
             "+995 5" + std::to_string(i % 10) + " 12 34");
  customer("c1", "Cafe 50% off");
  customer("c2", "Room 50");
  customer("c3", "a_b_c");
  customer("c4", "axbxc");
  customer("c5", "Lado", "+995 07 12 34");
  customer("c6", "back\\slash");
  customer("c7", "ANNA Petrova");
  customer("c8", "\u0410\u043d\u043d\u0430 \u041f\u0435\u0442\u0440\u043e\u0432\u0430");  // Анна Петрова
  customer("c9", "Zebedee Ltd", "+1 12 345", 0, "company");
  customer("c10", "zebedee archived", std::nullopt, 1);
  customer("c11", "Quote \"q\" shop");
  customer("c12", "\u0130stanbul Kebab");  // İstanbul: not an ASCII capital
  customer("c13", "\u212aelvin");          // the Kelvin sign, not a K
  customer("c14", "Tab\x1f" "bed");
  customer("z-m", "alpha merged");
  customer("z-e", "zebedee erased");
  exec("UPDATE customers SET legal_name = 'Zebedee and Sons LLC', id_number = '404 123 456', "
       "vat_number = 'GE404123', legal_name_intl = 'ZEBEDEE INTL' WHERE id = 'c9'");
  exec("UPDATE customers SET merged_into = 'm100', archived = 1 WHERE id = 'z-m'");
  exec("UPDATE customers SET erased_at = 't', archived = 1 WHERE id = 'z-e'");
  // Written again whole, as the projection does for a record created twice.
  exec("INSERT OR REPLACE INTO customers (id, kind, display_name, phone, phone_digits, created_at, "
       "updated_at) VALUES ('c2', 'individual', 'Room 51 alpha', '+995 99 88 77', '995998877', 't', 't')");
  exec("UPDATE customers SET display_name = 'Lado Zebedee' WHERE id = 'c5'");
  exec("UPDATE customers SET archived = 1 WHERE id IN ('m101', 'c7')");
  exec("UPDATE customers SET archived = 0 WHERE id = 'c7'");
  exec("UPDATE customers SET updated_at = 'u' WHERE id = 'c1'");
  exec("DELETE FROM customers WHERE id = 'c4'");

  const std::vector<std::optional<std::string>> searches = {
      "alpha", "ALPHA", " lph ", "alpha 1", "zebedee", "ZEB", "ebe", "50%", "a_b", "x", "ab", "\\",
      "slash", "07 123", "12 34", "123", "345", "404", "ge404", "sons llc", "intl",
      "\u0430\u043d\u043d\u0430", "\u0410\u043d\u043d\u0430", "\u043f\u0435\u0442", "\"q\"", "istanbul",
      "\u0130st", "kelvin", "\u212aelvin", "b\x1f" "b", "bed", "merged", "erased", "archived", "nothing at all",
      "room", "998877", "99 88", std::nullopt, "", "  "};
  struct Page {
    std::optional<std::uint32_t> limit;
    std::uint32_t offset;
  };
  const std::vector<Page> pages = {{std::nullopt, 0}, {5, 0}, {5, 10}, {50, 55}, {0, 0}, {3, 1000}, {1, 2}};
  for (const auto& search : searches)
    for (const auto& page : pages) {
      auto indexed = corvanto::queries::customers_page(conn(), search, false, std::nullopt, page.limit, page.offset);
      auto scanned =
          corvanto::queries::customers_page_scanned(conn(), search, false, std::nullopt, page.limit, page.offset);
      ASSERT_TRUE(indexed && scanned);
      std::vector<std::string> a, b;
      for (const auto& c : indexed->items) a.push_back(c.customer_id);
      for (const auto& c : scanned->items) b.push_back(c.customer_id);
      const std::string what = "search '" + search.value_or("(none)") + "' limit " +
                               (page.limit ? std::to_string(*page.limit) : "none") + " offset " +
                               std::to_string(page.offset);
      EXPECT_EQ(a, b) << what;
      EXPECT_EQ(indexed->total, scanned->total) << what;
    }
  // The searches above found something, so the comparison compared something.
  EXPECT_EQ(ids("alpha").size(), 60u);
  EXPECT_EQ(ids("zebedee"), (std::vector<std::string>{"c5", "c9"}));
}

// An erasure rewrites the search index, so that once the file is scrubbed none of its pages holds
// the erased name or its trigrams.
TEST_F(List, AnErasedNameLeavesNoTraceInTheFileOnceScrubbed) {
  for (int i = 0; i < 200; ++i) customer("g" + std::to_string(i), "guest " + std::to_string(i));
  customer("e1", "Ann \u9f98XQ Keeper", "+995 555 1234");
  exec("UPDATE customers SET updated_at = 'u' WHERE id = 'e1'");
  ASSERT_EQ(ids("keeper"), std::vector<std::string>{"e1"});
  // What the erasure leaves of the record.
  exec("UPDATE customers SET erased_at = 't', display_name = '\u2205', phone = NULL, phone_digits = NULL "
       "WHERE id = 'e1'");
  corvanto::erasure::scrub_files(conn());
  EXPECT_EQ(ids("keeper"), std::vector<std::string>{});

  std::string bytes;
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream file(path().string() + suffix, std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(file), {});
  }
  ASSERT_GT(bytes.size(), 0u);
  // The one trigram starting with that character is kept whole in the index's pages.
  EXPECT_EQ(bytes.find("\u9f98xq"), std::string::npos);
  EXPECT_EQ(bytes.find("keeper"), std::string::npos);
  EXPECT_EQ(bytes.find("5551234"), std::string::npos);
  EXPECT_NE(bytes.find("guest 17"), std::string::npos);  // the file was read
}

}  // namespace customers_list_test
