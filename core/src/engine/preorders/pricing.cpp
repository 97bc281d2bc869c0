// Taking and changing a pre-order: the header checked and cleaned, the price list chosen for a
// take-away now, and each line priced against the menu unless it comes back as it was stored.
#include <chrono>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/money.hpp"
#include "config/pricing.hpp"
#include "config/store.hpp"
#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "engine/preorders/preorders.hpp"
#include "permissions/authorize.hpp"
#include "queries/pre_orders.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::preorders {

using records::PreOrderFields;
using records::PreOrderLine;
using records::PreOrderLineInput;
using records::RejectionCode;

Result<void> require_preorders_on(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::preorders_enabled)))
    return {};
  return std::unexpected(invariant("the pre-orders module is switched off for this venue"));
}

Result<void> require_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::PreordersWrite));
  return require_preorders_on(ctx.conn);
}

Result<void> require_on(Context& ctx) { return require_preorders_on(ctx.conn); }

Result<PreOrderRow> require_open_pre_order(SQLite::Database& conn,
                                           const std::string& pre_order_id) {
  struct Stored {
    std::string status;
    PreOrderRow row;
  };
  auto stored = TRY(db::guard([&]() -> std::optional<Stored> {
    SQLite::Statement q(conn,
                        "SELECT status, number, customer_id, pickup_at, note, total_minor, "
                        "price_list_id FROM pre_orders WHERE id = ?1");
    q.bind(1, pre_order_id);
    if (!q.executeStep()) return std::nullopt;
    auto opt = [&](int column) -> std::optional<std::string> {
      if (q.getColumn(column).isNull()) return std::nullopt;
      return q.getColumn(column).getString();
    };
    Stored s;
    s.status = q.getColumn(0).getString();
    s.row.number = q.getColumn(1).getInt64();
    s.row.customer_id = opt(2);
    s.row.pickup_at = q.getColumn(3).getString();
    s.row.note = opt(4);
    s.row.total = q.getColumn(5).getInt64();
    s.row.price_list_id = opt(6);
    return s;
  }));
  if (!stored)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("pre-order {} not found", pre_order_id)));
  if (stored->status != "open")
    return std::unexpected(illegal_state(fmt::format("this pre-order is {}", stored->status)));
  stored->row.held = TRY(queries::pre_order_held(conn, pre_order_id));
  return stored->row;
}

Result<std::vector<PreOrderLine>> pre_order_lines(SQLite::Database& conn,
                                                  const std::string& pre_order_id) {
  return TRY(queries::pre_order_lines(conn, pre_order_id));
}

namespace {

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t(util::utf8::trim(*text));
  if (t.empty()) return std::nullopt;
  return t;
}

// The same instant in UTC, whole seconds, "Z".
std::string utc_seconds(util::Instant at) {
  std::string text = util::rfc3339_millis(std::chrono::floor<std::chrono::seconds>(at));
  return text.substr(0, text.size() - 5) + "Z";  // drops ".000Z"
}

// An RFC 3339 date and time: "T" between them and an offset after ("Z" or ±HH:MM).
bool has_offset(std::string_view text) {
  if (text.size() < 20 || (text[10] != 'T' && text[10] != 't')) return false;
  if (text.back() == 'Z' || text.back() == 'z') return true;
  const auto sign = text.size() - 6;
  return (text[sign] == '+' || text[sign] == '-') && text[sign + 3] == ':';
}

struct CustomerPricing {
  std::optional<std::string> kind;
  std::optional<std::string> group_id;
};

Result<std::optional<std::string>> customer_phone(SQLite::Database& conn, const std::string& id) {
  return TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT phone FROM customers WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
}

// A stored line matches a sent one on every figure the menu set; the note and the modifiers'
// names are the guest's words and are not compared.
bool matches(const PreOrderLineInput& sent, const PreOrderLine& stored) {
  if (sent.brand != stored.brand || sent.catalog_item_id != stored.catalog_item_id) return false;
  if (sent.qty != stored.qty || sent.unit_price_minor != stored.unit_price_minor ||
      sent.line_total_minor != stored.line_total_minor)
    return false;
  if (stored.qty_milli) {
    if (sent.qty_milli != stored.qty_milli) return false;
  } else if (sent.qty_milli && *sent.qty_milli != sent.qty * 1000) {
    return false;
  }
  if (sent.modifiers.size() != stored.modifiers.size()) return false;
  for (std::size_t i = 0; i < sent.modifiers.size(); ++i) {
    const auto& a = sent.modifiers[i];
    const auto& b = stored.modifiers[i];
    if (a.group_id != b.group_id || a.modifier_id != b.modifier_id ||
        a.price_delta_minor != b.price_delta_minor ||
        a.kind.value_or("add") != b.kind.value_or("add"))
      return false;
  }
  return true;
}

