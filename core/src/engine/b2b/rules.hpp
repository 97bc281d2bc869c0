#pragma once
// The rules of a revenue-service document that need no database: whether its lines add up, what
// makes two requests the same document, and which statuses still stand.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvanto::engine::b2b {

// The gross total when every line of the draft's `lines` carries a whole, non-negative amount
// and they add up to it; else the sentence staff read. An empty `lines` passes only when allowed
// (a correction that cancels everything) and the total is 0.
std::expected<std::int64_t, std::string> check_totals(std::string_view draft, std::int64_t gross_total,
                                                      bool allow_empty);

// The JSON parser's description of a fault, without its exception's name.
std::string_view parser_words(std::string_view what);

// "<kind>:<subject>:<count>", nothing escaped.
std::string idempotency_key(std::string_view kind, std::string_view subject, std::int64_t count);

// A live document still stands: asking for it again answers it instead of queueing another.
bool is_live(std::string_view status);

}  // namespace corvanto::engine::b2b
