// A guest forgotten for good through the real engine: the refusals in their order, the events an
// erasure stores, the read tables and stored payloads it blanks, the bytes left in the database
// file and its log, merged records at any depth, and the register that outlives a restore.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bookings/bookings.hpp"
#include "erasure/redact.hpp"
#include "erasure/register.hpp"
#include "orders/till.hpp"
#include "projection/rebuild.hpp"
#include "util/log.hpp"

namespace customers_erase_test {

namespace fs = std::filesystem;
namespace erasure = corvanto::erasure;
namespace util = corvanto::util;
using bookings::Bookings;
using bookings::Json;
using corvanto::records::RejectionCode;
using corvanto::support::lit;
using corvanto::support::Rows;

// These eight texts are the guest's personal details as the tests plant them, and the later
// searches look for the same constants. Each is distinctive enough that a hit in a column, a
// payload or the raw file points to the detail that stayed behind. Changing one here changes both
// what is stored and what is looked for.
const std::string kName = "Zofia Quellbrook";
const std::string kPhone = "+386 41 777 999";
// The phone number without its plus sign and spaces: "+386 41 777 999" becomes "38641777999". It
// has to follow kPhone by hand, since the customers table also has a phone_digits column and a
// search for the spaced form would not find a digits-only copy.
const std::string kDigits = "38641777999";
const std::string kEmail = "zofia.q@example.net";
const std::string kCode = "CARD-7731";
const std::string kNote = "allergic to quince";
const std::string kIdNumber = "ID-55501234";
const std::string kAddress = "Quellweg 77";
// The empty-set sign, which the tests expect wherever a name has to stay filled after an erasure.
// Optional details are expected to become NULL or to leave the payload instead.
const std::string kGone = "\u2205";

// Reads the file as raw bytes, so text can be found wherever it lies, in a live row or in leftover
// space. A path that cannot be opened gives an empty string, in which every search finds nothing;
// callers therefore also look for something that must be there.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF, which a plain char above 127 can be.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Joins the booking helpers with a setup in which a guest can gather memberships, bookings and
// orders. The helpers that make things go through real commands and return the new id, except
// units(), which writes its row directly. Tests normally build the guest's history first and call
// erase() last, because an open order or a coming booking makes the command refuse.
class Erasing : public ::testing::Test, public Bookings {
 protected:
  Erasing() {
    store("loyalty.enabled", "true");
    store("reservations.enabled", "true");
    // The ids "a" and "b" are the programmes that enrol() and units() name. Having two lets a test
    // see the order in which memberships are forfeited.
    store("loyalty.programs",
          R"({"programs": [{"id": "a", "name": "A", "unit": "points"},
                           {"id": "b", "name": "B", "unit": "points"}]})");
    open_register();
  }

  // Only the default name brings the full set of personal details. A guest with another name gets
  // a display name and nothing else, so those guests do not put Zofia's texts into the database.
  std::string guest(const std::string& name = kName) {
    Json fields = {{"kind", "individual"}, {"displayName", name}};
    if (name == kName)
      fields.update({{"phone", kPhone}, {"email", kEmail}, {"note", kNote},
                     {"idNumber", kIdNumber}, {"legalName", kName}, {"address", kAddress}});
    return ok("customer.create", {{"fields", fields}}, "mia")
        .at(0)
        .payload.at("customerId")
        .get<std::string>();
  }
  void enrol(const std::string& customer, const std::string& program,
             std::optional<std::string> code = std::nullopt) {
    Json payload = {{"customerId", customer}, {"programId", program},
                    {"consentMethod", "paper form"}};
    // Without a card code the key is left out of the payload altogether, not sent as null.
    if (code) payload["code"] = *code;
    ok("loyalty.enrol", payload, "mia");
  }
  // Sets a balance by inserting a ledger row, without a command or an event, which also allows
  // negative values. The row id is built from guest and programme, so a second call for the same
  // pair would repeat the id.
  void units(const std::string& customer, const std::string& program, long long n) {
    exec("INSERT INTO loyalty_entries (id, customer_id, program_id, kind, units, business_date, "
         "created_at) VALUES (" + lit("e-" + customer + program) + ", " + lit(customer) + ", " +
         lit(program) + ", 'adjusted', " + std::to_string(n) + ", '2024-01-01', 't')");
  }
  // The phone and note default to Zofia's, whoever the guest is. A booking that must be told apart
  // from hers has to pass its own, as the one for Bea does.
  std::string booking(const std::string& customer, const std::string& party,
                      const std::string& phone = kPhone, const std::string& note = kNote) {
    return ok("reservation.create",
              {{"fields", {{"partyName", party}, {"startsAt", "2026-03-20T19:00"},
                           {"durationMin", 90}, {"customerId", customer},
                           {"phone", phone}, {"note", note}}}},
              "mia")
        .at(0)
        .payload.at("reservationId")
        .get<std::string>();
  }
  // Returns the events the command stored. Forfeited memberships come first and customer.erased
  // comes last, which is why callers read the guest's own event with back().
  std::vector<corvanto::records::Event> erase(const std::string& customer,
                                              const std::string& actor = "mia") {
    return ok("customer.erase", {{"customerId", customer}}, actor);
  }
  // Folds the row into one string. COALESCE returns the first column that is not NULL, so 'none'
  // appears only if all the listed details are NULL, and a single leftover shows up as its own
  // value. A row that is not erased shows '-' in place of the time.
  std::string customer_row(const std::string& id) {
    return one("SELECT display_name || '|' || COALESCE(legal_name, legal_name_intl, id_number, "
               "vat_payer, phone, email, address, contact_person, contact_phone, note, "
               "phone_digits, vat_number, country, group_id, birth_date, vat_exempt_basis, "
               "vat_exempt_reference, 'none') || '|' || vat_treatment || '|' || archived || '|' "
               "|| COALESCE(erased_at, '-') || '|' || updated_at FROM customers WHERE id = " +
               lit(id));
  }
};

