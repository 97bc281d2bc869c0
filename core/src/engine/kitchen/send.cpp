// Sending an order's pending lines to the kitchen, and the rush mark on an order.
#include "engine/kitchen/send.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "engine/payload.hpp"
#include "catalog/lookup.hpp"
#include "config/routing.hpp"
#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "engine/orders/orders.hpp"
#include "permissions/authorize.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::kitchen {
namespace {

using records::RejectionCode;

// What a send reads of a line: the order's full line read also sums each line's modifiers and
// returns, which a send never looks at.
struct PendingLine {
  // Ids are unique text, so they serve as the tie-break when sorting lines and as the key of the
  // holds map.
  std::string id;
  std::string catalog_item_id;
  std::string brand;
  // Empty for a line in no course. Such lines are chosen by with_uncoursed and share a ticket only
  // with other uncoursed lines.
  std::optional<std::int64_t> course;
  // Empty unless an outside system added the line. When it is set, prep_area must be set too or
  // the line is left out of the send.
  std::optional<std::string> source;
  std::optional<std::string> prep_area;
  std::string created_at;
};

// One future ticket: the station and course together are its key, and the ids stay in line order
// because lines are appended as they are met.
struct TicketGroup {
  std::optional<std::int64_t> course;
  std::string station;
  std::vector<std::string> order_item_ids;
};

// In line order: created_at, then id (sorted here: the order's index cannot serve that ORDER BY,
// and a sorter costs more than a handful of lines). Every later step keeps it.
db::Result<std::vector<PendingLine>> pending_lines(Context& ctx, const std::string& order_id) {
  return db::guard([&] {
    db::KeptStatement kept(ctx.conn,
                           "SELECT id, catalog_item_id, brand, course, source, prep_area, created_at "
                           "FROM order_items WHERE order_id = ?1 AND status = 'pending'");
    auto& q = *kept;
    q.bind(1, order_id);
    std::vector<PendingLine> lines;
    while (q.executeStep())
      lines.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                       q.getColumn(2).getString(), db::optional_int64(q.getColumn(3)),
                       db::optional_text(q.getColumn(4)), db::optional_text(q.getColumn(5)),
                       q.getColumn(6).getString()});
    // Lines added at the same instant would otherwise come out in no fixed order, since this sort
    // is not stable. Comparing the id as well gives the same tickets for the same rows.
    std::ranges::sort(lines, [](const PendingLine& a, const PendingLine& b) {
      return std::tie(a.created_at, a.id) < std::tie(b.created_at, b.id);
    });
    return lines;
  });
}

// With courses {1, 2}, a line in course 2 is chosen, one in course 3 is not, and one without a
// course only if with_uncoursed is set. An empty list is not the same as no list: it chooses no
// coursed line at all.
bool chosen_by_courses(const PendingLine& line, const records::OrderSendPayload& payload) {
  if (!payload.courses) return true;
  if (!line.course) return payload.with_uncoursed;
  return std::ranges::find(*payload.courses, *line.course) != payload.courses->end();
}

// A line an outside system added without saying where it is made never reaches a station.
bool kitchen_makes(const PendingLine& line) { return !line.source || line.prep_area; }

// Anything but a found item becomes an empty result, so a line whose item has left the catalog can
// still be sent, without a hold or a section. A failed read is still passed up as an error.
db::Result<std::optional<catalog::FrozenItem>> frozen_item(Context& ctx, std::string_view brand,
                                                           std::string_view catalog_item_id) {
  auto outcome = TRY(catalog::lookup(ctx.conn, std::string(brand), std::string(catalog_item_id),
                                     &ctx.statements));
  if (auto* found = std::get_if<catalog::Found>(&outcome)) return std::move(found->item);
  return std::nullopt;
}

// Every dish of one send finishes with the slowest: a quicker dish waits the difference. Lines
// without prep minutes neither wait nor count towards the slowest.
Result<std::map<std::string, std::int64_t>> send_holds(Context& ctx,
                                                       const std::vector<PendingLine>& lines) {
  // The pointers refer into the caller's vector, which must not be changed while the candidates
  // are in use.
  std::vector<std::pair<const PendingLine*, std::int64_t>> candidates;
  for (const auto& line : lines) {
    auto item = TRY(frozen_item(ctx, line.brand, line.catalog_item_id));
    if (item && item->prep_minutes) candidates.emplace_back(&line, *item->prep_minutes);
  }
  std::map<std::string, std::int64_t> holds;
  // Taking the maximum of an empty range is undefined, so this return has to come first.
  if (candidates.empty()) return holds;
  const std::int64_t longest =
      std::ranges::max(candidates, {}, [](const auto& c) { return c.second; }).second;
  // With 12, 5 and 12 minutes, only the 5-minute line gets an entry, of 12 - 5 = 7. The slowest
  // lines get none, so a missing entry means no wait.
  for (const auto& [line, minutes] : candidates)
    if (minutes < longest) holds[line->id] = longest - minutes;
  return holds;
}

}  // namespace

