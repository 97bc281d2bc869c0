// The two one-off steps that have to rebuild a table because SQLite cannot change a column's
// declaration in place. Each rebuild runs in one transaction: a failure leaves the old tables as
// they were, and the next open tries again.
#include <algorithm>
#include <optional>

#include <SQLiteCpp/Statement.h>

#include "db/columns.hpp"
#include "db/introspect.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/transaction.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::db {
namespace {

auto rebuild_log() { return util::logger("corvanto_pos_core::db"); }

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A column of the new table filled from an old column by an expression.
struct Conversion {
  std::string_view target;
  std::string_view source;
  std::string_view expression;
};

// Every column this program knows for a table: the schema's, then the column list's, in the
// order a rebuilt table has them.
std::vector<std::string_view> known_columns(std::string_view table) {
  std::vector<std::string_view> names;
  for (const auto& column : schema::find_table(table)->columns) names.push_back(column.name);
  for (const auto& entry : column_list())
    if (entry.table == table && std::find(names.begin(), names.end(), entry.column) == names.end())
      names.push_back(entry.column);
  return names;
}

// Which columns the copy fills and from what. Only compiled-in names ever reach the SQL text.
struct CopyPlan {
  std::vector<std::string_view> targets;
  std::vector<std::string> sources;
};

struct PlanOrUnknown {
  std::optional<CopyPlan> plan;
  std::string unknown;  // an old column the new table could not hold; the rebuild must not run
};

Result<PlanOrUnknown> plan_copy(Connection& conn, std::string_view table,
                                std::span<const Conversion> conversions) {
  auto old_columns = TRY(column_names(conn, table));
  auto known = known_columns(table);
  for (const auto& name : old_columns) {
    bool is_known = std::find(known.begin(), known.end(), name) != known.end();
    bool is_source = std::any_of(conversions.begin(), conversions.end(),
                                 [&](const Conversion& c) { return c.source == name; });
    if (!is_known && !is_source) return PlanOrUnknown{std::nullopt, name};
  }
  CopyPlan plan;
  for (std::string_view column : known) {
    auto conversion = std::find_if(conversions.begin(), conversions.end(),
                                   [&](const Conversion& c) { return c.target == column; });
    if (conversion != conversions.end() && contains(old_columns, conversion->source)) {
      plan.targets.push_back(column);
      plan.sources.emplace_back(conversion->expression);
    } else if (contains(old_columns, column)) {
      plan.targets.push_back(column);
      plan.sources.emplace_back(column);
    }
  }
  return PlanOrUnknown{std::move(plan), {}};
}

// Renames the table aside and creates it again as a new database has it, with every column of
// the column list, so the copy can keep every value the old table holds.
Result<void> recreate(Connection& conn, std::string_view table, std::string_view old_name) {
  TRY(guard([&] {
    conn.exec(fmt::format("ALTER TABLE {} RENAME TO {}", table, old_name));
    conn.exec(schema::create_table_sql(*schema::find_table(table)));
  }));
  auto present = TRY(column_names(conn, table));
  for (const ColumnEntry& entry : column_list()) {
    if (entry.table != table || contains(present, entry.column)) continue;
    TRY(guard([&] {
      conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", entry.table, entry.column,
                            entry.declaration));
    }));
  }
  return {};
}

void copy_rows(Connection& conn, std::string_view table, std::string_view old_name,
               const CopyPlan& plan) {
  if (plan.targets.empty()) return;
  conn.exec(fmt::format("INSERT INTO {} ({}) SELECT {} FROM {}", table,
                        fmt::join(plan.targets, ", "), fmt::join(plan.sources, ", "), old_name));
}

// legacy_alter_table keeps a rename from rewriting references in other tables' definitions; it
// is on only around a rebuild and switched off again whatever the rebuild's outcome.
template <class F>
Result<void> with_legacy_alter_table(Connection& conn, F&& rebuild) {
  TRY(guard([&] { conn.exec("PRAGMA legacy_alter_table = ON"); }));
  Result<void> outcome = rebuild();
  auto off = guard([&] { conn.exec("PRAGMA legacy_alter_table = OFF"); });
  if (!outcome) return outcome;
  return off;
}

