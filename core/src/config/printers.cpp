#include "config/printers.hpp"

#include <algorithm>

#include "config/document.hpp"
#include "util/try.hpp"

namespace corvanto::config {

Read<std::vector<Printer>> printers(SQLite::Database& db) {
  auto doc = TRY(read_document(db, "printers", read_document_text<std::vector<Printer>>));
  return doc.value_or(std::vector<Printer>{});
}

Read<std::optional<Printer>> printer(SQLite::Database& db, std::string_view id) {
  auto all = TRY(printers(db));
  const auto found = std::ranges::find(all, id, &Printer::id);
  if (found == all.end()) return std::optional<Printer>{};
  return std::optional<Printer>{std::move(*found)};
}

}  // namespace corvanto::config
