#include "queries/customers.hpp"

#include "queries/prepared.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::queries {

// Spelled as macros so that the kept statements below are single literals (their address keys a
// statement cache); both are undefined at the end of this file.
#define CUSTOMER_COLUMN_LIST                                                                     \
  "id, kind, display_name, legal_name, legal_name_intl, id_number, vat_treatment, vat_payer, "   \
  "phone, email, address, contact_person, contact_phone, note, archived, created_at, "           \
  "updated_at, vat_number, country, group_id, birth_date, vat_exempt_basis, "                    \
  "vat_exempt_reference"
#define CUSTOMER_SEARCH_WHERE                                                                    \
  " AND (?3 IS NULL OR kind = ?3) AND (?1 IS NULL OR display_name LIKE ?1 ESCAPE '\\' OR "        \
  "legal_name LIKE ?1 ESCAPE '\\' OR legal_name_intl LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 "        \
  "ESCAPE '\\' OR id_number LIKE ?1 ESCAPE '\\' OR vat_number LIKE ?1 ESCAPE '\\' OR (?2 IS "      \
  "NOT NULL AND phone_digits LIKE ?2))"

const char* const CUSTOMER_COLUMNS = CUSTOMER_COLUMN_LIST;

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

// The text of the search as the list's index holds its rows: ASCII letters in lower case.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An FTS5 string: in double quotes, each quote inside doubled; everything else is literal.
std::string fts_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The index's query for a search it can answer exactly: a text of three characters or more
// (trigrams), valid UTF-8, without the separator its rows join the names with. None otherwise.
std::optional<std::string> index_query(const std::optional<std::string>& search) {
  if (!search) return std::nullopt;
  const std::string_view trimmed = util::utf8::trim(*search);
  if (!util::utf8::valid(trimmed) || trimmed.find('\x1f') != std::string_view::npos ||
      trimmed.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::size_t characters = 0;
  for (unsigned char c : trimmed)
    if ((c & 0xc0) != 0x80) ++characters;
  if (characters < 3) return std::nullopt;
  std::string query = "names : " + fts_string(ascii_lower(trimmed));
  if (const auto digits = digit_pattern(search))
    query += " OR digits : " + fts_string(std::string_view(*digits).substr(1, digits->size() - 2));
  return query;
}

constexpr const char* kSearchWhere = CUSTOMER_SEARCH_WHERE;

constexpr const char* kListOrder = " ORDER BY archived, display_name COLLATE NOCASE, id";

std::string page_clause(std::optional<std::uint32_t> limit, std::uint32_t offset) {
  if (!limit) return {};
  return " LIMIT " + std::to_string(*limit) + " OFFSET " + std::to_string(offset);
}

// The page's statements are kept texts (their address finds them again in a statement cache),
// with the page bound as ?4 (LIMIT, -1 for every row) and ?5 (OFFSET).
constexpr const char* kMatchedRowids =
    "SELECT rowid FROM customer_search WHERE customer_search MATCH ?1";
constexpr const char* kMatchCount =
    "SELECT COUNT(*) FROM customer_search WHERE customer_search MATCH ?1";
constexpr const char* kHighestRowid = "SELECT COALESCE(MAX(rowid), 0) FROM customers";
constexpr const char* kMatchedPage =
    "SELECT " CUSTOMER_COLUMN_LIST
    " FROM customers WHERE rowid IN (SELECT value FROM json_each(?1)) AND archived = 0 AND "
    "merged_into IS NULL AND erased_at IS NULL ORDER BY archived, display_name COLLATE NOCASE, id "
    "LIMIT ?4 OFFSET ?5";
constexpr const char* kWalkedPage =
    "SELECT " CUSTOMER_COLUMN_LIST
    " FROM customers INDEXED BY idx_customers_listed WHERE archived = 0 AND merged_into IS NULL "
    "AND erased_at IS NULL" CUSTOMER_SEARCH_WHERE
    " ORDER BY archived, display_name COLLATE NOCASE, id LIMIT ?4 OFFSET ?5";

void bind_page(SQLite::Statement& q, std::optional<std::uint32_t> limit, std::uint32_t offset) {
  q.bind(4, limit ? static_cast<std::int64_t>(*limit) : std::int64_t{-1});
  q.bind(5, static_cast<std::int64_t>(offset));
}

// The default list (active records of any kind) for a search the index answers: the total is the
// index's count of matches; the page is read either from the matches, sorted, or by walking the
// list's order with the search's own condition until the page is full, whichever reads fewer
// rows. Both give the rows and order of the scan. A walk reads about (offset + limit) × rows ÷
// matches rows before its page is full and the matches' way each match once, so the walk wins
// once matches² passes (offset + limit) × rows: the matches are read in one pass until they are
// known to be that many (then only counted) or all of them are in hand, and a rare search's page
// is read from the rowids of that one pass.
records::CustomerListView indexed_page(Prepared& statements, const std::string& query,
                                       const std::optional<std::string>& pattern,
                                       const std::optional<std::string>& digits,
                                       std::optional<std::uint32_t> limit, std::uint32_t offset) {
  records::CustomerListView view;
  double walk_reads = -1;  // (offset + limit) × rows; none without a page size: every match is read
  if (limit) {
    auto& rows = statements(kHighestRowid);
    rows.executeStep();
    walk_reads = (static_cast<double>(offset) + *limit) * static_cast<double>(rows.getColumn(0).getInt64());
    rows.tryReset();
  }
  std::string rowids = "[";
  std::int64_t matches = 0;
  bool walk = false;
  auto& matched = statements(kMatchedRowids);
  matched.bind(1, query);
  while (matched.executeStep()) {
    const double seen = static_cast<double>(matches + 1);
    if (walk_reads >= 0 && seen * seen > walk_reads) {
      walk = true;
      break;
    }
    if (matches++ > 0) rowids += ',';
    rowids += std::to_string(matched.getColumn(0).getInt64());
  }
  matched.tryReset();
  rowids += ']';
  if (walk) {
    auto& count = statements(kMatchCount);
    count.bind(1, query);
    count.executeStep();
    matches = count.getColumn(0).getInt64();
    count.tryReset();
  }
  view.total = static_cast<std::uint32_t>(matches);
  if (matches == 0 || (limit && offset >= matches)) return view;
  view.items = row::all(
      statements(walk ? kWalkedPage : kMatchedPage),
      [&](SQLite::Statement& page) {
        if (walk) {
          bind_opt(page, 1, pattern);
          bind_opt(page, 2, digits);
          page.bind(3);
        } else {
          page.bind(1, rowids);
        }
        bind_page(page, limit, offset);
      },
      customer_row);
  return view;
}

}  // namespace

