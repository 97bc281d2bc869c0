#include "config/printers.hpp"
#include "config/rows.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "config/document.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {
namespace {

// The members that say where bytes go: one of the wrong form leaves the printer out, for a
// guessed port or device would send a job somewhere nobody chose.
constexpr std::string_view kReachedBy[] = {"id", "transport", "address", "port", "vendorId", "productId"};

// One stored entry as far as it reads: nothing when a member that reaches it does not read,
// else the printer less each screens' member that does not.
std::optional<Printer> readable_printer(const records::Json& entry, std::size_t index) {
  if (auto whole = records::read<Printer>(entry)) return std::move(*whole);
  if (!entry.is_object()) {
    log_unparsable(row::printers.key, fmt::format("printer {} is not an object: left out", index + 1));
    return std::nullopt;
  }
  records::Json kept = records::Json::object();
  for (const auto member : kReachedBy)
    if (auto it = entry.find(member); it != entry.end()) kept[std::string(member)] = *it;
  auto reached = records::read<Printer>(kept);
  if (!reached) {
    log_unparsable(row::printers.key, fmt::format("printer {} left out: {}", index + 1, reached.error().text()));
    return std::nullopt;
  }
  for (const auto& [member, value] : entry.items()) {
    if (kept.contains(member)) continue;
    auto tried = kept;
    tried[member] = value;
    if (auto read = records::read<Printer>(tried)) {
      kept = std::move(tried);
      reached = std::move(read);
    } else {
      log_unparsable(row::printers.key, fmt::format("printer {}: {} left out", index + 1, read.error().text()));
    }
  }
  return std::move(*reached);
}

}  // namespace

std::vector<Printer> readable_printers(std::string_view text) {
  std::vector<Printer> out;
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) {
    if (!util::utf8::trim(text).empty()) log_unparsable(row::printers.key, "not a list of printers");
    return out;
  }
  for (std::size_t i = 0; i < parsed->size(); ++i)
    if (auto printer = readable_printer((*parsed)[i], i)) out.push_back(std::move(*printer));
  return out;
}

Read<std::vector<Printer>> printers(SQLite::Database& db) {
  auto text = TRY(value(db, row::printers.key));
  if (!text) return std::vector<Printer>{};
  return readable_printers(*text);
}

Read<std::optional<Printer>> printer(SQLite::Database& db, std::string_view id) {
  auto all = TRY(printers(db));
  const auto found = std::ranges::find(all, id, &Printer::id);
  if (found == all.end()) return std::optional<Printer>{};
  return std::optional<Printer>{std::move(*found)};
}

std::expected<std::vector<Printer>, std::string> parse_printers(std::string_view text) {
  return read_document_text<std::vector<Printer>>(text);
}

}  // namespace corvanto::config