TEST_F(Erasing, RefusalsComeInTheirOrderAndStoreNothing) {
  // Zofia gets both an open order and a coming booking. The expected refusal for her speaks of the
  // order, which shows that the order is checked before the booking; the guest with a booking
  // alone is needed to reach the second message.
  const auto zofia = guest();
  const auto other = guest("Other Guest");
  const auto order = order_of(500);
  ok("order.assign_customer", {{"orderId", order}, {"customerId", zofia}});
  booking(zofia, "Quellbrook");
  const auto booked_only = guest("Booked Guest");
  booking(booked_only, "Booked");
  const auto erased = guest("Gone Guest");
  erase(erased);

  struct Case {
    Json payload;
    std::string actor;
    RejectionCode code;
    std::string message;
  };
  // The first case sends an extra field for a guest who could otherwise be erased, and the second
  // sends a correct payload from someone without the permission. Together with the unknown and the
  // already erased guest, they leave one cause for each refusal except Zofia's, where two compete.
  const Case cases[] = {
      {{{"customerId", other}, {"reason", "asked"}}, "mia", RejectionCode::Invariant, "unknown field"},
      {{{"customerId", other}}, "ana", RejectionCode::ApprovalRequired,
       "erasing a guest requires approval"},
      {{{"customerId", "nobody"}}, "mia", RejectionCode::NotFound, "customer nobody not found"},
      {{{"customerId", erased}}, "mia", RejectionCode::Invariant, "this guest's details were erased"},
      {{{"customerId", zofia}}, "mia", RejectionCode::IllegalState,
       "This guest is on an open order \u2014 close it or take them off it first."},
      {{{"customerId", booked_only}}, "mia", RejectionCode::IllegalState,
       "This guest has a booking still to come \u2014 cancel or complete it first."},
  };
  for (const auto& c : cases) {
    const auto refusal = refused("customer.erase", c.payload, c.actor);
    EXPECT_EQ(refusal.code, c.code) << c.payload.dump();
    // The message is searched for the text, not compared whole, so wording around it may vary. The
    // code above is compared exactly.
    EXPECT_NE(refusal.message.find(c.message), std::string::npos) << refusal.message;
    // Only this refusal is checked for a permission name, which tells the caller which approval
    // would let the command through.
    if (c.code == RejectionCode::ApprovalRequired) {
      EXPECT_EQ(refusal.permission, std::optional<std::string>("customers.erase"));
    }
  }
}

TEST_F(Erasing, EachCurrentMembershipIsForfeitedInProgrammeOrderThenTheGuestIsErased) {
  const auto zofia = guest();
  // Enrolled in "b" before "a" on purpose: the events must come back as "a" then "b", so enrolment
  // order cannot pass for programme order.
  enrol(zofia, "b");
  enrol(zofia, "a");
  // Only programme "a" gets a balance. The loop below therefore expects 12 forfeited for "a" and 0
  // for "b", and a membership without units still gets its event.
  units(zofia, "a", 12);
  const auto events = erase(zofia);
  ASSERT_EQ(events.size(), 3u);
  std::vector<std::string> entry_ids;
  for (int i = 0; i < 2; ++i) {
    const auto& left = events[i];
    EXPECT_EQ(left.type, "loyalty.member_left");
    EXPECT_EQ(left.payload.at("programId"), i == 0 ? "a" : "b");
    EXPECT_EQ(left.payload.at("forfeited"), i == 0 ? 12 : 0);
    EXPECT_EQ(left.payload.at("reason"), "erased");
    EXPECT_EQ(left.payload.at("staffId"), "mia");
    entry_ids.push_back(left.payload.at("entryId").get<std::string>());
    // A UUID in text form has 36 characters, and index 14 holds its version digit: eight digits, a
    // hyphen, four digits and another hyphen take up indexes 0 to 13.
    EXPECT_EQ(entry_ids.back().size(), 36u);
    EXPECT_EQ(entry_ids.back()[14], '7');  // time-ordered
  }
  // Both entries are drafted by one command, so their ids could collide if they were derived from
  // the command or its time alone.
  EXPECT_NE(entry_ids[0], entry_ids[1]);
  EXPECT_EQ(events[2].type, "customer.erased");
  // No documents and no merged records: neither list is written.
  EXPECT_EQ(events[2].payload,
            (Json{{"customerId", zofia}, {"origin", "local"}, {"erasedByStaffId", "mia"}}));
}

