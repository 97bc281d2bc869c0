// A delivery booked against an issued order: checked line by line against what the order still
// expects, booked into stock as a plain delivery would be, and recorded as the order's receipt.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>
#include <map>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "db/statement_cache.hpp"
#include "engine/inventory/inventory.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "engine/purchasing/refusals.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"

namespace corvanto::engine::purchasing {

namespace {

// One column of a unit's row, NULL as none; a unit without a row is a storage error, not a
// refusal: the order names only units it was checked against.
Result<std::optional<std::string>> unit_measure(SQLite::Database& conn, const std::string& id) {
  return db::guard([&]() -> db::Result<std::optional<std::string>> {
    db::KeptStatement kept(conn, "SELECT unit FROM stock_units WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::unexpected(db::Error::other("no stock unit " + id, 12));
    if (q.getColumn(0).isNull()) return std::optional<std::string>{};
    return std::optional<std::string>{q.getColumn(0).getString()};
  });
}

Result<std::int64_t> unit_on_hand(SQLite::Database& conn, const std::string& id) {
  return db::guard([&]() -> db::Result<std::int64_t> {
    db::KeptStatement kept(conn, "SELECT on_hand_milli FROM stock_units WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::unexpected(db::Error::other("no stock unit " + id, 12));
    return q.getColumn(0).isNull() ? std::int64_t{0} : q.getColumn(0).getInt64();
  });
}

bool safe(std::int64_t v, std::int64_t low) { return v >= low && v <= kSafe; }

}  // namespace

Result<Drafts> receive(Context& ctx, const records::PurchaseReceive& payload) {
  const auto order = TRY(require_order(ctx.conn, payload.purchase_order_id, payload.expected_revision));
  if (order.status != records::PurchaseStatus::Issued)
    return refuse(Code::IllegalState, "receive against an issued purchase order");
  if (order.owner_scope && TRY(config::read(ctx.conn, config::row::purchasing_scope)) != order.owner_scope)
    return refuse(Code::IllegalState,
                  "this order belongs to a backoffice this venue no longer shares purchasing with");
  const auto stamp = TRY(money(ctx.conn));
  if (stamp.currency != order.currency || stamp.digits != order.currency_digits)
    return refuse(Code::Invariant, "purchase order currency differs from this stock ledger");

  // The receipts are read once for the whole delivery.
  std::optional<std::unordered_map<std::string, i128>> received;
  std::map<std::string, i128> this_delivery;  // by order line
  // By stock unit, in the order the units first appear.
  std::vector<std::pair<std::string, i128>> arriving;
  for (const auto& line : payload.lines) {
    const auto ordered = std::find_if(order.lines.begin(), order.lines.end(),
                                      [&](const auto& l) { return l.id == line.purchase_line_id; });
    if (ordered == order.lines.end()) return refuse(Code::Invariant, "no such purchase line");
    const auto& delivery = line.delivery;
    if (delivery.stock_unit_id != ordered->stock_unit_id || delivery.brand ||
        delivery.catalog_item_id)
      return refuse(Code::Invariant, "delivery must name the purchase line's stock unit");
    if (!safe(delivery.qty_milli, 1) ||
        (delivery.unit_cost_minor && !safe(*delivery.unit_cost_minor, 0)) ||
        (delivery.pack_cost_minor && !safe(*delivery.pack_cost_minor, 0)))
      return refuse(Code::Invariant, "invalid delivery quantity or cost");
    TRY(bounded_quote(delivery.qty_milli, delivery.unit_cost_minor, delivery.pack_milli,
                      delivery.pack_cost_minor));
    if (TRY(unit_measure(ctx.conn, ordered->stock_unit_id)) != ordered->measure)
      return refuse(Code::Invariant, "stock measure differs from the issued order");
    auto& running = this_delivery[ordered->id];
    running += delivery.qty_milli;
    // Each delivery line is a safe integer, so 200 of them never leave 128 bits; leaving 64 is
    // what the ledger refuses.
    if (running > std::numeric_limits<std::int64_t>::max())
      return refuse(Code::Invariant, "quantity overflow");
    if (!received)
      received = corvanto::purchasing::received_by_line(
          TRY(corvanto::purchasing::receipts(ctx.conn, order.id)));
    const auto before = received->find(ordered->id);
    const i128 already = before == received->end() ? 0 : before->second;
    // A total past the exact range cannot be trusted to compare, so it counts as too much.
    if (already > kSafe || running > i128{ordered->qty_milli} - already)
      return refuse(Code::Invariant, "delivery exceeds the outstanding purchase quantity");
    const auto unit = std::find_if(arriving.begin(), arriving.end(),
                                   [&](const auto& u) { return u.first == ordered->stock_unit_id; });
    if (unit == arriving.end())
      arriving.emplace_back(ordered->stock_unit_id, delivery.qty_milli);
    else
      unit->second += delivery.qty_milli;
  }
  constexpr i128 kExact = i128{1} << 53;
  for (const auto& [id, qty] : arriving) {
    const i128 after = qty + TRY(unit_on_hand(ctx.conn, id));
    if (after >= kExact || after <= -kExact)
      return refuse(Code::Invariant, "stock quantity exceeds the supported range");
  }

  records::InventoryReceivePayload stock;
  stock.reference = payload.reference;
  stock.lines.reserve(payload.lines.size());
  for (const auto& line : payload.lines) stock.lines.push_back(line.delivery);
  TRY(inventory::require_writer(ctx));
  auto drafts = TRY(inventory::inventory_receive(ctx, stock));

  records::PurchaseReceipt receipt;
  receipt.receive_id = drafts.front().payload.at("receiveId").get<std::string>();
  receipt.purchase_order_id = order.id;
  receipt.purchase_revision = order.revision;
  receipt.owner_scope = order.owner_scope;
  receipt.currency = order.currency;
  receipt.currency_digits = order.currency_digits;
  receipt.reference = payload.reference;
  receipt.lines = payload.lines;
  receipt.received_by_staff_id = ctx.actor();
  drafts.push_back(std::move(draft(receipt).front()));
  return drafts;
}

}  // namespace corvanto::engine::purchasing