EngineError stale(std::string message) { return reject(RejectionCode::Stale, std::move(message)); }

Result<PreOrderLine> price_line(SQLite::Database& conn, const PreOrderLineInput& sent,
                                std::optional<std::string> note,
                                const std::optional<config::PriceList>& price_list) {
  if (sent.unit_price_minor < 0) return std::unexpected(invariant("amounts must be non-negative"));
  if (sent.qty < 1) return std::unexpected(invariant("qty must be at least 1"));
  const auto item = TRY(lines::require_catalog_item(conn, sent.brand, sent.catalog_item_id));
  const std::int64_t menu_price =
      price_list ? price_list->price_for(sent.catalog_item_id, item.price_minor) : item.price_minor;
  if (menu_price != sent.unit_price_minor)
    return std::unexpected(stale(fmt::format("price mismatch for {}: sent {}, menu says {}",
                                             sent.catalog_item_id, sent.unit_price_minor,
                                             menu_price)));
  const std::int64_t deltas = TRY(lines::validate_modifiers(item, sent.catalog_item_id, menu_price,
                                                            sent.modifiers, price_list));
  const bool measured = item.measure.has_value();
  const std::int64_t qty_milli = TRY(lines::resolve_line_qty(measured, sent.qty, sent.qty_milli));
  const std::int64_t total =
      TRY(lines::line_total_milli(menu_price, deltas, qty_milli, item.price_basis));
  if (total != sent.line_total_minor)
    return std::unexpected(
        stale(fmt::format("line total mismatch for {}: sent {}, the menu makes it {}",
                          sent.catalog_item_id, sent.line_total_minor, total)));
  PreOrderLine line;
  line.brand = sent.brand;
  line.catalog_item_id = sent.catalog_item_id;
  line.name = item.name;
  line.qty = sent.qty;
  if (measured) {
    line.qty_milli = qty_milli;
    line.measure = item.measure;
    if (item.price_basis >= 2) line.price_basis = item.price_basis;
  }
  line.unit_price_minor = sent.unit_price_minor;
  line.modifiers = sent.modifiers;
  for (auto& modifier : line.modifiers)
    if (!modifier.kind) modifier.kind = "add";
  line.line_total_minor = total;
  line.note = std::move(note);
  return line;
}

Result<std::int64_t> lines_total(std::span<const PreOrderLine> lines) {
  std::vector<std::int64_t> totals;
  totals.reserve(lines.size());
  for (const auto& line : lines) totals.push_back(line.line_total_minor);
  return orders::checked_sum(std::span<const std::int64_t>(totals));
}

}  // namespace

Result<PreOrderFields> validate_fields(SQLite::Database& conn, PreOrderFields f) {
  const std::string pickup(util::utf8::trim(f.pickup_at));
  if (pickup.empty()) return std::unexpected(invariant("a pre-order needs a pickup time"));
  const auto at = has_offset(pickup) ? util::parse_rfc3339(pickup) : std::nullopt;
  if (!at) return std::unexpected(invariant("pickupAt must be a date and time with its offset"));
  f.pickup_at = utc_seconds(*at);
  f.note = trimmed_or_none(f.note);
  if (f.customer_id) {
    const auto customer = TRY(orders::require_customer(conn, *f.customer_id));
    f.customer_name = customer.display_name;
    f.customer_phone = TRY(customer_phone(conn, *f.customer_id));
  } else {
    f.customer_name = std::string(util::utf8::trim(f.customer_name));
    if (f.customer_name.empty())
      return std::unexpected(invariant("a pre-order needs a customer or a name"));
    f.customer_phone = trimmed_or_none(f.customer_phone);
  }
  f.deposit_note = trimmed_or_none(f.deposit_note);
  if (f.deposit_note || f.deposit_note_minor) {
    if (TRY(config::preorder_deposits_are_money(conn)))
      return std::unexpected(invariant(
          "this venue takes deposits as money; a recorded deposit is only for a fiscal path"));
    if (f.deposit_note_minor && *f.deposit_note_minor < 0)
      return std::unexpected(invariant("amounts must be non-negative"));
  }
  return f;
}