TEST_F(Erasing, ANegativeBalanceForfeitsNothingAndTheBackOfficeKeepingBothForfeitsNothingAtAll) {
  struct Case {
    std::optional<std::string> loyalty_source, customers_source;
    std::vector<std::string> types;
  };
  const std::vector<std::string> forfeits = {"loyalty.member_left", "customer.erased"};
  // Forfeits are skipped only when both settings are exactly backoffice; one of the two is not
  // enough. In the last case the stored loyalty value carries its own quotation marks, does not
  // match, and the forfeit is drafted as usual.
  const Case cases[] = {
      {std::nullopt, std::nullopt, forfeits},
      {"backoffice", "backoffice", {"customer.erased"}},
      {"backoffice", "local", forfeits},
      {"local", "backoffice", forfeits},
      {"\"backoffice\"", "backoffice", forfeits},
  };
  int n = 0;
  // The cases share one database, so each needs a new guest and must set or clear both settings,
  // or it would run with those of the case before it.
  for (const auto& c : cases) {
    const auto who = guest("Guest " + std::to_string(++n));
    enrol(who, "a");
    // A balance of -5 must give a forfeited amount of 0, not -5: an erasure takes away what the
    // guest has and does not write off what is owed.
    units(who, "a", -5);
    for (auto [key, value] : {std::pair{"loyalty.source", c.loyalty_source},
                              std::pair{"customers.source", c.customers_source}})
      store_or_erase(key, value);
    const auto events = erase(who);
    std::vector<std::string> types;
    for (const auto& e : events) types.push_back(e.type);
    EXPECT_EQ(types, c.types) << n;
    // With two events the first is the forfeit, so its amount can be read. With the single
    // customer.erased event there is no amount to check.
    if (types.size() == 2) {
      EXPECT_EQ(events[0].payload.at("forfeited"), 0) << n;
    }
    // Closed either way, without a forfeit entry when none was drafted.
    EXPECT_NE(one("SELECT COALESCE(left_at, 'open') FROM loyalty_members WHERE customer_id = " +
                  lit(who)),
              "open");
  }
}

TEST_F(Erasing, AnApprovalLetsAWaiterEraseAndNamesBothPeopleAndTheArrayFormIsRead) {
  const auto zofia = guest();
  // Ana may not erase on her own, as the refusal test shows. With Mia's approval in the payload
  // the command runs in Ana's name, and the event keeps the two apart: who erased and who
  // approved.
  const auto approved = ok("customer.erase",
                           {{"customerId", zofia},
                            {"approval", corvanto::orders_till::approval("mia", corvanto::orders_till::kMiaPin)}},
                           "ana");
  EXPECT_EQ(approved.back().payload.at("erasedByStaffId"), "ana");
  EXPECT_EQ(approved.back().payload.at("approvedByStaffId"), "mia");

  const auto other = guest("Array Guest");
  // The payload may also be a plain array, whose first element is taken as the customer id. Mia
  // needs no approval, so the approver's key must be absent from the event, not null.
  const auto listed = ok("customer.erase", Json::array({other}), "mia");
  EXPECT_EQ(listed.back().payload.at("customerId"), other);
  EXPECT_FALSE(listed.back().payload.contains("approvedByStaffId"));
}

