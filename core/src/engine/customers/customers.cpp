#include "engine/customers/customers.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/loyalty.hpp"
#include "config/pricing.hpp"
#include "config/store.hpp"
#include "engine/lines/lines.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payload.hpp"
#include "permissions/authorize.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::customers {

using records::CustomerFields;

Result<void> require_customers_on(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::customers_enabled)))
    return {};
  return std::unexpected(invariant("the customers module is switched off for this venue"));
}

namespace {

std::string trimmed_copy(std::string_view text) { return std::string(util::utf8::trim(text)); }

// Trimmed, and none when nothing is left.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = trimmed_copy(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

Result<CustomerFields> validate_customer_fields(SQLite::Database& conn, CustomerFields f,
                                                const std::optional<std::string>& current_group) {
  if (f.kind != "individual" && f.kind != "company")
    return std::unexpected(invariant("kind must be 'individual' or 'company'"));
  f.display_name = trimmed_copy(f.display_name);
  if (f.display_name.empty()) return std::unexpected(invariant("a customer needs a name"));
  if (f.vat_treatment && *f.vat_treatment != "exempt" && *f.vat_treatment != "standard")
    return std::unexpected(invariant(fmt::format("unknown vatTreatment '{}'", *f.vat_treatment)));
  const bool exempt = f.vat_treatment == std::optional<std::string>("exempt");
  f.vat_exempt_basis = exempt ? trimmed_or_none(f.vat_exempt_basis) : std::nullopt;
  f.vat_exempt_reference = exempt ? trimmed_or_none(f.vat_exempt_reference) : std::nullopt;
  if ((f.vat_exempt_basis && util::utf8::char_count(*f.vat_exempt_basis) > 64) ||
      (f.vat_exempt_reference && util::utf8::char_count(*f.vat_exempt_reference) > 500))
    return std::unexpected(invariant("the exemption's ground or reference is too long"));
  if (f.country) {
    f.country = trimmed_or_none(util::utf8::ascii_upper(*f.country));
    if (f.country && (f.country->size() != 2 || (*f.country)[0] < 'A' || (*f.country)[0] > 'Z' ||
                      (*f.country)[1] < 'A' || (*f.country)[1] > 'Z'))
      return std::unexpected(
          invariant(fmt::format("country must be a two-letter ISO code, not '{}'", *f.country)));
  }
  f.vat_number = f.kind == "company" ? trimmed_or_none(f.vat_number) : std::nullopt;
  if (f.vat_payer && *f.vat_payer != "yes" && *f.vat_payer != "no")
    return std::unexpected(invariant(fmt::format("unknown vatPayer '{}'", *f.vat_payer)));
  f.group_id = trimmed_or_none(f.group_id);
  if (f.group_id && f.group_id != current_group &&
      !TRY(config::customer_group_exists(conn, *f.group_id)))
    return std::unexpected(
        invariant(fmt::format("this venue has no customer group '{}'", *f.group_id)));
  return f;
}

Result<void> require_customer_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::CustomersWrite));
  return require_customers_on(ctx.conn);
}

Result<Drafts> customer_create(Context& ctx, const records::CustomerCreatePayload& payload) {
  auto fields = TRY(validate_customer_fields(ctx.conn, payload.fields, std::nullopt));
  return Drafts{draft(std::nullopt, records::CustomerCreatedPayload{util::uuid_v7(),
                                                                    std::move(fields),
                                                                    ctx.actor()})};
}

Result<Drafts> customer_update(Context& ctx, const records::CustomerUpdatePayload& payload) {
  const auto stored = TRY(orders::require_customer(ctx.conn, payload.customer_id));
  auto fields = TRY(validate_customer_fields(ctx.conn, payload.fields, stored.group_id));
  if (fields.kind != stored.kind)
    return std::unexpected(invariant(
        "a customer's kind cannot change \u2014 archive this record and create the other kind"));
  return Drafts{draft(std::nullopt, records::CustomerUpdatedPayload{payload.customer_id,
                                                                    std::move(fields),
                                                                    ctx.actor()})};
}

Result<Drafts> customer_archive(Context& ctx, const records::CustomerArchivePayload& payload) {
  TRY(orders::require_customer(ctx.conn, payload.customer_id));
  return Drafts{draft(std::nullopt, records::CustomerArchivedPayload{
                                        payload.customer_id, payload.archived, ctx.actor()})};
}

// --- Customers on orders ------------------------------------------------------------------------

Result<void> require_order_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  return {};
}

