#pragma once
// Reading a JSON document setting: absent and unparsable both read as nothing, the latter
// with the "does not parse" error line.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/store.hpp"
#include "util/try.hpp"

namespace corvanto::config {

template <class Parse>
auto read_document(SQLite::Database& db, std::string_view key, Parse parse)
    -> Read<std::optional<typename decltype(parse(std::string_view{}))::value_type>> {
  using T = typename decltype(parse(std::string_view{}))::value_type;
  auto text = TRY(value(db, key));
  if (!text) return std::optional<T>{};
  auto parsed = parse(std::string_view(*text));
  if (!parsed) {
    log_unparsable(key, parsed.error());
    return std::optional<T>{};
  }
  return std::optional<T>{std::move(*parsed)};
}

}  // namespace corvanto::config