// The guest's whole trail: a card, two programmes, a finished booking with its order, a
// delivery, one delivery set after the guest was taken off, a pre-order, two e-mails and a
// kept document; another guest's booking beside it.
class Trail : public Erasing {
 protected:
  // The order of the steps matters. The guest must exist before delivery_for() uses her id, and
  // her orders must be paid and her booking completed before a test calls erase(), which would
  // otherwise refuse. Bea's records are made alongside to show that other guests' data stays.
  Trail() {
    zofia = guest();
    enrol(zofia, "a", kCode);
    bea = guest("Bea Other");
    bea_booking = booking(bea, "Bea Party", "+386 40 000 111", "window seat");

    booked = booking(zofia, kName);
    // The tab carries the guest's name as free text and is opened before she is assigned to the
    // order. That puts her name into the order.opened payload, which has no assigned guest yet.
    seated = ok("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"},
                               {"tabName", kName}, {"reservationId", booked}})
                 .at(0)
                 .order_id.value();
    Cashier::line(seated, seated + "-l", 700);
    ok("order.assign_customer", {{"orderId", seated}, {"customerId", zofia}});
    ok("reservation.seat", {{"reservationId", booked}, {"orderId", seated}}, "mia");
    ok("tender.apply", {{"orderId", seated}, {"method", "card"}, {"amountMinor", 700}});
    // Paying may already have completed the booking. The command is sent only if it has not, so
    // the setup works either way and the booking ends up completed.
    if (one("SELECT status FROM reservations WHERE id = " + lit(booked)) != "completed")
      ok("reservation.complete", {{"reservationId", booked}}, "mia");

    // Two deliveries with the same details: in the first the guest is still on the order when they
    // are set, in the second she has already been taken off. An erasure has to reach both.
    delivered = delivery_for(true);
    after = delivery_for(false);
    pre_order_id = pre_order(Json::array({line("tart", 1000, 1000)}),
                             {{"customerName", kName}, {"customerPhone", kPhone},
                              {"pickupAt", "2026-03-20T16:00:00Z"}, {"customerId", zofia}});
    ok("pre_order.cancel", {{"preOrderId", pre_order_id}}, "mia");

    // Keyed as a queued receipt is: by kind, subject, variant and address.
    for (auto [id, status] : {std::pair{"m-pending", "pending"}, std::pair{"m-sent", "sent"}})
      exec(std::string("INSERT INTO email_outbox (id, idempotency_key, kind, customer_id, "
                       "recipient, language, message, attachment, status, requested_by, "
                       "requested_at) VALUES ('") + id + "', " +
           lit(std::string("receipt:") + id + ":default:" + kEmail) + ", 'receipt', " +
           lit(zofia) + ", " + lit(kEmail) + ", 'en', " + lit("{\"to\":\"" + kName + "\"}") +
           ", X'01', '" + status + "', 'mia', 't')");
    // The receipts' PDFs name the guest and what she bought; another guest's mail keeps its own.
    exec("INSERT INTO email_outbox (id, idempotency_key, kind, customer_id, recipient, language, "
         "message, status, requested_by, requested_at) VALUES ('m-bea', 'm-bea', 'receipt', " +
         lit(bea) + ", 'bea@example.net', 'en', '{}', 'pending', 'mia', 't')");
    // The attachment bytes contain the guest's name in readable form, so an attachment left behind
    // would be found by the searches of tables and file. Bea's carries her own name and must
    // survive.
    for (const char* id : {"m-pending", "m-sent", "m-bea"}) {
      std::string hex;
      // Builds the hexadecimal text for an SQLite blob literal, two digits per byte: "%" becomes
      // 25 and "P" becomes 50. Reading the characters as unsigned char keeps a byte above 127 from
      // being formatted as a negative number.
      for (unsigned char c : "%PDF-1.4 receipt for " + std::string(id == std::string("m-bea") ? "Bea Other" : kName))
        hex += fmt::format("{:02X}", c);
      exec(std::string("INSERT INTO email_outbox_attachments (outbox_id, bytes) VALUES ('") + id + "', X'" + hex + "')");
    }
    // The document is tied to the guest only through the order it was made for; the row has no
    // customer id of its own here. The erasure must find it that way and list it as kept.
    exec("INSERT INTO b2b_documents (id, idempotency_key, kind, order_id, business_date, draft, "
         "gross_total, status, requested_by, requested_at, updated_at) VALUES ('doc-1', 'doc-1', "
         "'invoice', " + lit(seated) + ", '2026-03-20', '{}', 700, 'queued', 'mia', '1', '1')");
  }

  // A paid delivery order of the guest, its details set while the guest is on it, or only after
  // the guest was taken off again.
  std::string delivery_for(bool while_on) {
    // The 300 tendered covers the one line of 300, so the order is settled and does not stand in
    // the way of the erasure. With while_on false the guest is cleared before the details are set,
    // and the order's link to her remains only in the earlier events.
    const auto id = ok("order.open", {{"orderType", "delivery"}, {"channel", "delivery"},
                                      {"brand", "main"}})
                        .at(0)
                        .order_id.value();
    Cashier::line(id, id + "-l", 300);
    ok("order.assign_customer", {{"orderId", id}, {"customerId", zofia}});
    if (!while_on) ok("order.clear_customer", {{"orderId", id}});
    ok("order.set_delivery", {{"orderId", id},
                              {"address", {{"street", kAddress}, {"city", "Ljubljana"}}},
                              {"contactName", kName},
                              {"contactPhone", kPhone}});
    ok("tender.apply", {{"orderId", id}, {"method", "card"}, {"amountMinor", 300}});
    return id;
  }

  // Each row has a single column, the payload as text, so callers parse row[0].
  Rows stored(const std::string& type) {
    return rows("SELECT payload FROM order_events WHERE type = " + lit(type) + " ORDER BY seq");
  }

  // Ids filled in by the constructor. The tests use them to pick out single rows and to tell
  // Zofia's records from Bea's.
  std::string zofia, bea, bea_booking, booked, seated, delivered, after, pre_order_id;
};

TEST_F(Trail, TheReadTablesLoseTheGuestsDetailsAndKeepTheBusiness) {
  const auto before = event_count();
  const auto events = erase(zofia);
  // The log grows by exactly the events the command returned. The blanking of older payloads
  // changes rows in place and adds none.
  EXPECT_EQ(event_count(), before + static_cast<long long>(events.size()));
  // The time of the customer.erased event is what erased_at and updated_at must both show, so the
  // table can be derived from the log again with the same values.
  const auto at = events.back().created_at;
  EXPECT_EQ(events.back().payload.at("keptDocuments"), Json::array({"doc-1"}));

  // The name becomes the sign, the listed details are NULL, the VAT treatment is back to standard
  // and the record is archived.
  EXPECT_EQ(customer_row(zofia), kGone + "|none|standard|1|" + at + "|" + at);
  EXPECT_EQ(rows("SELECT customer_display_name, tab_name, status FROM orders WHERE id = " + lit(seated)),
            (Rows{{kGone, "NULL", "closed"}}));
  // The comparison in ORDER BY is 0 for the first delivery and 1 for the one set after the guest
  // was taken off, so the second sorts last whatever the ids are.
  EXPECT_EQ(rows("SELECT order_id, contact_name, contact_phone, address_json FROM order_deliveries "
                 "ORDER BY order_id = " + lit(after)),
            (Rows{{delivered, kGone, "NULL", "NULL"}, {after, kGone, "NULL", "NULL"}}));
  EXPECT_EQ(rows("SELECT party_name, COALESCE(customer_display_name, '-'), customer_phone, phone, "
                 "note, status FROM reservations WHERE id = " + lit(booked)),
            (Rows{{kGone, kGone, "NULL", "NULL", "NULL", "completed"}}));
  EXPECT_EQ(one("SELECT party_name || phone FROM reservations WHERE id = " + lit(bea_booking)),
            "Bea Party+386 40 000 111");
  EXPECT_EQ(rows("SELECT customer_name, customer_phone, status FROM pre_orders"),
            (Rows{{kGone, "NULL", "cancelled"}}));
  // The membership row stays as a closed one: the card code is cleared and left_at is set.
  EXPECT_EQ(rows("SELECT program_id, code, left_at IS NOT NULL FROM loyalty_members WHERE "
                 "customer_id = " + lit(zofia)),
            (Rows{{"a", "NULL", "1"}}));
  // A pending mail is cancelled, as there is no recipient left to send it to, while a sent one
  // keeps its status as a record. The idempotency key contained the e-mail address and is replaced
  // by one built from the row id, which keeps the keys distinct.
  EXPECT_EQ(rows("SELECT id, recipient, message, attachment, status, idempotency_key FROM "
                 "email_outbox ORDER BY id"),
            (Rows{{"m-bea", "bea@example.net", "{}", "NULL", "pending", "m-bea"},
                  {"m-pending", kGone, "{}", "NULL", "cancelled", "erased:m-pending"},
                  {"m-sent", kGone, "{}", "NULL", "sent", "erased:m-sent"}}));
  EXPECT_EQ(rows("SELECT outbox_id FROM email_outbox_attachments"), (Rows{{"m-bea"}}));
}

