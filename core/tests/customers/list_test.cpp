// The customer list: what a search matches (its text literally, its digits in any phone), which
// records are left out, the order and the page.
#include <gtest/gtest.h>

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

}  // namespace customers_list_test