db::Result<records::CustomerListView> customers_page(SQLite::Database& conn,
                                                     const std::optional<std::string>& search,
                                                     bool include_archived,
                                                     const std::optional<std::string>& kind,
                                                     std::optional<std::uint32_t> limit,
                                                     std::uint32_t offset) {
  return customers_page(conn, search, include_archived, kind, limit, offset, nullptr);
}

db::Result<records::CustomerListView> customers_page(SQLite::Database& conn,
                                                     const std::optional<std::string>& search,
                                                     bool include_archived,
                                                     const std::optional<std::string>& kind,
                                                     std::optional<std::uint32_t> limit,
                                                     std::uint32_t offset,
                                                     db::StatementCache* kept) {
  const bool any_kind = !kind || util::utf8::trim(*kind).empty();
  if (!include_archived && any_kind) {
    if (const auto query = index_query(search)) {
      const auto pattern = text_pattern(search);
      const auto digits = digit_pattern(search);
      return db::guard([&] {
        Prepared statements(conn, kept);
        // One read of the file for the count and the page: the same state, and one read lock
        // taken instead of one for each statement.
        auto& begin = statements("SAVEPOINT customers_page");
        begin.exec();
        try {
          auto view = indexed_page(statements, *query, pattern, digits, limit, offset);
          statements("RELEASE customers_page").exec();
          return view;
        } catch (...) {
          conn.exec("ROLLBACK TO customers_page; RELEASE customers_page");
          throw;
        }
      });
    }
  }
  return customers_page_scanned(conn, search, include_archived, kind, limit, offset);
}

db::Result<records::CustomerListView> customers_page_scanned(SQLite::Database& conn,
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
  where += kSearchWhere;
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
    std::string sql = std::string("SELECT ") + CUSTOMER_COLUMNS + " FROM customers" + where + kListOrder +
                      page_clause(limit, offset);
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

#undef CUSTOMER_COLUMN_LIST
#undef CUSTOMER_SEARCH_WHERE
