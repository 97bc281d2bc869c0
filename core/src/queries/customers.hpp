#pragma once
// The customer register's reads: a page of the list found by a free-text search, one record by
// id whatever its state, and how much a customer has ordered and booked.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "records/customers.hpp"

namespace corvanto::queries {

// The 23 customer columns in the order `customer_row` maps them.
extern const char* const CUSTOMER_COLUMNS;
// A row whose first 23 columns are CUSTOMER_COLUMNS.
records::CustomerView customer_row(const SQLite::Statement& q);

// Merged and erased customers are never listed; archived ones only when asked, after the active
// ones. The search matches its trimmed text anywhere in the names, phone, id and VAT numbers
// (ASCII letters in either case, "%", "_" and "\" as themselves) and, from three digits on, its
// digits anywhere in the phone's digits. Without a page size every match is answered.
db::Result<records::CustomerListView> customers_page(SQLite::Database& conn,
                                                     const std::optional<std::string>& search,
                                                     bool include_archived,
                                                     const std::optional<std::string>& kind,
                                                     std::optional<std::uint32_t> limit,
                                                     std::uint32_t offset);

// The same list read by testing every record's columns, as the search's index must answer it;
// `customers_page` reads this way what the index does not serve (archived records, one kind,
// searches shorter than three characters).
db::Result<records::CustomerListView> customers_page_scanned(SQLite::Database& conn,
                                                             const std::optional<std::string>& search,
                                                             bool include_archived,
                                                             const std::optional<std::string>& kind,
                                                             std::optional<std::uint32_t> limit,
                                                             std::uint32_t offset);

struct CustomerRecord {
  records::CustomerView view;
  std::optional<std::string> merged_into;
};
// None for an unknown id; archived, merged and erased records are returned like any other.
db::Result<std::optional<CustomerRecord>> customer_by_id(SQLite::Database& conn,
                                                         const std::string& customer_id);

db::Result<records::CustomerActivityView> customer_activity(SQLite::Database& conn,
                                                            const std::string& customer_id);

}  // namespace corvanto::queries
