/*
 * Rebuilds the offline orders from the rows of offline_commands for display. order_views loads the
 * rows in seq order, groups them by local order id and has add_row fold each one into its order's
 * view: an open fills in the order's own details, a line adds an item and a send sets the kitchen
 * flag. Orders come out in the sequence of their first rows, and replayed ones drop out after a
 * while.
 */
#include "offline/views.hpp"

#include <algorithm>
#include <map>

#include <SQLiteCpp/Statement.h>

#include "catalog/lookup.hpp"
#include "db/nullable.hpp"
#include "records/command.hpp"
#include "records/stamped.hpp"
#include "util/log.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::offline {
namespace {

using records::Json;

auto views_log() { return util::logger("corvanto_pos_core::offline"); }

// What the views read of a buffered "order.open" and "item.add", leniently: the buffer keeps the
// command as the screen sent it, and a member of another shape counts as absent.
struct BufferedOpen {
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  // Kept as raw JSON and judged later by whole_count.
  std::optional<Json> guest_count;
};

constexpr auto describe(records::Tag<BufferedOpen>) {
  using namespace records;
  using R = BufferedOpen;
  return record<R>("BufferedOpen", skip_unknown, field("tableId", &R::table_id).defaulted(),
                   field("tabName", &R::tab_name).defaulted(),
                   field("guestCount", &R::guest_count).defaulted());
}

struct BufferedModifier {
  std::int64_t price_delta_minor = 0;
};

constexpr auto describe(records::Tag<BufferedModifier>) {
  using namespace records;
  return record<BufferedModifier>("BufferedModifier", skip_unknown,
                                  field("priceDeltaMinor", &BufferedModifier::price_delta_minor).defaulted());
}

struct BufferedLine {
  std::string catalog_item_id;
  std::string brand;
  std::int64_t qty = 1;
  std::int64_t unit_price_minor = 0;
  std::vector<BufferedModifier> modifiers;
};

constexpr auto describe(records::Tag<BufferedLine>) {
  using namespace records;
  using R = BufferedLine;
  return record<R>("BufferedLine", skip_unknown,
                   field("catalogItemId", &R::catalog_item_id).defaulted(),
                   field("brand", &R::brand).defaulted(), field("qty", &R::qty).defaulted(),
                   field("unitPriceMinor", &R::unit_price_minor).defaulted(),
                   field("modifiers", &R::modifiers).defaulted());
}

// One stored row of offline_commands.
struct Row {
  std::string local_order_id;
  std::string command;
  std::string status;
  std::optional<std::string> error;
  std::optional<std::string> order_id;
  std::optional<std::string> replayed_at;
  std::optional<std::string> rejection;
  std::optional<std::string> price_list_id;
  std::optional<std::string> charges;
};

// A recorded text read as T, or none with a warning: one damaged row must not hide the others.
template <class T>
std::optional<T> read_stored(const std::optional<std::string>& text, std::string_view what,
                             std::string_view local_order_id) {
  // A null column is an ordinary absence and logs nothing; only text that fails to read is warned
  // about.
  if (!text) return std::nullopt;
  auto read = records::read_text<T>(*text);
  if (read) return std::move(*read);
  views_log()->warn("offline order {}: its {} does not read: {}", local_order_id, what,
                    read.error().text());
  return std::nullopt;
}

// Accepts whole numbers from 0 to INT64_MAX: 4 gives 4, while -1, 2.5 and the text "4" give none.
std::optional<std::int64_t> whole_count(const std::optional<Json>& value) {
  if (!value) return std::nullopt;
  // Checked first because is_number_integer holds for unsigned values as well, and one above
  // INT64_MAX would not fit the signed read below.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    return n >= 0 ? std::optional(n) : std::nullopt;
  }
  return std::nullopt;
}

std::vector<OfflineChargeView> charge_views(const std::vector<records::StampedCharge>& stamped) {
  std::vector<OfflineChargeView> out;
  out.reserve(stamped.size());
  for (const auto& c : stamped)
    out.push_back({c.charge_id, c.label, c.kind, c.basis, c.percent_bp, c.amount_minor});
  return out;
}

// An item the lookup does not find is shown by its catalog id. A lookup that fails is passed on as
// an error and ends the whole listing.
db::Result<std::string> item_name(SQLite::Database& conn, const BufferedLine& line) {
  auto found = TRY(catalog::lookup(conn, line.brand, line.catalog_item_id));
  if (const auto* item = std::get_if<catalog::Found>(&found)) return item->item.name;
  return line.catalog_item_id;
}

// qty × (unit price + the modifiers' deltas); an amount no till could ring up reads as 0.
std::int64_t line_total(const BufferedLine& line, std::string_view local_order_id) {
  // Once an addition overflows, unit stays empty and the remaining modifiers are skipped. For a
  // quantity of 2 at 850 with modifiers of +100 and -50, unit goes 850, 950, 900 and the total is
  // 1800.
  std::optional<std::int64_t> unit = line.unit_price_minor;
  for (const auto& m : line.modifiers)
    if (unit) unit = util::money::checked_add(*unit, m.price_delta_minor);
  auto total = unit ? util::money::checked_mul(line.qty, *unit) : std::nullopt;
  if (!total) views_log()->warn("offline order {}: a line's total overflows", local_order_id);
  return total.value_or(0);
}

