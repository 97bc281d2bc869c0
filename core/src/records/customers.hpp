#pragma once
// The customer record and the payloads of the customer commands and events. The record states a
// customer's whole set of details: a key left out is a detail not known, never "unchanged".
// Command payloads refuse unknown keys; event payloads write every key and ignore unknown ones.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/tagged.hpp"

namespace corvanto::records {

struct CustomerFields {
  std::string kind;  // "individual" or "company"
  std::optional<std::string> country;
  std::optional<std::string> group_id;
  std::string display_name;
  std::optional<std::string> legal_name;
  std::optional<std::string> legal_name_intl;
  std::optional<std::string> id_number;
  std::optional<std::string> vat_number;
  std::optional<std::string> vat_treatment;
  std::optional<std::string> vat_exempt_basis;
  std::optional<std::string> vat_exempt_reference;
  std::optional<std::string> vat_payer;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> contact_person;
  std::optional<std::string> contact_phone;
  std::optional<std::string> note;
  std::optional<std::string> birth_date;
  bool operator==(const CustomerFields&) const = default;
};

constexpr auto describe(Tag<CustomerFields>) {
  using R = CustomerFields;
  return record<R>("CustomerFields", skip_unknown, field("kind", &R::kind),
                   field("country", &R::country).omit_none(),
                   field("groupId", &R::group_id).omit_none(),
                   field("displayName", &R::display_name),
                   field("legalName", &R::legal_name).omit_none(),
                   field("legalNameIntl", &R::legal_name_intl).omit_none(),
                   field("idNumber", &R::id_number).omit_none(),
                   field("vatNumber", &R::vat_number).omit_none(),
                   field("vatTreatment", &R::vat_treatment).omit_none(),
                   field("vatExemptBasis", &R::vat_exempt_basis).omit_none(),
                   field("vatExemptReference", &R::vat_exempt_reference).omit_none(),
                   field("vatPayer", &R::vat_payer).omit_none(),
                   field("phone", &R::phone).omit_none(), field("email", &R::email).omit_none(),
                   field("address", &R::address).omit_none(),
                   field("contactPerson", &R::contact_person).omit_none(),
                   field("contactPhone", &R::contact_phone).omit_none(),
                   field("note", &R::note).omit_none(),
                   field("birthDate", &R::birth_date).omit_none());
}

// ---------------------------------------------------------------------------------------------
// Command payloads.

struct CustomerCreatePayload {
  CustomerFields fields;
  bool operator==(const CustomerCreatePayload&) const = default;
};

constexpr auto describe(Tag<CustomerCreatePayload>) {
  using R = CustomerCreatePayload;
  return record<R>("CustomerCreatePayload", refuse_unknown, field("fields", &R::fields));
}

struct CustomerUpdatePayload {
  std::string customer_id;
  CustomerFields fields;
  bool operator==(const CustomerUpdatePayload&) const = default;
};

constexpr auto describe(Tag<CustomerUpdatePayload>) {
  using R = CustomerUpdatePayload;
  return record<R>("CustomerUpdatePayload", refuse_unknown, field("customerId", &R::customer_id),
                   field("fields", &R::fields));
}

struct CustomerArchivePayload {
  std::string customer_id;
  bool archived = false;
  bool operator==(const CustomerArchivePayload&) const = default;
};

constexpr auto describe(Tag<CustomerArchivePayload>) {
  using R = CustomerArchivePayload;
  return record<R>("CustomerArchivePayload", refuse_unknown, field("customerId", &R::customer_id),
                   field("archived", &R::archived));
}

// ---------------------------------------------------------------------------------------------
// Event payloads.

struct CustomerCreatedPayload {
  std::string customer_id;
  CustomerFields fields;
  std::string created_by_staff_id;
  bool operator==(const CustomerCreatedPayload&) const = default;
};

constexpr auto describe(Tag<CustomerCreatedPayload>) {
  using R = CustomerCreatedPayload;
  return record<R>("CustomerCreatedPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("fields", &R::fields),
                   field("createdByStaffId", &R::created_by_staff_id));
}

struct CustomerUpdatedPayload {
  std::string customer_id;
  CustomerFields fields;
  std::string updated_by_staff_id;
  bool operator==(const CustomerUpdatedPayload&) const = default;
};

constexpr auto describe(Tag<CustomerUpdatedPayload>) {
  using R = CustomerUpdatedPayload;
  return record<R>("CustomerUpdatedPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("fields", &R::fields),
                   field("updatedByStaffId", &R::updated_by_staff_id));
}

struct CustomerArchivedPayload {
  std::string customer_id;
  bool archived = false;
  std::string archived_by_staff_id;
  bool operator==(const CustomerArchivedPayload&) const = default;
};

constexpr auto describe(Tag<CustomerArchivedPayload>) {
  using R = CustomerArchivedPayload;
  return record<R>("CustomerArchivedPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("archived", &R::archived),
                   field("archivedByStaffId", &R::archived_by_staff_id));
}

// From the back office: its record and revision, taken as they come.
struct CustomerSyncedPayload {
  std::string customer_id;
  CustomerFields fields;
  bool archived = false;
  std::int64_t revision = 0;
  bool operator==(const CustomerSyncedPayload&) const = default;
};

constexpr auto describe(Tag<CustomerSyncedPayload>) {
  using R = CustomerSyncedPayload;
  return record<R>("CustomerSyncedPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("fields", &R::fields), field("archived", &R::archived),
                   field("revision", &R::revision));
}

struct CustomerMergedPayload {
  std::string customer_id;  // merged away
  std::string merged_into;
  std::int64_t revision = 0;
  bool operator==(const CustomerMergedPayload&) const = default;
};

constexpr auto describe(Tag<CustomerMergedPayload>) {
  using R = CustomerMergedPayload;
  return record<R>("CustomerMergedPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("mergedInto", &R::merged_into), field("revision", &R::revision));
}

// ---------------------------------------------------------------------------------------------
// What the back office's pull brings: one change per object, tagged by "kind". Every listed key
// is required; keys it does not list are ignored.

struct CustomerSyncRecord {
  std::string customer_id;
  CustomerFields fields;
  bool archived = false;
  std::int64_t revision = 0;
  bool operator==(const CustomerSyncRecord&) const = default;
};

constexpr auto describe(Tag<CustomerSyncRecord>) {
  using R = CustomerSyncRecord;
  return record<R>("CustomerSyncRecord", skip_unknown, field("customerId", &R::customer_id),
                   field("fields", &R::fields), field("archived", &R::archived),
                   field("revision", &R::revision));
}

struct CustomerSyncMerged {
  std::string customer_id;
  std::string merged_into;
  std::int64_t revision = 0;
  bool operator==(const CustomerSyncMerged&) const = default;
};

constexpr auto describe(Tag<CustomerSyncMerged>) {
  using R = CustomerSyncMerged;
  return record<R>("CustomerSyncMerged", skip_unknown, field("customerId", &R::customer_id),
                   field("mergedInto", &R::merged_into), field("revision", &R::revision));
}

struct CustomerSyncErased {
  std::string customer_id;
  std::int64_t revision = 0;
  bool operator==(const CustomerSyncErased&) const = default;
};

constexpr auto describe(Tag<CustomerSyncErased>) {
  using R = CustomerSyncErased;
  return record<R>("CustomerSyncErased", skip_unknown, field("customerId", &R::customer_id),
                   field("revision", &R::revision));
}

struct CustomerSyncChange {
  std::variant<CustomerSyncRecord, CustomerSyncMerged, CustomerSyncErased> change;
  bool operator==(const CustomerSyncChange&) const = default;
};

inline constexpr tagged::Tags<decltype(CustomerSyncChange::change), 3> kCustomerSyncTags{
    "CustomerSyncChange", {"record", "merged", "erased"}};

template <>
struct Codec<CustomerSyncChange>
    : tagged::Codec<CustomerSyncChange, &CustomerSyncChange::change, kCustomerSyncTags> {};

// ---------------------------------------------------------------------------------------------
// The back office's customer order history: which finished orders changed, and each one's summary.

// One event that finished or changed a customer's finished order.
struct CustomerOrderDue {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  std::string order_id;
  std::int64_t revision = 0;  // epoch * 1e9 + seq
  bool operator==(const CustomerOrderDue&) const = default;
};

constexpr auto describe(Tag<CustomerOrderDue>) {
  using R = CustomerOrderDue;
  return record<R>("CustomerOrderDue", skip_unknown, field("epoch", &R::epoch),
                   field("seq", &R::seq), field("orderId", &R::order_id),
                   field("revision", &R::revision));
}

struct CustomerOrderLine {
  std::optional<std::string> product_id;
  std::string name;
  std::int64_t quantity = 0;  // thousandths of a unit
  std::int64_t line_total_minor = 0;
  bool operator==(const CustomerOrderLine&) const = default;
};

constexpr auto describe(Tag<CustomerOrderLine>) {
  using R = CustomerOrderLine;
  return record<R>("CustomerOrderLine", skip_unknown, field("productId", &R::product_id),
                   field("name", &R::name), field("quantity", &R::quantity),
                   field("lineTotalMinor", &R::line_total_minor));
}

struct CustomerOrderSummary {
  std::string order_id;
  std::string customer_id;
  std::string business_date;
  std::string closed_at;  // empty when the order was never closed
  std::string channel;
  std::string status;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  std::int64_t total_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t refunded_minor = 0;
  std::vector<CustomerOrderLine> lines;
  bool operator==(const CustomerOrderSummary&) const = default;
};

constexpr auto describe(Tag<CustomerOrderSummary>) {
  using R = CustomerOrderSummary;
  return record<R>("CustomerOrderSummary", skip_unknown, field("orderId", &R::order_id),
                   field("customerId", &R::customer_id),
                   field("businessDate", &R::business_date), field("closedAt", &R::closed_at),
                   field("channel", &R::channel), field("status", &R::status),
                   field("currency", &R::currency), field("currencyDigits", &R::currency_digits),
                   field("totalMinor", &R::total_minor),
                   field("discountMinor", &R::discount_minor),
                   field("refundedMinor", &R::refunded_minor), field("lines", &R::lines));
}

// ---------------------------------------------------------------------------------------------
// Read views, only ever written.

struct CustomerView {
  std::string customer_id;
  CustomerFields fields;
  bool archived = false;
  std::string created_at;
  std::string updated_at;
  bool operator==(const CustomerView&) const = default;
};

constexpr auto describe(Tag<CustomerView>) {
  using R = CustomerView;
  return record<R>("CustomerView", skip_unknown, field("customerId", &R::customer_id),
                   field("fields", &R::fields), field("archived", &R::archived),
                   field("createdAt", &R::created_at), field("updatedAt", &R::updated_at));
}

struct CustomerListView {
  std::vector<CustomerView> items;
  std::uint32_t total = 0;
  bool operator==(const CustomerListView&) const = default;
};

constexpr auto describe(Tag<CustomerListView>) {
  using R = CustomerListView;
  return record<R>("CustomerListView", skip_unknown, field("items", &R::items),
                   field("total", &R::total));
}

struct CustomerActivityView {
  std::uint32_t orders_open = 0;
  std::uint32_t orders_closed = 0;
  std::optional<std::string> last_order_at;
  std::uint32_t reservations_made = 0;
  std::uint32_t reservations_cancelled = 0;
  std::uint32_t reservations_no_show = 0;
  std::optional<std::string> last_reservation_at;
  bool operator==(const CustomerActivityView&) const = default;
};

constexpr auto describe(Tag<CustomerActivityView>) {
  using R = CustomerActivityView;
  return record<R>("CustomerActivityView", skip_unknown, field("ordersOpen", &R::orders_open),
                   field("ordersClosed", &R::orders_closed),
                   field("lastOrderAt", &R::last_order_at),
                   field("reservationsMade", &R::reservations_made),
                   field("reservationsCancelled", &R::reservations_cancelled),
                   field("reservationsNoShow", &R::reservations_no_show),
                   field("lastReservationAt", &R::last_reservation_at));
}

// ---------------------------------------------------------------------------------------------
// Erasure: a guest's personal details removed for good, their business records kept.

// Where an erasure started: at this venue, or at the back office's request. Also read in the
// object form {"local": null}.
enum class ErasureOrigin { local, backoffice };

constexpr auto describe(Tag<ErasureOrigin>) { return variants<ErasureOrigin>("local", "backoffice"); }

// "customer.erase". Also read as [customerId, approval?].
struct CustomerErasePayload {
  std::string customer_id;
  std::optional<Approval> approval;
  bool operator==(const CustomerErasePayload&) const = default;
};

constexpr auto describe(Tag<CustomerErasePayload>) {
  using R = CustomerErasePayload;
  return record<R>("CustomerErasePayload", refuse_unknown, field("customerId", &R::customer_id),
                   field("approval", &R::approval).defaulted());
}

// "customer.erased": carries no personal detail. `kept_documents` holds the ids of the business
// documents that stay, oldest request first; `merged_ids` the customers merged into this one, at
// any depth.
struct CustomerErasedPayload {
  std::string customer_id;
  ErasureOrigin origin = ErasureOrigin::local;
  std::optional<std::string> erased_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  std::vector<std::string> kept_documents;
  std::vector<std::string> merged_ids;
  bool operator==(const CustomerErasedPayload&) const = default;
};

constexpr auto describe(Tag<CustomerErasedPayload>) {
  using R = CustomerErasedPayload;
  return record<R>("CustomerErasedPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("origin", &R::origin),
                   field("erasedByStaffId", &R::erased_by_staff_id).defaulted().omit_none(),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none(),
                   field("keptDocuments", &R::kept_documents).defaulted().omit_default(),
                   field("mergedIds", &R::merged_ids).defaulted().omit_default());
}

// A business document for the revenue service that an erasure keeps.
struct KeptDocument {
  std::string id;
  std::string kind;
  std::optional<std::string> number;
  std::string business_date;
  std::string status;
  bool operator==(const KeptDocument&) const = default;
};

constexpr auto describe(Tag<KeptDocument>) {
  using R = KeptDocument;
  return record<R>("KeptDocument", skip_unknown, field("id", &R::id), field("kind", &R::kind),
                   field("number", &R::number), field("businessDate", &R::business_date),
                   field("status", &R::status));
}

// A current loyalty membership and its balance (zero and negative included).
struct ErasureLoyalty {
  std::string program_id;
  std::int64_t balance = 0;
  bool operator==(const ErasureLoyalty&) const = default;
};

constexpr auto describe(Tag<ErasureLoyalty>) {
  using R = ErasureLoyalty;
  return record<R>("ErasureLoyalty", skip_unknown, field("programId", &R::program_id),
                   field("balance", &R::balance));
}

// What an erasure of the customer would be blocked by and what it would touch.
struct CustomerErasurePreview {
  std::string customer_id;
  bool erased = false;
  std::uint32_t blocking_orders = 0;
  std::uint32_t blocking_bookings = 0;
  std::uint32_t orders = 0;
  std::vector<ErasureLoyalty> loyalty;
  bool loyalty_shared = false;
  std::vector<KeptDocument> kept_documents;
  bool operator==(const CustomerErasurePreview&) const = default;
};

constexpr auto describe(Tag<CustomerErasurePreview>) {
  using R = CustomerErasurePreview;
  return record<R>("CustomerErasurePreview", skip_unknown, field("customerId", &R::customer_id),
                   field("erased", &R::erased), field("blockingOrders", &R::blocking_orders),
                   field("blockingBookings", &R::blocking_bookings), field("orders", &R::orders),
                   field("loyalty", &R::loyalty), field("loyaltyShared", &R::loyalty_shared),
                   field("keptDocuments", &R::kept_documents));
}

}  // namespace corvanto::records
