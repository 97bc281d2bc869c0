#include "config/tax.hpp"

#include "config/document.hpp"
#include "config/json_text.hpp"
#include "config/record_reader.hpp"
#include "config/text.hpp"
#include "util/log.hpp"

namespace corvanto::config {

Read<bool> venue_is_vat_payer(SQLite::Database& db) {
  auto text = TRY(value(db, "venue.legalEntity"));
  if (!text || trim(*text).empty()) return true;
  auto vat_payer = parse_legal_vat_payer(*text);
  if (!vat_payer) {
    log_unparsable("venue.legalEntity", vat_payer.error());
    return true;
  }
  return *vat_payer != false;
}

Read<std::optional<std::int64_t>> tax_bp_for(SQLite::Database& db,
                                             std::optional<std::string_view> rate_id, bool to_go) {
  using Answer = std::optional<std::int64_t>;
  if (!TRY(venue_is_vat_payer(db))) return Answer{0};
  auto rates = TRY(read_document(db, "tax.rates", parse_tax_rates));
  if (!rates) return Answer{};
  std::string id;
  if (rate_id) {
    id = *rate_id;
  } else {
    auto fallback = TRY(value(db, "tax.defaultRateId"));
    if (!fallback) return Answer{};
    id = std::move(*fallback);
  }
  for (const auto& rate : *rates)
    if (rate.id == id) return Answer{to_go && rate.to_go_bp ? *rate.to_go_bp : rate.bp};
  util::logger("corvanto_pos_core::config")
      ->error("catalog item asks for tax rate {}, which the venue does not define", id);
  return Answer{};
}

Read<MoneyStamp> money_stamp(SQLite::Database& db) {
  MoneyStamp stamp;
  if (auto currency = TRY(value(db, "venue.currency"))) {
    std::string code(trim(*currency));
    // Currency codes are ASCII letters; other characters are kept as they are.
    for (auto& c : code)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!code.empty()) stamp.currency = std::move(code);
  }
  if (auto digits = TRY(value(db, "venue.currencyDigits"))) {
    auto n = parse_whole_trimmed<std::int64_t>(*digits);
    if (n && *n >= 0 && *n <= 4) stamp.digits = static_cast<std::uint8_t>(*n);
  }
  return stamp;
}

Read<std::optional<ReceiptNumbering>> receipt_numbering(SQLite::Database& db) {
  auto numbering = TRY(read_document(db, "receipt", parse_receipt));
  if (!numbering || !*numbering || (*numbering)->mode != "local")
    return std::optional<ReceiptNumbering>{};
  return std::move(*numbering);
}

}  // namespace corvanto::config

// ---- documents ---------------------------------------------------------------------------------

namespace corvanto::config {
namespace {

using namespace reading;

Got<TaxRate> read_tax_rate(const Json& value) {
  auto f = TRY(Fields::of(value, "TaxRate"));
  TaxRate r;
  r.id = TRY(f.required<std::string>("id"));
  r.name = TRY(f.defaulted<std::string>("name", ""));
  r.bp = TRY(f.required<std::int64_t>("bp"));
  r.to_go_bp = TRY(f.nullable<std::int64_t>("toGoBp"));
  return r;
}

}  // namespace

std::expected<std::vector<TaxRate>, std::string> parse_tax_rates(std::string_view text) {
  auto doc = TRY(parse_json(text));
  return list(doc, read_tax_rate);
}

std::expected<std::optional<bool>, std::string> parse_legal_vat_payer(std::string_view text) {
  auto doc = TRY(parse_json(text));
  auto f = TRY(Fields::of(doc, "Legal"));
  return f.nullable<bool>("vatPayer");
}

std::expected<std::optional<ReceiptNumbering>, std::string> parse_receipt(std::string_view text) {
  auto doc = TRY(parse_json(text));
  auto f = TRY(Fields::of(doc, "ReceiptDocument"));
  const Json* numbering = f.find("numbering");
  if (!numbering || numbering->is_null()) return std::optional<ReceiptNumbering>{};
  auto n = TRY(Fields::of(*numbering, "ReceiptNumbering"));
  return std::optional<ReceiptNumbering>{ReceiptNumbering{
      TRY(n.defaulted<std::string>("mode", "")), TRY(n.defaulted<std::string>("prefix", "")),
      TRY(n.defaulted<std::int64_t>("start", 1))}};
}

}  // namespace corvanto::config