Result<void> require_assigner(Context& ctx) {
  TRY(require_order_writer(ctx));
  return require_customers_on(ctx.conn);
}

Result<std::optional<Reselected>> reselect_price_list(
    Context& ctx, const std::string& order_id, const std::optional<std::string>& customer_kind,
    const std::optional<std::string>& customer_group) {
  using Answer = std::optional<Reselected>;
  const std::int64_t lines = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn, "SELECT COUNT(*) FROM order_items WHERE order_id = ?1");
    q.bind(1, order_id);
    q.executeStep();
    return q.getColumn(0).getInt64();
  }));
  if (lines > 0) return Answer{};
  const auto header = TRY(orders::require_order(ctx.conn, order_id));
  const auto daypart = TRY(config::daypart_now(ctx.conn, [&] { return ctx.now; }));
  auto view = [](const std::optional<std::string>& t) {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
  };
  const auto chosen = TRY(config::price_list_for(
      ctx.conn, config::PricingContext{header.order_type, header.channel, view(daypart),
                                       view(customer_kind), view(customer_group)}));
  if (chosen == header.price_list_id) return Answer{};
  return Answer{Reselected{chosen}};
}

Result<std::vector<records::RestampedLine>> restamp_lines(SQLite::Database& conn,
                                                          const std::string& order_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT id, vat_bp_natural FROM order_items WHERE order_id = ?1 AND "
                        "status != 'voided' ORDER BY created_at, id");
    q.bind(1, order_id);
    std::vector<records::RestampedLine> out;
    while (q.executeStep()) {
      records::RestampedLine line;
      line.order_item_id = q.getColumn(0).getString();
      if (!q.getColumn(1).isNull()) line.vat_bp = q.getColumn(1).getInt64();
      out.push_back(std::move(line));
    }
    return out;
  }));
}

namespace {

// The order's VAT exemption came with its customer: no basis of its own, the customer's flag set.
Result<bool> exempt_through_customer(SQLite::Database& conn, const std::string& order_id) {
  const auto exemption = TRY(lines::order_vat_exemption(conn, order_id));
  return exemption && exemption->from_customer;
}

}  // namespace

Result<Drafts> order_assign_customer(Context& ctx,
                                     const records::OrderAssignCustomerPayload& payload) {
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  const auto customer = TRY(orders::require_customer(ctx.conn, payload.customer_id));
  if (customer.archived) return std::unexpected(invariant("that customer is archived"));
  if (TRY(exempt_through_customer(ctx.conn, payload.order_id)))
    return std::unexpected(illegal_state(
        "this order's VAT exemption came with its customer \u2014 remove the exemption first"));
  const auto reselected =
      TRY(reselect_price_list(ctx, payload.order_id, customer.kind, customer.group_id));
  auto assigned = orders::customer_assignment(payload.customer_id, customer, ctx.actor());
  assigned.price_list_reselected = reselected.has_value();
  if (reselected) assigned.price_list_id = reselected->price_list_id;
  Drafts drafts{draft(payload.order_id, assigned)};
  for (auto& d : TRY(loyalty::tier_discount_drafts(ctx.conn, payload.customer_id,
                                                   {payload.order_id}, {})))
    drafts.push_back(std::move(d));
  return drafts;
}

Result<Drafts> order_clear_customer(Context& ctx,
                                    const records::OrderClearCustomerPayload& payload) {
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  const auto customer_id = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(ctx.conn, "SELECT customer_id FROM orders WHERE id = ?1");
    q.bind(1, payload.order_id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!customer_id) return std::unexpected(invariant("no customer is attached to this order"));
  records::OrderCustomerClearedPayload cleared;
  cleared.customer_id = *customer_id;
  if (TRY(exempt_through_customer(ctx.conn, payload.order_id))) {
    TRY(lines::refuse_vat_change_after_tender(ctx.conn, payload.order_id));
    cleared.restamped_lines = TRY(restamp_lines(ctx.conn, payload.order_id));
  }
  const auto reselected = TRY(reselect_price_list(ctx, payload.order_id, std::nullopt, std::nullopt));
  cleared.price_list_reselected = reselected.has_value();
  if (reselected) cleared.price_list_id = reselected->price_list_id;
  cleared.cleared_by_staff_id = ctx.actor();
  Drafts drafts{draft(payload.order_id, cleared)};
  for (auto& d : TRY(loyalty::tier_discount_drafts(ctx.conn, std::nullopt, {payload.order_id}, {})))
    drafts.push_back(std::move(d));
  return drafts;
}

}  // namespace corvanto::engine::customers
