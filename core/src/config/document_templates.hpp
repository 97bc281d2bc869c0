#pragma once
// The printed documents' templates as the documents tab stores them: the receipt and bill
// template ("receipt", with the venue's receipt numbering), the named profiles beside it and the
// rules that pick one per order ("documents.profiles", "documents.assign"), the kitchen ticket
// ("documents.kitchen") and the bag slip ("documents.bagSlip"). The engine prints none of them;
// each is read leniently (a member of the wrong form costs only that member), so the pages take
// them from here instead of parsing the stored text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tax.hpp"
#include "config/rows.hpp"
#include "config/venue_documents.hpp"
#include "records/codec.hpp"
#include "records/json_text.hpp"

namespace corvanto::config {

// How a template printed on pages lays them out; each member absent is its default.
struct PageLayoutDoc {
  std::optional<std::string> header, accent, density, notes;
  std::optional<bool> vat_rate_column, vat_breakdown, guest_block, bill_to, payment_block, invoice_title,
      signature_line, page_numbers;
  // The legal entity's accounts a bill names; absent is all of them.
  std::optional<std::vector<std::string>> payment_account_ids;
  // Whole days above zero.
  std::optional<std::int64_t> due_days;
};
constexpr auto describe(records::Tag<PageLayoutDoc>) {
  using namespace records;
  using T = PageLayoutDoc;
  return record<T>("PageLayoutDoc", skip_unknown, field("header", &T::header).omit_none(),
                   field("accent", &T::accent).omit_none(), field("density", &T::density).omit_none(),
                   field("vatRateColumn", &T::vat_rate_column).omit_none(),
                   field("vatBreakdown", &T::vat_breakdown).omit_none(),
                   field("guestBlock", &T::guest_block).omit_none(), field("billTo", &T::bill_to).omit_none(),
                   field("paymentBlock", &T::payment_block).omit_none(),
                   field("paymentAccountIds", &T::payment_account_ids).omit_none(),
                   field("invoiceTitle", &T::invoice_title).omit_none(), field("dueDays", &T::due_days).omit_none(),
                   field("notes", &T::notes).omit_none(), field("signatureLine", &T::signature_line).omit_none(),
                   field("pageNumbers", &T::page_numbers).omit_none());
}

// What a receipt template prints: the default one and every profile hold these.
struct ReceiptTemplateDoc {
  std::optional<std::vector<std::string>> header_lines, footer_lines;
  std::optional<std::string> logo;
  // The brand mark a logo came from, kept as it was stored.
  std::optional<records::Json> logo_ref;
  std::optional<std::string> locale;
  // "thermal" (the roll, also when absent), or "page", "a4", "letter" for office pages.
  std::optional<std::string> page;
  std::optional<DateFormat> date_format;
  std::optional<TimeFormat> time_format;
  std::optional<std::string> currency_style, pickup_number, legal_entity_line;
  std::optional<PageLayoutDoc> page_layout;
};

// The template's members after a record's own, in one order for the default and the profiles.
template <class T, class... Own>
constexpr auto receipt_template_record(std::string_view name, Own... own) {
  using namespace records;
  using B = ReceiptTemplateDoc;
  return record<T>(name, skip_unknown, own..., field("headerLines", &B::header_lines).omit_none(),
                   field("footerLines", &B::footer_lines).omit_none(), field("logo", &B::logo).omit_none(),
                   field("logoRef", &B::logo_ref).omit_none(), field("locale", &B::locale).omit_none(),
                   field("page", &B::page).omit_none(), field("dateFormat", &B::date_format).omit_none(),
                   field("timeFormat", &B::time_format).omit_none(),
                   field("currencyStyle", &B::currency_style).omit_none(),
                   field("pickupNumber", &B::pickup_number).omit_none(),
                   field("legalEntityLine", &B::legal_entity_line).omit_none(),
                   field("pageLayout", &B::page_layout).omit_none());
}

// "receipt": the default template, whether a receipt prints on close and on a refund (absent is
// yes), and the venue's own receipt numbering.
struct ReceiptDocument : ReceiptTemplateDoc {
  std::optional<ReceiptNumbering> numbering;
  std::optional<bool> print_on_close, print_refund;
};
constexpr auto describe(records::Tag<ReceiptDocument>) {
  using namespace records;
  using T = ReceiptDocument;
  return receipt_template_record<T>("ReceiptDocument", field("numbering", &T::numbering).omit_none(),
                                    field("printOnClose", &T::print_on_close).omit_none(),
                                    field("printRefund", &T::print_refund).omit_none());
}

// One of "documents.profiles": a named template the rules or the bill dialog pick.
struct DocumentProfileDoc : ReceiptTemplateDoc {
  std::string id;
  std::string name;
};
constexpr auto describe(records::Tag<DocumentProfileDoc>) {
  using namespace records;
  using T = DocumentProfileDoc;
  return receipt_template_record<T>("DocumentProfileDoc", field("id", &T::id), field("name", &T::name).defaulted());
}

// What a rule of "documents.assign" asks of an order; a member absent matches any.
struct ProfileMatchDoc {
  std::optional<std::string> platform_venue_id, platform, brand, channel;
};
constexpr auto describe(records::Tag<ProfileMatchDoc>) {
  using namespace records;
  using T = ProfileMatchDoc;
  return record<T>("ProfileMatchDoc", skip_unknown, field("platformVenueId", &T::platform_venue_id).omit_none(),
                   field("platform", &T::platform).omit_none(), field("brand", &T::brand).omit_none(),
                   field("channel", &T::channel).omit_none());
}

struct ProfileRuleDoc {
  ProfileMatchDoc match;
  std::string profile_id;
};
constexpr auto describe(records::Tag<ProfileRuleDoc>) {
  using namespace records;
  return record<ProfileRuleDoc>("ProfileRuleDoc", skip_unknown, field("match", &ProfileRuleDoc::match),
                                field("profileId", &ProfileRuleDoc::profile_id));
}

// "documents.kitchen": the kitchen ticket's copies, buzzer and stamp.
struct KitchenTicketDoc {
  std::optional<std::int64_t> copies;
  std::optional<bool> buzzer, time_seconds;
  std::optional<TimeFormat> time_format;
  std::optional<DateFormat> date_format;
  std::optional<std::string> locale;
};
constexpr auto describe(records::Tag<KitchenTicketDoc>) {
  using namespace records;
  using T = KitchenTicketDoc;
  return record<T>("KitchenTicketDoc", skip_unknown, field("copies", &T::copies).omit_none(),
                   field("buzzer", &T::buzzer).omit_none(), field("timeFormat", &T::time_format).omit_none(),
                   field("timeSeconds", &T::time_seconds).omit_none(), field("locale", &T::locale).omit_none(),
                   field("dateFormat", &T::date_format).omit_none());
}

// "documents.bagSlip": the slip on a take-away bag, off unless enabled.
struct BagSlipDoc {
  std::optional<bool> enabled;
  std::optional<std::string> print_on;
  std::optional<std::int64_t> copies;
  std::optional<bool> prices, platform_line, venue_name_line, address_line, phone_line;
  std::optional<std::vector<std::string>> footer_lines;
  std::optional<std::string> locale, logo;
  std::optional<records::Json> logo_ref;
  std::optional<DateFormat> date_format;
  std::optional<TimeFormat> time_format;
};
constexpr auto describe(records::Tag<BagSlipDoc>) {
  using namespace records;
  using T = BagSlipDoc;
  return record<T>("BagSlipDoc", skip_unknown, field("enabled", &T::enabled).omit_none(),
                   field("printOn", &T::print_on).omit_none(), field("copies", &T::copies).omit_none(),
                   field("prices", &T::prices).omit_none(), field("footerLines", &T::footer_lines).omit_none(),
                   field("platformLine", &T::platform_line).omit_none(), field("locale", &T::locale).omit_none(),
                   field("dateFormat", &T::date_format).omit_none(), field("timeFormat", &T::time_format).omit_none(),
                   field("logo", &T::logo).omit_none(), field("logoRef", &T::logo_ref).omit_none(),
                   field("venueNameLine", &T::venue_name_line).omit_none(),
                   field("addressLine", &T::address_line).omit_none(), field("phoneLine", &T::phone_line).omit_none());
}

namespace document {
extern const Document<ReceiptDocument, records::Json> receipt;
extern const Document<std::vector<DocumentProfileDoc>, records::Json> documents_profiles;
extern const Document<std::vector<ProfileRuleDoc>, records::Json> documents_assign;
extern const Document<KitchenTicketDoc, records::Json> documents_kitchen;
extern const Document<BagSlipDoc, records::Json> documents_bag_slip;
}  // namespace document

// Hands `visit` these documents' rows; each_document lists them.
template <class Visit>
void each_document_template(Visit&& visit) {
  visit(document::receipt);
  visit(document::documents_profiles);
  visit(document::documents_assign);
  visit(document::documents_kitchen);
  visit(document::documents_bag_slip);
}

// The document under `key` (one of the above) as the pages take it: each member that reads in its
// own form kept, a list of texts without its other elements, a profile without a text id or a rule
// without a profile left out; nothing when the text is no document of its kind.
std::optional<records::Json> read_document_template(std::string_view key, std::string_view text);

// The write check of these documents: a new one must read whole.
std::expected<void, std::string> check_document_template(std::string_view key, std::string_view text);

}  // namespace corvanto::config