TEST_F(Trail, TheStoredEventsAreRewrittenOnceAndARebuildGivesTheSameRows) {
  // Position and type of each event before the erasure. Payloads are left out, since those are
  // expected to change.
  const auto before = rows("SELECT epoch, seq, type FROM order_events");
  erase(zofia);

  for (const auto& row : stored("customer.created")) {
    auto p = Json::parse(row[0]);
    if (p.at("customerId") == zofia) {
      // The whole object is compared, so a personal field that stayed behind, even as null, would
      // fail here.
      EXPECT_EQ(p.at("fields"), (Json{{"kind", "individual"}, {"displayName", kGone}}));
    }
  }
  for (const auto& row : stored("order.customer_assigned")) {
    auto p = Json::parse(row[0]);
    EXPECT_EQ(p.at("displayName"), kGone);
    EXPECT_FALSE(p.contains("legalName") || p.contains("idNumber")) << row[0];
  }
  for (const auto& row : stored("order.delivery_set")) {
    auto p = Json::parse(row[0]);
    EXPECT_EQ(p.at("contactName"), kGone);
    // The address key stays with a null value, whereas the phone key is removed altogether.
    EXPECT_TRUE(p.at("address").is_null());
    EXPECT_FALSE(p.contains("contactPhone"));
  }
  for (const auto& row : stored("order.opened"))
    EXPECT_EQ(row[0].find(kName), std::string::npos) << row[0];
  for (const auto& row : stored("reservation.created")) {
    auto fields = Json::parse(row[0]).at("fields");
    // Bea's booking is in the same list and still has its phone and note, so it must be skipped
    // here.
    if (fields.at("customerId") == bea) continue;
    EXPECT_EQ(fields.at("partyName"), kGone);
    EXPECT_FALSE(fields.contains("phone") || fields.contains("note")) << row[0];
  }
  for (const auto& row : stored("pre_order.created")) {
    auto fields = Json::parse(row[0]).at("fields");
    EXPECT_EQ(fields.at("customerName"), kGone);
    EXPECT_FALSE(fields.contains("customerPhone"));
  }
  for (const auto& row : stored("loyalty.member_enrolled"))
    EXPECT_FALSE(Json::parse(row[0]).contains("code")) << row[0];

  // Only the command's own events were added; none went.
  auto after = rows("SELECT epoch, seq, type FROM order_events");
  // Cuts the list back to its earlier length. What remains must equal the old list, so no event
  // was removed, moved or given another type.
  after.resize(before.size());
  EXPECT_EQ(after, before);

  const char* tables[] = {"SELECT * FROM customers ORDER BY id",
                          "SELECT * FROM orders ORDER BY id",
                          "SELECT * FROM order_deliveries ORDER BY order_id",
                          "SELECT * FROM reservations ORDER BY id",
                          "SELECT * FROM pre_orders ORDER BY id",
                          "SELECT * FROM loyalty_members ORDER BY customer_id"};
  std::vector<Rows> live;
  // The rows are taken before the rebuild, which derives the tables from the stored events again.
  // If the erasure had changed a table but not the payload behind it, the old details would come
  // back and the two sets would differ.
  for (const char* sql : tables) live.push_back(rows(sql));
  with_conn([](SQLite::Database& conn) { ASSERT_TRUE(corvanto::projection::rebuild(conn)); });
  for (std::size_t i = 0; i < live.size(); ++i) EXPECT_EQ(rows(tables[i]), live[i]) << tables[i];

  // The refusal after the rebuild shows that the erased state itself comes out of the log.
  EXPECT_EQ(message("customer.erase", {{"customerId", zofia}}), "this guest's details were erased");
}