Result<std::optional<config::PriceList>> pre_order_price_list(
    Context& ctx, const std::optional<std::string>& customer_id) {
  CustomerPricing customer;
  if (customer_id) {
    customer = TRY(db::guard([&] {
      SQLite::Statement q(ctx.conn, "SELECT kind, group_id FROM customers WHERE id = ?1");
      q.bind(1, *customer_id);
      CustomerPricing found;
      if (q.executeStep()) {
        if (!q.getColumn(0).isNull()) found.kind = q.getColumn(0).getString();
        if (!q.getColumn(1).isNull()) found.group_id = q.getColumn(1).getString();
      }
      return found;
    }));
  }
  const auto daypart = TRY(config::daypart_now(ctx.conn, [now = ctx.now] { return now; }));
  auto view = [](const std::optional<std::string>& t) {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
  };
  const auto id = TRY(config::price_list_for(
      ctx.conn, config::PricingContext{"take_away", "takeaway", view(daypart), view(customer.kind),
                                       view(customer.group_id)}));
  if (!id) return std::optional<config::PriceList>{};
  return TRY(config::price_list(ctx.conn, *id));
}

Result<std::vector<PreOrderLine>> price_lines(SQLite::Database& conn,
                                              std::span<const PreOrderLineInput> sent,
                                              std::span<const PreOrderLine> stored,
                                              const std::optional<config::PriceList>& price_list) {
  if (sent.empty()) return std::unexpected(invariant("a pre-order needs at least one line"));
  std::vector<PreOrderLine> priced;
  priced.reserve(sent.size());
  for (const auto& line : sent) {
    auto note = trimmed_or_none(line.note);
    auto kept = std::ranges::find_if(stored, [&](const PreOrderLine& s) { return matches(line, s); });
    if (kept != stored.end()) {
      PreOrderLine copy = *kept;
      copy.note = std::move(note);
      priced.push_back(std::move(copy));
      continue;
    }
    priced.push_back(TRY(price_line(conn, line, std::move(note), price_list)));
  }
  return priced;
}

Result<Drafts> pre_order_create(Context& ctx, const records::PreOrderCreatePayload& payload) {
  auto fields = TRY(validate_fields(ctx.conn, payload.fields));
  const auto price_list = TRY(pre_order_price_list(ctx, fields.customer_id));
  auto lines = TRY(price_lines(ctx.conn, payload.lines, {}, price_list));
  const std::int64_t total = TRY(lines_total(lines));
  const std::int64_t number = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn, "SELECT COALESCE(MAX(number), 0) + 1 FROM pre_orders");
    q.executeStep();
    return q.getColumn(0).getInt64();
  }));
  records::PreOrderCreatedPayload created;
  created.pre_order_id = util::uuid_v7();
  created.number = number;
  created.fields = std::move(fields);
  created.lines = std::move(lines);
  created.total_minor = total;
  if (price_list) created.price_list_id = price_list->id;
  created.created_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, created)};
}

Result<Drafts> pre_order_update(Context& ctx, const records::PreOrderUpdatePayload& payload) {
  const auto row = TRY(require_open_pre_order(ctx.conn, payload.pre_order_id));
  auto fields = TRY(validate_fields(ctx.conn, payload.fields));
  const auto price_list = TRY(pre_order_price_list(ctx, fields.customer_id));
  const auto stored = TRY(pre_order_lines(ctx.conn, payload.pre_order_id));
  auto lines = TRY(price_lines(ctx.conn, payload.lines, stored, price_list));
  const std::int64_t total = TRY(lines_total(lines));
  if (total < row.held)
    return std::unexpected(invariant(fmt::format(
        "the new total {} is below the deposit held {}; return the difference first", total,
        row.held)));
  records::PreOrderUpdatedPayload updated;
  updated.pre_order_id = payload.pre_order_id;
  updated.fields = std::move(fields);
  updated.lines = std::move(lines);
  updated.total_minor = total;
  if (price_list) updated.price_list_id = price_list->id;
  updated.updated_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, updated)};
}

}  // namespace corvanto::engine::preorders
