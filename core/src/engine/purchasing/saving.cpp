// Saving a supplier and a local draft order: each a whole new document at the next revision.
#include <algorithm>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/venue.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "engine/purchasing/refusals.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::purchasing {

namespace {

void trim_in_place(std::string& text) { text = std::string(util::utf8::trim(text)); }

// Counts bytes and accepts ASCII only, so the caller upper-cases the country before asking.
bool two_capitals(std::string_view country) {
  return country.size() == 2 && std::all_of(country.begin(), country.end(),
                                            [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// The payload is the whole new document. The stored supplier is read only for its revision and
// owner, and nothing is merged from it, so a field left blank by the caller ends up blank.
Result<Drafts> supplier_save(Context& ctx, const records::SupplierSave& payload) {
  records::Supplier supplier = payload.supplier;
  if (!util::is_uuid_text(supplier.id))
    return refuse(Code::Invariant, "a purchasing id must be a UUID");
  const auto stored = TRY(corvanto::purchasing::supplier(ctx.conn, supplier.id));
  // An unknown id counts as revision 0, so a first save expects 0 and writes 1. Repeating that
  // save then fails, as 0 no longer matches the stored 1.
  TRY(revision(payload.expected_revision, stored ? stored->revision : 0));
  // Both sides are tested: a supplier already owned by a scope cannot be edited here, and a
  // payload cannot claim an owner for a local one.
  if ((stored && stored->owner_scope) || supplier.owner_scope)
    return refuse(Code::IllegalState, "the backoffice manages this supplier");
  for (auto* text : {&supplier.name, &supplier.email, &supplier.phone, &supplier.address})
    trim_in_place(*text);
  if (supplier.name.empty()) return refuse(Code::Invariant, "a supplier needs a name");
  if (supplier.identifiers.size() > 20)
    return refuse(Code::Invariant, "too many supplier identifiers");
  for (std::size_t i = 0; i < supplier.identifiers.size(); ++i) {
    auto& identifier = supplier.identifiers[i];
    // Normalising comes before the duplicate test, so " gb" and "GB" with the same kind and value
    // count as a repeat.
    identifier.country = util::utf8::ascii_upper(util::utf8::trim(identifier.country));
    trim_in_place(identifier.kind);
    trim_in_place(identifier.value);
    // Looks only at the entries before this one, which earlier rounds have already normalised. For
    // the first entry the range is empty and nothing is found.
    const bool repeated =
        std::find(supplier.identifiers.begin(), supplier.identifiers.begin() + i, identifier) !=
        supplier.identifiers.begin() + i;
    if (!two_capitals(identifier.country) || identifier.kind.empty() || identifier.value.empty() ||
        repeated)
      return refuse(Code::Invariant,
                    "supplier identifiers need a country, type and value, without duplicates");
  }
  supplier.owner_scope.reset();
  // Cannot leave the exact range, because revision() accepted only an expectation below kSafe.
  supplier.revision = payload.expected_revision + 1;
  return draft(supplier);
}

Result<Drafts> order_save(Context& ctx, const records::PurchaseSave& payload) {
  if (!util::is_uuid_text(payload.id))
    return refuse(Code::Invariant, "a purchasing id must be a UUID");
  const auto stored = TRY(corvanto::purchasing::order(ctx.conn, payload.id));
  TRY(revision(payload.expected_revision, stored ? stored->revision : 0));
  // Once an order has left Draft its contents are fixed here, and further changes go through
  // order_transition.
  if (stored && (stored->status != records::PurchaseStatus::Draft || stored->owner_scope))
    return refuse(Code::IllegalState, "only a local draft can be edited");
  records::PurchaseOrder order;
  // The whole supplier record is copied into the order, so later edits to the supplier do not
  // alter a saved order.
  order.supplier = TRY(active_supplier(ctx.conn, payload.supplier_id));
  order.lines = payload.lines;
  // Works on the order's own copy, since the payload is const and the lines get trimmed and
  // renamed.
  TRY(validate_lines(ctx.conn, order.lines));
  // The currency is stamped into the draft because its costs are bare minor-unit counts. Issuing,
  // submitting and receiving later compare this stamp with the venue's current one.
  const auto stamp = TRY(money(ctx.conn));
  order.buyer_name = TRY(config::stored_venue_name(ctx.conn)).value_or("");
  order.delivery_addresses = TRY(config::read(ctx.conn, config::row::venue_addresses));
  order.id = payload.id;
  order.revision = payload.expected_revision + 1;
  order.status = records::PurchaseStatus::Draft;
  order.reference = std::string(util::utf8::trim(payload.reference));
  order.note = std::string(util::utf8::trim(payload.note));
  order.currency = stamp.currency;
  order.currency_digits = stamp.digits;
  order.updated_by_staff_id = ctx.actor();
  return draft("purchasing.order_saved", order);
}

}  // namespace corvanto::engine::purchasing