// An order while its rows are being folded in. The latest replay time is needed only to decide
// whether the order is still listed, so it stays outside the view.
struct Building {
  OfflineOrderView view;
  std::optional<util::Instant> latest_replay;
};

// Errors, status and replay time are taken before the command is read, so a row with a damaged
// command still counts towards them and adds nothing else. Parts of the row are moved into the
// view, so it must not be used again afterwards.
db::Result<void> add_row(SQLite::Database& conn, Building& building, Row& row) {
  OfflineOrderView& view = building.view;
  if (row.error) view.errors.push_back(*row.error);
  // Rejected outranks pending, and pending outranks the "replayed" that order_views starts with,
  // whatever order the rows come in: replayed, rejected, pending ends as rejected.
  if (row.status == "rejected")
    view.status = "rejected";
  else if (row.status == "pending" && view.status != "rejected")
    view.status = "pending";
  // Keeps the latest time among the order's rows; one that does not parse is passed over.
  if (row.replayed_at)
    if (auto at = util::parse_rfc3339(*row.replayed_at))
      if (!building.latest_replay || *at > *building.latest_replay) building.latest_replay = *at;

  auto command = read_stored<records::Command>(row.command, "command", row.local_order_id);
  if (!command) return {};
  auto refusal = read_stored<records::Rejection>(row.rejection, "refusal", row.local_order_id);
  if (command->type == "order.open") {
    // An open whose payload does not read still leaves the order listed, just without table, tab
    // name or guest count.
    auto open = records::read<BufferedOpen>(command->payload).value_or(BufferedOpen{});
    view.table_id = std::move(open.table_id);
    view.tab_name = std::move(open.tab_name);
    view.guest_count = whole_count(open.guest_count);
    view.order_id = std::move(row.order_id);
    view.price_list_id = std::move(row.price_list_id);
    auto stamped =
        read_stored<std::vector<records::StampedCharge>>(row.charges, "charges", row.local_order_id);
    view.charges = stamped ? charge_views(*stamped) : std::vector<OfflineChargeView>{};
    // A refused open or send is reported on the order itself, while a refused line carries its
    // refusal on its own item.
    if (refusal) view.refusals.push_back(std::move(*refusal));
  } else if (command->type == "order.send") {
    // Set by the presence of a send, whether that row is pending, replayed or rejected.
    view.sent_to_kitchen = true;
    if (refusal) view.refusals.push_back(std::move(*refusal));
  } else if (command->type == "item.add") {
    // A payload that does not read becomes one item with an empty id at price 0, so the line still
    // shows up in the order.
    auto line = records::read<BufferedLine>(command->payload).value_or(BufferedLine{});
    view.items.push_back({TRY(item_name(conn, line)), line.qty, line.unit_price_minor,
                          line_total(line, row.local_order_id), std::move(refusal)});
  }
  return {};
}

}  // namespace

db::Result<std::vector<OfflineOrderView>> order_views(SQLite::Database& conn, util::Instant now) {
  // All rows are copied out first, so this query is finished before item_name looks up the catalog
  // on the same connection.
  auto rows = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT local_order_id, command, status, error, order_id, replayed_at, "
                        "rejection, price_list_id, charges FROM offline_commands ORDER BY seq");
    std::vector<Row> out;
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                     db::optional_text(q.getColumn(3)), db::optional_text(q.getColumn(4)),
                     db::optional_text(q.getColumn(5)), db::optional_text(q.getColumn(6)),
                     db::optional_text(q.getColumn(7)), db::optional_text(q.getColumn(8))});
    return out;
  }));

  std::vector<Building> views;
  std::map<std::string, std::size_t, std::less<>> index;
  for (Row& row : rows) {
    // Maps to a position and not to a pointer, because views may move its elements as it grows.
    // The first row of an order claims the next free position; later rows get the one already
    // stored.
    auto [at, fresh] = index.try_emplace(row.local_order_id, views.size());
    if (fresh) {
      views.emplace_back();
      views.back().view.local_order_id = row.local_order_id;
      views.back().view.status = "replayed";
    }
    TRY(add_row(conn, views[at->second], row));
  }

  std::vector<OfflineOrderView> out;
  for (Building& b : views) {
    // Pending and rejected orders stay listed whatever their age. A replayed one needs both a
    // master order id and a replay time, and is left out once more than kReplayedListedFor has
    // passed since its latest row was replayed; at exactly that age it is still shown.
    if (b.view.status == "replayed" &&
        (!b.view.order_id || !b.latest_replay || now - *b.latest_replay > kReplayedListedFor))
      continue;
    out.push_back(std::move(b.view));
  }
  return out;
}

}  // namespace corvanto::offline
