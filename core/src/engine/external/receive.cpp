#include "engine/external/receive.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "util/names.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::external::receive {

namespace {

Result<bool> platform_order_known(SQLite::Database& conn, const std::string& id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn, "SELECT 1 FROM external_orders WHERE id = ?1");
    q.bind(1, id);
    return q.executeStep();
  }));
}

// The levels of arrays and objects down to the deepest one, the document itself being the first.
int nesting_of(const records::Json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& member : value) deepest = std::max(deepest, nesting_of(member));
  return deepest + 1;
}

// The stored document is read back as text, whose reader stops at this level; a document it
// could not read again would be recorded yet never accepted.
constexpr int kStoredNestingLimit = 128;

// Every later report names the order by this id, and staff see it in lists and notices: one
// that is blank or hides characters could never be told apart from another.
bool usable_order_id(std::string_view id) {
  if (util::utf8::trim(id).empty()) return false;
  for (std::size_t at = 0; at < id.size();) {
    const auto unit = util::utf8::decode(id, at);
    if (!unit.ok() || util::is_control_character(unit.code_point)) return false;
    at += unit.length;
  }
  return true;
}

}  // namespace

Result<Drafts> external_order_receive(Context& ctx,
                                      const records::ExternalOrderReceivePayload& payload) {
  if (nesting_of(ctx.command.payload) >= kStoredNestingLimit)
    return std::unexpected(
        invariant(fmt::format("invalid {} payload: recursion limit exceeded", ctx.command.type)));
  if (!usable_order_id(payload.external_order_id))
    return std::unexpected(invariant("a platform order needs its id"));
  if (payload.items.empty() || payload.total_minor < 0)
    return std::unexpected(invariant("external order needs items and a non-negative total"));
  for (const auto& item : payload.items)
    if (item.qty <= 0 || item.unit_price_minor < 0)
      return std::unexpected(invariant("item qty must be positive, prices non-negative"));
  for (const auto& item : payload.items)
    if (item.qty > 9999) return std::unexpected(invariant("item qty may not exceed 9999"));
  if (!payload.brand)
    for (const auto& item : payload.items)
      if (!item.brand)
        return std::unexpected(invariant("every line needs a brand when the order carries none"));
  if (TRY(platform_order_known(ctx.conn, payload.external_order_id)))
    return std::unexpected(illegal_state("external order already received"));

  if (payload.currency) {
    const std::string theirs = util::utf8::upper(util::utf8::trim(*payload.currency));
    const auto stamp = TRY(config::money_stamp(ctx.conn));
    if (!theirs.empty() && stamp.currency && theirs != *stamp.currency)
      return std::unexpected(invariant(fmt::format(
          "order is priced in {}; this venue's books are in {}", theirs, *stamp.currency)));
  }
  // The document as the sender wrote it, keys the record does not know and all.
  return Drafts{records::EventDraft{
      std::string(projection::event_type_of<records::ExternalOrderReceivePayload>()),
      std::nullopt, ctx.command.payload}};
}

}  // namespace corvanto::engine::external::receive
