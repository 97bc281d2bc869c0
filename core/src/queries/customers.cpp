#include "queries/customers.hpp"

#include "queries/row.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::queries {

const char* const CUSTOMER_COLUMNS =
    "id, kind, display_name, legal_name, legal_name_intl, id_number, vat_treatment, vat_payer, "
    "phone, email, address, contact_person, contact_phone, note, archived, created_at, "
    "updated_at, vat_number, country, group_id, birth_date, vat_exempt_basis, "
    "vat_exempt_reference";

records::CustomerView customer_row(const SQLite::Statement& q) {
  records::CustomerView v;
  v.customer_id = row::text(q, 0);
  auto& f = v.fields;
  f.kind = row::text(q, 1);
  f.display_name = row::text(q, 2);
  f.legal_name = row::opt_text(q, 3);
  f.legal_name_intl = row::opt_text(q, 4);
  f.id_number = row::opt_text(q, 5);
  f.vat_treatment = row::opt_text(q, 6);
  f.vat_payer = row::opt_text(q, 7);
  f.phone = row::opt_text(q, 8);
  f.email = row::opt_text(q, 9);
  f.address = row::opt_text(q, 10);
  f.contact_person = row::opt_text(q, 11);
  f.contact_phone = row::opt_text(q, 12);
  f.note = row::opt_text(q, 13);
  v.archived = row::int64(q, 14) != 0;
  v.created_at = row::text(q, 15);
  v.updated_at = row::text(q, 16);
  f.vat_number = row::opt_text(q, 17);
  f.country = row::opt_text(q, 18);
  f.group_id = row::opt_text(q, 19);
  f.birth_date = row::opt_text(q, 20);
  f.vat_exempt_basis = row::opt_text(q, 21);
  f.vat_exempt_reference = row::opt_text(q, 22);
  return v;
}

namespace {

std::optional<std::string> text_pattern(const std::optional<std::string>& search) {
  if (!search) return std::nullopt;
  const std::string_view trimmed = util::utf8::trim(*search);
  if (trimmed.empty()) return std::nullopt;
  std::string out = "%";
  for (char c : trimmed) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out + "%";
}

std::optional<std::string> digit_pattern(const std::optional<std::string>& search) {
  if (!search) return std::nullopt;
  std::string digits;
  for (char c : *search)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() < 3) return std::nullopt;
  return "%" + digits + "%";
}

void bind_opt(SQLite::Statement& q, int index, const std::optional<std::string>& value) {
  if (value)
    q.bind(index, *value);
  else
    q.bind(index);
}

}  // namespace

db::Result<records::CustomerListView> customers_page(SQLite::Database& conn,
                                                     const std::optional<std::string>& search,
                                                     bool include_archived,
                                                     const std::optional<std::string>& kind,
                                                     std::optional<std::uint32_t> limit,
                                                     std::uint32_t offset) {
  std::optional<std::string> kind_filter;
  if (kind && !util::utf8::trim(*kind).empty()) kind_filter = std::string(util::utf8::trim(*kind));
  const auto pattern = text_pattern(search);
  const auto digits = pattern ? digit_pattern(search) : std::nullopt;
  std::string where = " WHERE merged_into IS NULL AND erased_at IS NULL";
  if (!include_archived) where += " AND archived = 0";
  where +=
      " AND (?3 IS NULL OR kind = ?3) AND (?1 IS NULL OR display_name LIKE ?1 ESCAPE '\\' OR "
      "legal_name LIKE ?1 ESCAPE '\\' OR legal_name_intl LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 "
      "ESCAPE '\\' OR id_number LIKE ?1 ESCAPE '\\' OR vat_number LIKE ?1 ESCAPE '\\' OR (?2 IS "
      "NOT NULL AND phone_digits LIKE ?2))";
  auto bind_all = [&](SQLite::Statement& q) {
    bind_opt(q, 1, pattern);
    bind_opt(q, 2, digits);
    bind_opt(q, 3, kind_filter);
  };
  return db::guard([&]() -> records::CustomerListView {
    records::CustomerListView view;
    SQLite::Statement count(conn, "SELECT COUNT(*) FROM customers" + where);
    bind_all(count);
    count.executeStep();
    view.total = static_cast<std::uint32_t>(count.getColumn(0).getInt64());
    std::string sql = std::string("SELECT ") + CUSTOMER_COLUMNS + " FROM customers" + where +
                      " ORDER BY archived, display_name COLLATE NOCASE, id";
    if (limit) sql += " LIMIT " + std::to_string(*limit) + " OFFSET " + std::to_string(offset);
    SQLite::Statement page(conn, sql);
    bind_all(page);
    while (page.executeStep()) view.items.push_back(customer_row(page));
    return view;
  });
}

db::Result<std::optional<CustomerRecord>> customer_by_id(SQLite::Database& conn,
                                                         const std::string& customer_id) {
  return db::guard([&]() -> std::optional<CustomerRecord> {
    SQLite::Statement q(conn, std::string("SELECT ") + CUSTOMER_COLUMNS +
                                  ", merged_into FROM customers WHERE id = ?1");
    q.bind(1, customer_id);
    if (!q.executeStep()) return std::nullopt;
    return CustomerRecord{customer_row(q), row::opt_text(q, 23)};
  });
}

db::Result<records::CustomerActivityView> customer_activity(SQLite::Database& conn,
                                                            const std::string& customer_id) {
  return db::guard([&]() -> records::CustomerActivityView {
    records::CustomerActivityView v;
    SQLite::Statement orders(
        conn,
        "SELECT COALESCE(SUM(status = 'open'), 0), COALESCE(SUM(status = 'closed'), 0), "
        "COALESCE(MAX(CASE WHEN status = 'closed' THEN closed_at END), MAX(CASE WHEN status = "
        "'open' THEN opened_at END)) FROM orders WHERE customer_id = ?1");
    orders.bind(1, customer_id);
    orders.executeStep();
    v.orders_open = static_cast<std::uint32_t>(row::int64(orders, 0));
    v.orders_closed = static_cast<std::uint32_t>(row::int64(orders, 1));
    v.last_order_at = row::opt_text(orders, 2);
    SQLite::Statement bookings(
        conn,
        "SELECT COUNT(*), COALESCE(SUM(status = 'cancelled'), 0), COALESCE(SUM(status = "
        "'no_show'), 0), MAX(starts_at) FROM reservations WHERE customer_id = ?1");
    bookings.bind(1, customer_id);
    bookings.executeStep();
    v.reservations_made = static_cast<std::uint32_t>(row::int64(bookings, 0));
    v.reservations_cancelled = static_cast<std::uint32_t>(row::int64(bookings, 1));
    v.reservations_no_show = static_cast<std::uint32_t>(row::int64(bookings, 2));
    v.last_reservation_at = row::opt_text(bookings, 3);
    return v;
  });
}

}  // namespace corvanto::queries