TEST_F(Trail, NeitherTheFileNorItsLogHoldsTheGuestRightAfterTheAnswer) {
  erase(zofia);
  const std::string db = bytes_of(path());
  // SQLite keeps its write-ahead log beside the database under the same name with "-wal" added.
  // Both are read without a checkpoint in between, so an old page in either one would be found.
  const std::string wal = bytes_of(fs::path(path().native() + "-wal"));
  // The byte search is case-sensitive, so the name is looked for in upper and lower case as well;
  // a folded copy kept for searching would slip past the exact spelling.
  for (const auto& secret : {kName, upper(kName), std::string("zofia quellbrook"), kPhone, kDigits,
                             kEmail, kCode, kNote, kIdNumber, kAddress}) {
    EXPECT_EQ(db.find(secret), std::string::npos) << secret;
    EXPECT_EQ(wal.find(secret), std::string::npos) << secret;
  }
  // Bea's name must be in the file. This shows that the file was read and holds guest data,
  // without which the searches above would prove nothing.
  EXPECT_NE(db.find("Bea Other"), std::string::npos);
  // No marker for an unfinished scrub may remain, or the cleaning of the file would still be
  // outstanding after the command has answered.
  EXPECT_EQ(one("SELECT COUNT(*) FROM sync_state WHERE key = 'erasure.scrub_pending'"), "0");
}

// Each of the guest's texts, looked for in every column of every table (the stored events among
// them) and in the bytes of the database file once its log has been written back into it.
TEST_F(Trail, NoTableEventOrByteOfTheCheckpointedFileHoldsTheGuest) {
  erase(zofia);
  const std::vector<std::string> tokens = {kName, kPhone, kDigits, kEmail, kCode,
                                           kNote, kIdNumber, kAddress};
  // Tables and columns are read from the schema, so a table added later is searched without a
  // change here. SQLite's own internal tables are left out.
  for (const auto& table : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                "NOT LIKE 'sqlite_%' ORDER BY name")) {
    for (const auto& column : rows("SELECT name FROM pragma_table_info(" + lit(table[0]) + ")")) {
      // The cast to text lets blobs and numbers be searched like strings, and lowering both sides
      // finds the ASCII texts in whatever case they were stored.
      for (const auto& token : tokens)
        EXPECT_EQ(one("SELECT COUNT(*) FROM \"" + table[0] + "\" WHERE instr(lower(CAST(\"" +
                      column[0] + "\" AS TEXT)), lower(" + lit(token) + ")) > 0"),
                  "0")
            << table[0] << "." << column[0] << " holds " << token;
    }
  }
  // TRUNCATE copies the log into the database file and cuts the log to zero length, so the one
  // file read next holds everything.
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const std::string file = bytes_of(path());
  for (const auto& token : tokens) EXPECT_EQ(file.find(token), std::string::npos) << token;
  EXPECT_NE(file.find("Bea Other"), std::string::npos);
}

// An erasure covers what was the guest's when it ran: what another guest later gives on an order,
// a booking or a pre-order the erased guest once held stays, live and after a rebuild alike.
TEST_F(Erasing, WhatAnotherGuestGivesAfterTheErasureSurvivesARebuild) {
  const auto ann = guest("Ann Early");
  const auto order = ok("order.open", {{"orderType", "delivery"}, {"channel", "delivery"},
                                       {"brand", "main"}})
                         .at(0)
                         .order_id.value();
  const auto booked = booking(ann, "Ann Early");
  const Json tart = Json::array({line("tart", 1000, 1000)});
  const auto ordered = pre_order(tart, {{"customerName", "Ann Early"}, {"customerId", ann},
                                        {"pickupAt", "2026-03-20T16:00:00Z"}});
  // Assigning and then clearing leaves the order linked to Ann in the log although she is no
  // longer on it. That link is what could lead a rebuild to blank the details given later.
  ok("order.assign_customer", {{"orderId", order}, {"customerId", ann}});
  ok("order.clear_customer", {{"orderId", order}});
  // Builds the booking fields without a customer id, and without a phone key when the phone is
  // empty.
  const auto party = [](const std::string& name, const std::string& phone) {
    Json fields = {{"partyName", name}, {"startsAt", "2026-03-20T19:00"}, {"durationMin", 90}};
    if (!phone.empty()) fields["phone"] = phone;
    return fields;
  };
  // This has to come before the erasure: the booking is still to come and would make the command
  // refuse as long as it is Ann's. The pre-order is left in her name and does not hold the erasure
  // up.
  ok("reservation.update", {{"reservationId", booked}, {"fields", party("Walk-in", "")}}, "mia");
  erase(ann);

  // From here on the details belong to someone else, on the same order, booking and pre-order. The
  // ids match what Ann once held, so only the place in the log, after her erasure, sets them
  // apart.
  ok("order.set_delivery", {{"orderId", order}, {"address", {{"street", "Other St 9"}}},
                            {"contactName", "Bob Next"}, {"contactPhone", "+49 30 99"}});
  ok("reservation.update", {{"reservationId", booked}, {"fields", party("Bob party", "+49 30 98")}},
     "mia");
  ok("pre_order.update",
     {{"preOrderId", ordered},
      {"fields", {{"customerName", "Bob Pre"}, {"customerPhone", "+49 30 97"},
                  {"pickupAt", "2026-03-20T16:00:00Z"}}},
      {"lines", tart}},
     "mia");

  // Reads one row from each of the three tables. It is called before and after the rebuild, so
  // both states are compared with the same expected values.
  const auto details = [&] {
    return Rows{
        rows("SELECT contact_name, contact_phone, json_extract(address_json, '$.street') FROM "
             "order_deliveries WHERE order_id = " + lit(order)).at(0),
        rows("SELECT party_name, phone FROM reservations WHERE id = " + lit(booked)).at(0),
        rows("SELECT customer_name, customer_phone FROM pre_orders WHERE id = " + lit(ordered)).at(0)};
  };
  const Rows live = {{"Bob Next", "+49 30 99", "Other St 9"},
                     {"Bob party", "+49 30 98"},
                     {"Bob Pre", "+49 30 97"}};
  EXPECT_EQ(details(), live);
  with_conn([](SQLite::Database& conn) { ASSERT_TRUE(corvanto::projection::rebuild(conn)); });
  EXPECT_EQ(details(), live);
  // The other half of the rule: Bob's details stay, and Ann's name does not come back with the
  // rebuild.
  EXPECT_EQ(one("SELECT display_name FROM customers WHERE id = " + lit(ann)), kGone);
}