Result<bool> brand_required(Connection& conn) {
  return guard([&] {
    SQLite::Statement q(conn, R"(SELECT name, "notnull" FROM pragma_table_info(?1, 'main'))");
    q.bind(1, "external_orders");
    while (q.executeStep())
      if (q.getColumn(0).getString() == "brand") return q.getColumn(1).getInt64() != 0;
    return false;
  });
}

}  // namespace

Result<void> relax_external_order_brand(Connection& conn) {
  if (!TRY(has_table(conn, "external_orders")) || !TRY(brand_required(conn))) return {};
  auto copy = TRY(plan_copy(conn, "external_orders", {}));
  if (!copy.plan) {
    rebuild_log()->warn(
        "db: external_orders keeps brand required: it has a column this program does not "
        "know ({})",
        copy.unknown);
    return {};
  }
  TRY(with_legacy_alter_table(conn, [&] {
    return in_transaction(conn, [&]() -> Result<void> {
      TRY(recreate(conn, "external_orders", "external_orders_old"));
      copy_rows(conn, "external_orders", "external_orders_old", *copy.plan);
      conn.exec("DROP TABLE external_orders_old");
      return {};
    });
  }));
  rebuild_log()->info("db: rebuilt external_orders so brand may be absent");
  return {};
}

Result<void> rescale_stock(Connection& conn) {
  if (!TRY(has_table(conn, "stock_units")) || TRY(has_column(conn, "stock_units", "on_hand_milli")))
    return {};
  // A unit without a reserved figure had nothing reserved; reserved_milli may not be NULL.
  static constexpr Conversion unit_conversions[] = {
      {"on_hand_milli", "on_hand", "on_hand * 1000"},
      {"reserved_milli", "reserved", "COALESCE(reserved, 0) * 1000"},
  };
  static constexpr Conversion movement_conversions[] = {
      {"delta_milli", "delta", "delta * 1000"},
      {"counted_milli", "counted", "counted * 1000"},
  };
  auto units = TRY(plan_copy(conn, "stock_units", unit_conversions));
  auto movements = TRY(plan_copy(conn, "stock_movements", movement_conversions));
  for (const auto* copy : {&units, &movements}) {
    if (copy->plan) continue;
    rebuild_log()->warn(
        "db: stock stays in whole units: stock_units or stock_movements has a column this "
        "program does not know ({})",
        copy->unknown);
    return {};
  }
  // The schema creates stock_movements when missing, but a caller may migrate without it.
  bool had_movements = TRY(has_table(conn, "stock_movements"));
  TRY(with_legacy_alter_table(conn, [&] {
    return in_transaction(conn, [&]() -> Result<void> {
      TRY(recreate(conn, "stock_units", "stock_units_old"));
      if (had_movements) {
        TRY(recreate(conn, "stock_movements", "stock_movements_old"));
      } else {
        conn.exec(schema::create_table_sql(*schema::find_table("stock_movements")));
      }
      copy_rows(conn, "stock_units", "stock_units_old", *units.plan);
      if (had_movements) copy_rows(conn, "stock_movements", "stock_movements_old", *movements.plan);
      // The renamed table took the index along; it belongs on the new one.
      conn.exec("DROP INDEX IF EXISTS idx_stock_movements_unit");
      for (const auto& index : schema::indexes())
        if (index.name == "idx_stock_movements_unit") conn.exec(schema::create_index_sql(index));
      if (had_movements) conn.exec("DROP TABLE stock_movements_old");
      conn.exec("DROP TABLE stock_units_old");
      return {};
    });
  }));
  rebuild_log()->info("db: rescaled stock_units/stock_movements to thousandths");
  return {};
}

}  // namespace corvanto::db
