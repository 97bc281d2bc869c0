/*
 * Reads the waybill defaults from stored JSON, starting from the struct's own defaults and
 * overwriting only the members that prove usable, so the caller gets a complete value even for
 * unreadable text.
 */
#include "config/b2b.hpp"

#include "records/json_text.hpp"

namespace corvanto::config {

B2bWaybillDefaults parse_b2b_waybill_defaults(std::string_view text) {
  B2bWaybillDefaults defaults;
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return defaults;
  // Leaves the target untouched on a missing, non-integer or out-of-range member: a waybillType of
  // 7, or the text "2", keeps 3.
  const auto in_range = [&](const char* name, std::int64_t low, std::int64_t high, std::int64_t& into) {
    const auto found = parsed->find(name);
    if (found == parsed->end() || !found->is_number_integer()) return;
    const auto value = found->get<std::int64_t>();
    if (value >= low && value <= high) into = value;
  };
  in_range("waybillType", 1, 6, defaults.waybill_type);
  in_range("transId", 1, 3, defaults.trans_id);
  const auto start = parsed->find("startAddress");
  if (start != parsed->end() && start->is_string()) defaults.start_address = start->get<std::string>();
  return defaults;
}

}  // namespace corvanto::config