TEST_F(Erasing, RecordsMergedAtAnyDepthAreErasedWithTheGuest) {
  const auto a = guest("Anna Root");
  const auto b = guest("Bruno Middle");
  const auto c = guest("Cleo Leaf");
  // Builds the chain c into b into a directly in the table. Only b points at the guest being
  // erased, so c is reached by following the links a second step.
  exec("UPDATE customers SET merged_into = " + lit(a) + " WHERE id = " + lit(b));
  exec("UPDATE customers SET merged_into = " + lit(b) + " WHERE id = " + lit(c));
  const auto events = erase(a);
  // The event lists the merged records, b before c, so the log itself says which other records the
  // erasure covered.
  EXPECT_EQ(events.back().payload.at("mergedIds"), Json::array({b, c}));
  for (const auto& id : {a, b, c})
    EXPECT_EQ(one("SELECT display_name FROM customers WHERE id = " + lit(id)), kGone) << id;
  // Searching the payloads for the leaf's name shows that merged records are blanked in the stored
  // events too, not just in the table.
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events WHERE instr(payload, 'Cleo') > 0"), "0");
}

// Payload rules the trail above does not reach.
TEST(RedactPayload, EachKindChangesOnlyWhatNamesTheGuest) {
  // Only "g", "r" and "p" count as the guest's. Other ids in the cases, such as "h" and "x", stand
  // for other people's records.
  const erasure::Ids erased = {"g"};
  const erasure::Ids reservations = {"r"};
  const erasure::Ids pre_orders = {"p"};
  struct Case {
    std::string kind;
    std::string before;
    std::string after;  // empty: unchanged
  };
  // Reservation "r" shows the finer rule: with customer "h" in the fields it now belongs to
  // someone else and stays, while with a null customer the phone goes and the party name becomes
  // the sign, even though no name was there before. A numeric customer id matches nobody, and
  // order.closed is left as it is although it names "g".
  const Case cases[] = {
      {"order.split",
       R"({"checks":[{"customerId":"g","customerDisplayName":"Zo"},{"customerId":"h","customerDisplayName":"Hu"}]})",
       R"({"checks":[{"customerId":"g","customerDisplayName":"∅"},{"customerId":"h","customerDisplayName":"Hu"}]})"},
      {"customer.updated", R"({"customerId":"g","fields":{"displayName":"Zo"},"by":"mia"})",
       R"({"customerId":"g","fields":{"kind":null,"displayName":"∅"},"by":"mia"})"},
      {"customer.updated", R"({"customerId":1,"fields":{"displayName":"Zo"}})", ""},
      {"reservation.updated", R"({"reservationId":"r","fields":{"customerId":"h","partyName":"Hu"}})", ""},
      {"reservation.updated", R"({"reservationId":"r","fields":{"customerId":null,"phone":"1"}})",
       R"({"reservationId":"r","fields":{"customerId":null,"partyName":"∅"}})"},
      {"reservation.updated", R"({"reservationId":"x","fields":{"partyName":"Zo"}})", ""},
      {"pre_order.updated", R"({"preOrderId":"p","fields":{"customerPhone":"1"}})",
       R"({"preOrderId":"p","fields":{"customerName":"∅"}})"},
      {"loyalty.member_code_set", R"({"customerId":"g","code":"C1"})", R"({"customerId":"g"})"},
      {"order.delivery_set", R"({"customerId":"h","contactName":"Hu"})", ""},
      {"order.closed", R"({"customerId":"g"})", ""},
  };
  for (const auto& c : cases) {
    auto payload = erasure::Payload::parse(c.before);
    // The return value says whether the payload was changed. It must be false for the cases with
    // an empty "after", whose text must also come out as it went in.
    const bool changed = erasure::redact_payload_with(c.kind, payload, erased, reservations, pre_orders);
    EXPECT_EQ(changed, !c.after.empty()) << c.kind << " " << c.before;
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(payload.dump(), c.after.empty() ? c.before : c.after) << c.kind;
  }
}

// --- The register ------------------------------------------------------------------------------

