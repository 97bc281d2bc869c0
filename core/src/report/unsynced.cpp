#include "report/unsynced.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::report {

namespace {

using records::Json;

std::string text_field(const Json& payload, const char* key) {
  if (!payload.is_object()) return {};
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::int64_t number_field(const Json& payload, const char* key) {
  if (!payload.is_object()) return 0;
  const auto it = payload.find(key);
  if (it == payload.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(n);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

std::string money(const Json& payload, const char* key) { return fmt::format("{}m", number_field(payload, key)); }

bool char_boundary(const std::string& text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The hours, minutes and seconds of an RFC 3339 time; anything shorter, or cut inside a
// character, whole.
std::string time_of(const std::string& created_at) {
  if (created_at.size() >= 19 && char_boundary(created_at, 11) && char_boundary(created_at, 19))
    return created_at.substr(11, 8);
  return created_at;
}

std::string options_of(const Json& payload) {
  const auto it = payload.is_object() ? payload.find("modifiers") : payload.end();
  if (!payload.is_object() || it == payload.end() || !it->is_array() || it->empty()) return "as it comes";
  std::string out;
  for (const auto& modifier : *it) {
    if (!out.empty()) out += ", ";
    if (text_field(modifier, "kind") == "remove") out += "NO ";
    out += text_field(modifier, "name");
  }
  return out;
}

std::string describe_event(const records::Event& event) {
  const Json& p = event.payload;
  const std::string& kind = event.type;
  if (kind == "item.added")
    return fmt::format("{}× {} = {}", number_field(p, "qty"), text_field(p, "name"), money(p, "lineTotalMinor"));
  if (kind == "item.voided")
    return fmt::format("{} voided ({}), -{}", text_field(p, "orderItemId"), text_field(p, "reason"), money(p, "amountMinor"));
  if (kind == "item.comped") return fmt::format("comped ({}), -{}", text_field(p, "reason"), money(p, "amountMinor"));
  if (kind == "item.removed")
    return fmt::format("{}× {} removed before firing, -{}", number_field(p, "qty"), text_field(p, "name"),
                       money(p, "amountMinor"));
  if (kind == "item.qty_changed")
    return fmt::format("qty → {}, line {}", number_field(p, "qty"), money(p, "lineTotalMinor"));
  if (kind == "item.modifiers_changed")
    return fmt::format("options → {}, line {}", options_of(p), money(p, "lineTotalMinor"));
  if (kind == "discount.applied") return fmt::format("discount -{} ({})", money(p, "amountMinor"), text_field(p, "reason"));
  if (kind == "order.opened") {
    const std::string table = text_field(p, "tableId");
    const std::string place = table.empty() ? text_field(p, "tabName") : "table " + table;
    return fmt::format("{} {} (by {})", text_field(p, "orderType"), place, text_field(p, "openedByStaffId"));
  }
  if (kind == "order.closed") return "closed, total " + money(p, "totalMinor");
  if (kind == "order.voided") return fmt::format("order voided ({})", text_field(p, "reason"));
  if (kind == "order.written_off") return fmt::format("written off {} ({})", money(p, "amountMinor"), text_field(p, "reason"));
  if (kind == "order.transferred") {
    const std::string reason = text_field(p, "reason");
    return fmt::format("handed over {} → {}{}", text_field(p, "fromStaffId"), text_field(p, "toStaffId"),
                       reason.empty() ? std::string() : " (" + reason + ")");
  }
  if (kind == "ticket.fired") return "fired to " + text_field(p, "station");
  try {
    return records::write_text(p);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

db::Result<std::vector<records::Event>> unsynced_events(SQLite::Database& conn, std::int64_t epoch,
                                                        std::int64_t after_seq) {
  std::optional<SQLite::Statement> q;
  TRY(db::guard([&] {
    q.emplace(conn,
              "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, created_at "
              "FROM order_events WHERE epoch = ?1 AND seq > ?2 ORDER BY seq");
    q->bind(1, epoch);
    q->bind(2, after_seq);
  }));
  return engine::rows_to_events(*q);
}

std::string render_unsynced(const std::vector<records::Event>& events, std::int64_t epoch, std::int64_t after_seq) {
  std::string out;
  out += "UNSYNCED ORDERS REPORT\n";
  out += fmt::format("Lost writes from this device (old master), epoch {}, after seq {}.\n", epoch, after_seq);
  out += "These events were accepted here during the partition and were NEVER applied by the new master.\n";
  out += "Re-key what still matters on the new master; this file is the only record.\n";
  out += fmt::format("{} event(s) total.\n", events.size());
  out += "\n";

  // Groups in the order of their first event; the events of no order make one group.
  std::vector<std::optional<std::string>> groups;
  for (const auto& e : events)
    if (std::find(groups.begin(), groups.end(), e.order_id) == groups.end()) groups.push_back(e.order_id);
  for (const auto& group : groups) {
    out += group ? "── Order " + *group + " ──\n" : std::string("── Venue-level events ──\n");
    for (const auto& e : events) {
      if (e.order_id != group) continue;
      out += fmt::format("  {}  {:<20} {}\n", time_of(e.created_at), e.type, describe_event(e));
    }
    out += "\n";
  }
  return out;
}

std::string unsynced_file_name(std::int64_t epoch, std::int64_t unix_seconds) {
  return fmt::format("unsynced-orders-epoch{}-{}.txt", epoch, std::max<std::int64_t>(0, unix_seconds));
}

}  // namespace corvanto::report