// Chooses the lines first, then routes each to a station, gathers them by station and course, and
// makes one draft per group. Nothing is written on the way, so an error at a later line leaves no
// half-sent order.
Result<Drafts> order_send(Context& ctx, const records::OrderSendPayload& payload) {
  TRY(orders::require_open_order(ctx.conn, payload.order_id));

  auto lines = TRY(pending_lines(ctx, payload.order_id));
  // Removing lines before the holds are worked out matters: a slow dish in a course that is not
  // being sent must not delay the others.
  std::erase_if(lines, [&](const PendingLine& line) {
    return !chosen_by_courses(line, payload) || !kitchen_makes(line);
  });
  // Reached also when lines are pending but all were filtered out. Naming courses asks for
  // something definite, so finding none is refused, while a plain send with nothing to do succeeds
  // with no drafts.
  if (lines.empty()) {
    if (payload.courses) return std::unexpected(invariant("no pending line in those courses"));
    return Drafts{};
  }

  // Read once and used for every line, so the whole send is routed by the same settings.
  const auto stations = TRY(config::stations(ctx.conn));
  const auto rules = TRY(config::routing(ctx.conn));
  const bool timing = TRY(config::item_timing_on(ctx.conn));

  // Worked out over all chosen lines before they are grouped, so a quick dish at one station waits
  // for a slow one at another. With timing off the map stays empty and no ticket carries holds.
  std::map<std::string, std::int64_t> holds;
  if (timing) holds = TRY(send_holds(ctx, lines));

  // The database argument is ignored because frozen_item reads through ctx. The lambda holds ctx
  // by reference and must not outlive this call. An item that is not found has no section, which
  // is not an error.
  const config::SectionLookup section_of =
      [&ctx](SQLite::Database&, std::string_view brand,
             std::string_view item_id) -> config::Read<std::optional<std::string>> {
    auto item = TRY(frozen_item(ctx, brand, item_id));
    if (!item) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(item->section_id));
  };

  // A send makes few groups: a linear search finds a line's group.
  std::vector<TicketGroup> groups;
  for (const auto& line : lines) {
    std::optional<std::string_view> prep_area;
    if (line.prep_area) prep_area = *line.prep_area;
    auto station = TRY(config::line_station(ctx.conn, rules, stations, line.catalog_item_id,
                                            line.brand, prep_area, section_of));
    // Two empty courses compare equal, so uncoursed lines for one station share a ticket. Lines
    // (grill, 1), (bar, none), (grill, 1) give two groups, with the first and third line together.
    auto group = std::ranges::find_if(groups, [&](const TicketGroup& g) {
      return g.station == station && g.course == line.course;
    });
    if (group == groups.end())
      groups.push_back({line.course, std::move(station), {line.id}});
    else
      group->order_item_ids.push_back(line.id);
  }

  Drafts drafts;
  drafts.reserve(groups.size());
  for (auto& group : groups) {
    // The ticket's id is made here, before anything is stored. The group's ids are moved into the
    // payload, so the loop below must read them from fired and not from group.
    records::TicketFiredPayload fired{util::uuid_v7(), std::move(group.station), group.course,
                                      std::move(group.order_item_ids), ctx.actor(), {}};
    for (const auto& id : fired.order_item_ids)
      if (auto hold = holds.find(id); hold != holds.end())
        fired.holds.push_back({id, hold->second});
    drafts.push_back(draft(payload.order_id, fired));
  }
  return drafts;
}

// ---------------------------------------------------------------------------------------------
// Rush

Result<void> require_order_write(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  return {};
}

// Only a real change is accepted: setting a mark that is set, or clearing one that is not, is
// refused and records no event.
Result<Drafts> order_set_rush(Context& ctx,
                              const records::OrderSetRushPayload& payload) {
  const auto row = TRY(orders::require_order(ctx.conn, payload.order_id));
  if (row.status == "voided")
    return std::unexpected(
        reject(RejectionCode::IllegalState, fmt::format("order {} is voided", payload.order_id)));
  if (payload.rush && row.rush)
    return std::unexpected(reject(RejectionCode::IllegalState, "the order is already a rush"));
  if (!payload.rush && !row.rush)
    return std::unexpected(reject(RejectionCode::IllegalState, "the order is not a rush"));

  // Taking the mark off needs nothing of the kitchen.
  if (payload.rush) {
    // An order with no tickets and one whose tickets are all served both count 0, and neither can
    // be rushed. COUNT(*) gives a row even when nothing matches, so the result of the step needs
    // no check.
    const auto unserved = TRY(db::guard([&] {
      SQLite::Statement q(ctx.conn,
                          "SELECT COUNT(*) FROM kds_tickets WHERE order_id = ?1 AND "
                          "status != 'served'");
      q.bind(1, payload.order_id);
      q.executeStep();
      return q.getColumn(0).getInt64();
    }));
    if (unserved == 0)
      return std::unexpected(
          reject(RejectionCode::IllegalState, "nothing of this order is in the kitchen"));
  }

  records::OrderRushSetPayload set{payload.rush, ctx.actor()};
  return Drafts{draft(payload.order_id, set)};
}

}  // namespace corvanto::engine::kitchen
