/*
 * Works out the venue's VAT and currency facts from its stored settings and parses the documents
 * behind them. Readers fetch text through `value` or `read_document` and judge it with a parser or
 * a range check, while TRY hands database errors to the caller. `tax_bp_for` builds on
 * `venue_is_vat_payer` and asks it before it looks up any rate.
 */
#include "config/tax.hpp"
#include "config/rows.hpp"

#include <algorithm>
#include <iterator>

#include "config/document.hpp"
#include "config/documents.hpp"
#include "config/text.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::config {

// The venue counts as a VAT payer unless its legal document says otherwise: absent, blank or
// unparsable text gives true.
Read<bool> venue_is_vat_payer(SQLite::Database& db) {
  auto text = TRY(value(db, row::venue_legal_entity.key));
  if (!text || trim(*text).empty()) return true;
  auto vat_payer = parse_legal_vat_payer(*text);
  if (!vat_payer) {
    log_unparsable(row::venue_legal_entity.key, vat_payer.error());
    return true;
  }
  // This compares an optional with false: an empty one is unequal to false, so a document without
  // the flag also gives true.
  return *vat_payer != false;
}

Read<std::int64_t> headline_vat_bp(SQLite::Database& db) {
  auto text = TRY(value(db, row::venue_vat_rate_bp.key));
  if (!text) return 0;
  auto rate = parse_whole_trimmed<std::int64_t>(*text);
  // Text that is no whole number, zero and negative numbers all become 0, the same answer as an
  // absent row.
  if (!rate || *rate < 1) return 0;
  return *rate;
}

// Looks first for the row itself, because `headline_vat_bp` alone cannot tell an entered 0 from
// none: an absent row gives nothing, a stored "0" gives 0.
Read<std::optional<std::int64_t>> entered_headline_vat_bp(SQLite::Database& db) {
  if (!TRY(value(db, row::venue_vat_rate_bp.key))) return std::nullopt;
  return TRY(headline_vat_bp(db));
}

Read<std::optional<std::int64_t>> tax_bp_for(SQLite::Database& db,
                                             std::optional<std::string_view> rate_id, bool to_go) {
  using Answer = std::optional<std::int64_t>;
  // Answering before the rates are read means that missing or faulty rates cannot turn this 0 into
  // an empty answer, which stands for a rate that could not be found.
  if (!TRY(venue_is_vat_payer(db))) return Answer{0};
  auto rates = TRY(read_document(db, row::tax_rates.key, parse_tax_rates));
  if (!rates) return Answer{};
  std::string id;
  if (rate_id) {
    id = *rate_id;
  } else {
    auto fallback = TRY(value(db, row::tax_default_rate_id.key));
    if (!fallback) return Answer{};
    id = std::move(*fallback);
  }
  // The id must match exactly, and the first match wins. A rate with `bp` 2100 and `to_go_bp` 1200
  // answers 1200 to go and 2100 otherwise; without `to_go_bp` it answers 2100 for both.
  for (const auto& rate : *rates)
    if (rate.id == id) return Answer{to_go && rate.to_go_bp ? *rate.to_go_bp : rate.bp};
  util::logger("corvanto_pos_core::config")
      ->error("catalog item asks for tax rate {}, which the venue does not define", id);
  return Answer{};
}

Read<MoneyStamp> money_stamp(SQLite::Database& db) {
  MoneyStamp stamp;
  if (auto currency = TRY(value(db, row::venue_currency.key))) {
    // Currency codes are ASCII letters; other characters are kept as they are.
    std::string code = util::utf8::ascii_upper(trim(*currency));
    if (!code.empty()) stamp.currency = std::move(code);
  }
  if (auto digits = TRY(value(db, row::venue_currency_digits.key))) {
    auto n = parse_whole_trimmed<std::int64_t>(*digits);
    // The range is checked before the cast, which would otherwise turn 256 into 0. A refused
    // number leaves the stamp's initial digits in place.
    if (n && *n >= 0 && *n <= 4) stamp.digits = static_cast<std::uint8_t>(*n);
  }
  return stamp;
}

// Codes are matched in upper case only: "JPY" gives 0, but "jpy" falls through to 2, as does any
// unlisted code.
std::uint8_t usual_minor_digits(std::string_view currency) {
  static constexpr std::string_view kNone[] = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW", "PYG",
                                               "RWF", "UGX", "UYI", "VND", "VUV", "XAF", "XOF", "XPF"};
  static constexpr std::string_view kThree[] = {"BHD", "IQD", "JOD", "KWD", "LYD", "OMR", "TND"};
  static constexpr std::string_view kFour[] = {"CLF", "UYW"};
  const auto listed = [&](const auto& codes) { return std::ranges::find(codes, currency) != std::end(codes); };
  if (listed(kNone)) return 0;
  if (listed(kThree)) return 3;
  if (listed(kFour)) return 4;
  return 2;
}

Read<std::optional<ReceiptNumbering>> receipt_numbering(SQLite::Database& db) {
  auto numbering = TRY(read_document(db, row::receipt.key, parse_receipt));
  // The outer optional is about the document and the inner one about its numbering; both must be
  // checked before `mode` is read.
  if (!numbering || !*numbering || (*numbering)->mode != "local")
    return std::optional<ReceiptNumbering>{};
  return std::move(*numbering);
}

}  // namespace corvanto::config

// ---- documents ---------------------------------------------------------------------------------

namespace corvanto::config {

std::expected<std::vector<TaxRate>, std::string> parse_tax_rates(std::string_view text) {
  return read_document_text<std::vector<TaxRate>>(text);
}

// An error means that the text could not be read; success with an empty optional means that it was
// read but gave no flag.
std::expected<std::optional<bool>, std::string> parse_legal_vat_payer(std::string_view text) {
  auto legal = TRY(read_document_text<Legal>(text));
  return legal.vat_payer;
}

namespace {
// Only the numbering counts here: a template member of the wrong form costs the receipt's layout,
// never its numbers.
struct ReceiptNumberingPart {
  std::optional<ReceiptNumbering> numbering;
};
constexpr auto describe(records::Tag<ReceiptNumberingPart>) {
  using namespace records;
  return record<ReceiptNumberingPart>("ReceiptNumberingPart", skip_unknown,
                                      field("numbering", &ReceiptNumberingPart::numbering));
}
}  // namespace

std::expected<std::optional<ReceiptNumbering>, std::string> parse_receipt(std::string_view text) {
  auto receipt = TRY(read_document_text<ReceiptNumberingPart>(text));
  return std::move(receipt.numbering);
}

}  // namespace corvanto::config
