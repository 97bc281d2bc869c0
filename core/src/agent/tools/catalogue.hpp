#pragma once
// The assistant's fixed catalogue of read-only tools, what tools/list shows a given person, and
// the small readers every tool shares: arguments, dates, limits and the scope of an answer.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "permissions/permission.hpp"

namespace corvanto::agent::tools {

using Json = nlohmann::json;
// A tool's value, or the sentence the assistant is shown instead.
using Answer = std::expected<Json, std::string>;

struct Tool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  Json input_schema;
  std::optional<Permission> permission;
};

// The 21 tools, always in the same order.
const std::vector<Tool>& table();

// tools/list for this person: every tool without a permission, and those whose permission the
// person holds; a failed read of the person's permissions hides the guarded ones.
Json list(SQLite::Database& conn, std::string_view staff_id);
Json entry(const Tool& tool);

Json no_args();
Json date_schema();
Json range_schema();

std::optional<std::string> opt_str(const Json& args, std::string_view key);
std::expected<std::string, std::string> req_str(const Json& args);
// Accepts only the YYYY-MM-DD shape (digits and two dashes); a month 13 passes and matches nothing.
std::expected<std::string, std::string> business_date(std::string_view value, std::string_view key);
std::expected<std::string, std::string> date_arg(const Json& args, SQLite::Database& conn);
std::expected<std::pair<std::string, std::string>, std::string> range_args(const Json& args,
                                                                        SQLite::Database& conn);
std::int64_t opt_limit(const Json& args, std::int64_t fallback, std::int64_t maximum);

Json date_scope(const std::string& date, std::size_t rows, std::string_view noun);
Json range_scope(const std::string& from, const std::string& to, std::size_t rows, std::string_view noun);
std::string search_scope_sentence(const std::optional<std::string>& from, const std::optional<std::string>& to,
                                  bool open_only, const std::optional<std::string>& query,
                                  const std::optional<std::string>& customer_id, std::size_t rows,
                                  bool truncated);

// A JSON string literal with its quotes, as the assistant's sentences quote what it sent.
std::string quote_text(std::string_view text);

}  // namespace corvanto::agent::tools
