/*
 * Turns lists of named values into parameterised INSERT statements. `insert` lays the caller's
 * columns over the defaults, binds each value by its type and runs the statement; the helpers
 * after it differ in their table and defaults alone. Nothing is computed or checked across tables,
 * so a test must keep related figures in step itself. The connection is the caller's, and outside
 * a transaction each insert is committed at once.
 */
#pragma once
// Read-table rows laid down directly for the reads to find: each table's required columns have
// plain defaults, and a test names only the columns its case is about.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

namespace corvanto::reads_rows {

// The constructors are left implicit so that tests can write `{"qty", 2}` directly.
struct Col {
  using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;
  // Binds SQL NULL, which lets an override blank out a default.
  Col(std::string name, std::nullptr_t) : name(std::move(name)), value(nullptr) {}
  Col(std::string name, std::int64_t v) : name(std::move(name)), value(v) {}
  // Keeps a literal 0, as in `{"restock", 0}`, from being ambiguous: it would otherwise convert
  // equally well to a 64-bit integer and to a null pointer.
  Col(std::string name, int v) : name(std::move(name)), value(std::int64_t{v}) {}
  Col(std::string name, const char* v) : name(std::move(name)), value(std::string(v)) {}
  Col(std::string name, std::string v) : name(std::move(name)), value(std::move(v)) {}
  std::string name;
  Value value;
};
using Cols = std::vector<Col>;

// Inserts `defaults` with `overrides` put over them by column name.
inline void insert(SQLite::Database& conn, const std::string& table, Cols defaults,
                   const Cols& overrides) {
  // An override with a known name replaces the default where it stands; a new name is added at the
  // end. If a name is given twice, the later value wins, because the first is already in
  // `defaults` by then.
  for (const auto& o : overrides) {
    bool replaced = false;
    for (auto& d : defaults)
      if (d.name == o.name) {
        d.value = o.value;
        replaced = true;
      }
    if (!replaced) defaults.push_back(o);
  }
  // Two columns a and b give "a, b" and "?1, ?2". At least one column is needed, since SQLite has
  // no form with empty brackets.
  std::string names, marks;
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    names += (i ? ", " : "") + defaults[i].name;
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  // Names cannot be bound as parameters, so they go into the text as they are and must be valid
  // SQL identifiers.
  SQLite::Statement q(conn, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    // SQLite numbers parameters from 1.
    const int at = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>)
            q.bind(at);
          else
            q.bind(at, v);
        },
        defaults[i].value);
  }
  // A broken constraint throws here, so a bad row stops the test before any read.
  q.exec();
}

inline constexpr const char* kDay = "2024-05-01";
// Rows that name no time all share this one. Give them different times where a test depends on
// their order.
inline constexpr const char* kAt = "2024-05-01T10:00:00Z";

inline void order(SQLite::Database& c, const std::string& id, const Cols& o = {}) {
  insert(c, "orders",
         {{"id", id}, {"business_date", kDay}, {"order_type", "dine_in"}, {"channel", "dine_in"},
          {"brand", "main"}, {"status", "open"}, {"source", "pos"}, {"opened_by_staff_id", "s1"},
          {"opened_at", kAt}, {"created_at", kAt}, {"updated_at", kAt}},
         o);
}

// Price and total agree for the default quantity of 1. With another `qty`, pass the unit price as
// well, as 2 at 500 for a total of 1000.
inline void line(SQLite::Database& c, const std::string& id, const std::string& order_id,
                 std::int64_t total, const Cols& o = {}) {
  insert(c, "order_items",
         {{"id", id}, {"order_id", order_id}, {"catalog_item_id", "soup"}, {"brand", "main"},
          {"name", "Soup"}, {"qty", 1}, {"unit_price_minor", total}, {"line_total_minor", total},
          {"status", "pending"}, {"created_at", kAt}, {"updated_at", kAt}},
         o);
}

// The price of 50 is not added to the line's stored total.
inline void modifier(SQLite::Database& c, const std::string& id, const std::string& item_id,
                     const Cols& o = {}) {
  insert(c, "order_item_modifiers",
         {{"id", id}, {"order_item_id", item_id}, {"modifier_group_id", "g1"},
          {"modifier_id", "m-" + id}, {"name", "Extra " + id}, {"price_delta_minor", 50},
          {"kind", "add"}, {"created_at", kAt}},
         o);
}

inline void discount(SQLite::Database& c, const std::string& id, const std::string& order_id,
                     std::int64_t amount, const Cols& o = {}) {
  insert(c, "discounts",
         {{"id", id}, {"order_id", order_id}, {"kind", "amount"}, {"value", amount},
          {"amount_minor", amount}, {"reason", "regular"}, {"staff_id", "s1"},
          {"created_at", kAt}},
         o);
}

inline void charge(SQLite::Database& c, const std::string& order_id, const std::string& charge_id,
                   const std::string& basis, const Cols& o = {}) {
  insert(c, "order_charges",
         {{"order_id", order_id}, {"charge_id", charge_id}, {"label", "Label " + charge_id},
          {"basis", basis}, {"created_at", kAt}},
         o);
}

inline void tender(SQLite::Database& c, const std::string& id, const std::string& order_id,
                   std::int64_t amount, const Cols& o = {}) {
  insert(c, "tenders",
         {{"id", id}, {"order_id", order_id}, {"business_date", kDay}, {"method", "cash"},
          {"amount_minor", amount}, {"staff_id", "s1"}, {"created_at", kAt}},
         o);
}

// The order is reached through the tender, and the method stays "cash" whatever that tender's
// method was.
inline void refund(SQLite::Database& c, const std::string& id, const std::string& tender_id,
                   std::int64_t amount, const Cols& o = {}) {
  insert(c, "refunds",
         {{"id", id}, {"original_tender_id", tender_id}, {"business_date", kDay},
          {"method", "cash"}, {"amount_minor", amount}, {"reason", "wrong"}, {"staff_id", "s1"},
          {"created_at", kAt}},
         o);
}

inline void ticket(SQLite::Database& c, const std::string& id, const std::string& order_id,
                   const Cols& o = {}) {
  insert(c, "kds_tickets",
         {{"id", id}, {"order_id", order_id}, {"station", "grill"}, {"status", "new"},
          {"fired_at", kAt}},
         o);
}

inline void ticket_item(SQLite::Database& c, const std::string& ticket_id,
                        const std::string& item_id, const Cols& o = {}) {
  insert(c, "kds_ticket_items", {{"ticket_id", ticket_id}, {"order_item_id", item_id}}, o);
}

}  // namespace corvanto::reads_rows