TEST_F(Erasing, TheRegisterNotesEachErasureOnceInItsLayout) {
  // The register has to be set before the erasure, since it is the engine that notes each erasure
  // in it.
  ASSERT_TRUE(engine().erasures().set_register(erasure::Register::in_dir(dir())));
  const auto zofia = guest();
  const auto erased = erase(zofia).back();
  // Compared byte for byte, including the two-space indent, the key order and the end of the file
  // without a newline.
  EXPECT_EQ(bytes_of(dir() / "erasures.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"erasures\": [\n"
            "    {\n"
            "      \"customerId\": \"" + zofia + "\",\n"
            "      \"erasedAt\": \"" + erased.created_at + "\",\n"
            "      \"origin\": \"local\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // A batch naming the guest twice, and a payload that does not read, add nothing.
  auto unreadable = erased;
  // With nothing but a customer id the payload lacks the origin that an entry needs, so it cannot
  // be turned into one and must be passed over.
  unreadable.payload = Json{{"customerId", "x"}};
  engine().erasures().note(std::vector{erased, erased, unreadable});
  // A new register object reads the directory again, so the count comes from the file and not from
  // the engine's memory.
  EXPECT_EQ(erasure::Register::in_dir(dir()).entries().size(), 1u);
}

TEST(ErasureRegisterFile, AFileThatDoesNotDecodeIsKeptAsideAndLogged) {
  corvanto::support::TempDir dir;
  // The stream is a temporary that closes at the end of the statement, so the lone brace is on
  // disk before the register reads it.
  std::ofstream(dir.path() / "erasures.json") << "{";
  // Must exist before the register is read, or the message would be logged without being captured.
  util::LogCapture logs;
  // A damaged file counts as an empty register and does not stop the caller. It is renamed, so its
  // content can still be looked at.
  EXPECT_TRUE(erasure::Register::in_dir(dir.path()).entries().empty());
  EXPECT_TRUE(fs::exists(dir.path() / "erasures.json.unreadable"));
  EXPECT_FALSE(fs::exists(dir.path() / "erasures.json"));
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  // rfind with position 0 tests for a prefix. The reason in the parentheses comes from the parser
  // and is left unchecked; the end of the message is looked for separately.
  EXPECT_EQ(lines[0].message.rfind("the erasure register could not be read (", 0), 0u) << lines[0].message;
  EXPECT_NE(lines[0].message.find("); keeping it aside"), std::string::npos);
}

TEST_F(Erasing, ARestoredBackupIsErasedAgainAtTheNextStartAndOnlyOnce) {
  const auto zofia = guest();
  const fs::path backup = dir() / "backup.db";
  // Taken while the guest is still whole. Save copies from the open database to the file, and Load
  // further down copies the other way.
  with_conn([&](SQLite::Database& conn) { conn.backup(backup.c_str(), SQLite::Database::Save); });
  // The register is a file beside the database, so loading the backup does not take it back to the
  // earlier state. That is how the erasure is still known afterwards.
  engine().erasures().set_register(erasure::Register::in_dir(dir()));
  erase(zofia);

  // The backup comes back over the database, and the master starts again.
  with_conn([&](SQLite::Database& conn) { conn.backup(backup.c_str(), SQLite::Database::Load); });
  restart_engine();
  util::LogCapture logs;
  // Setting the register compares its entries with the database, erases again the guests who came
  // back, and returns how many there were: here 1.
  auto again = engine().erasures().set_register(erasure::Register::in_dir(dir()));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 1);
  const auto said = logs.messages();
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "1 erased guest(s) were back in this database (a restored backup) and were "
                      "erased again"),
            said.end());
  EXPECT_EQ(one("SELECT display_name FROM customers WHERE id = " + lit(zofia)), kGone);
  // The restore removed the original event, so the one found is from the repeat. It is stored for
  // the system on the master device and names no staff member, but keeps the origin noted in the
  // register.
  EXPECT_EQ(rows("SELECT actor_staff_id, device_id, payload FROM order_events WHERE type = "
                 "'customer.erased'"),
            (Rows{{"system", "master",
                   Json{{"customerId", zofia}, {"origin", "local"}}.dump()}}));
  restart_engine();
  // The guest is already erased in this database, so a further start has nothing to repeat and
  // returns 0.
  EXPECT_EQ(engine().erasures().set_register(erasure::Register::in_dir(dir())), 0);
}

TEST_F(Erasing, ARepeatThatFailsPartWayStillKeepsTheRegisterForThisRunsErasures) {
  const auto first = guest("First Back");
  const auto second = guest("Second Back");
  {
    // Entries are written by hand for guests who are still whole, which gives the state after a
    // restored backup without making one. The block ends the object's life before the engine opens
    // the same file.
    auto reg = erasure::Register::in_dir(dir());
    ASSERT_TRUE(reg.record({first, "2026-01-01T00:00:00.000Z", corvanto::records::ErasureOrigin::local}));
    ASSERT_TRUE(reg.record({second, "2026-01-01T00:00:00.000Z", corvanto::records::ErasureOrigin::backoffice}));
  }
  // The trigger makes the update fail for the second guest alone, so the repeat gets through the
  // first entry and stops at the next.
  exec("CREATE TRIGGER refuse_second BEFORE UPDATE OF erased_at ON customers WHEN NEW.id = " +
       lit(second) + " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  // The failure is reported, yet the first guest stays erased: her erasure is not undone when the
  // next one fails.
  EXPECT_FALSE(engine().erasures().set_register(erasure::Register::in_dir(dir())));
  EXPECT_EQ(one("SELECT display_name FROM customers WHERE id = " + lit(first)), kGone);
  EXPECT_EQ(one("SELECT display_name FROM customers WHERE id = " + lit(second)), "Second Back");
  exec("DROP TRIGGER refuse_second");

  // An erasure in the same run must still be noted although setting the register reported a
  // failure. Otherwise a later restore would bring this guest back with nothing to say so.
  const auto later = guest("Later Guest");
  erase(later);
  const auto listed = erasure::Register::in_dir(dir()).entries();
  // The two entries from before are still there, in their order, and the new one follows them.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].customer_id, second);  // left for the next start
  EXPECT_EQ(listed[2].customer_id, later);
}

}  // namespace customers_erase_test
