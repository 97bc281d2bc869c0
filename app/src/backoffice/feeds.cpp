// The feeds: customers, customer orders, loyalty, purchasing and hours worked, each the outbox loop
// of its items and the pull of what the back office changed, and the chain that runs them.
#include "backoffice/feed_run.hpp"

#include <atomic>

namespace corvanto::app::backoffice {

namespace feed_run {
namespace {

// --- customers and their orders -----------------------------------------------------------------

Json customer_event_body(const Json& event) {
  // Missing members read as null through field(), so an event without a payload still gives a
  // body. An erasure goes out as type, id and stamp only, with none of the guest's fields.
  const Json& payload = field(event, "payload");
  const std::string type = text_of(field(event, "type"));
  Json body = {{"type", type}, {"customerId", or_null(field(payload, "customerId"))}, {"stamp", field(event, "createdAt")}};
  if (type == "customer.erased") return body;
  if (type == "customer.archived") {
    // Comparing with true makes a missing or non-boolean flag false, so the body holds a real
    // boolean here.
    body["archived"] = field(payload, "archived") == true;
    return body;
  }
  // Every other type carries its fields as an object, empty when the payload has none, so the
  // member is never null.
  body["fields"] = field(payload, "fields").is_object() ? field(payload, "fields") : Json::object();
  return body;
}

// Turns one change of the feed into the shape apply_customer_sync reads, with the feed's seq as
// its revision. A null answer makes pull_changes drop the change while the cursor still moves past
// it, so an unknown kind or a malformed change does not hold up the rest.
Json customer_change(const Json& c) {
  const Json& seq = field(c, "seq");
  const std::string kind = text_of(field(c, "kind"));
  if (kind == "record" && field(c, "record").is_object()) {
    const Json& r = c["record"];
    return {{"kind", "record"}, {"customerId", field(r, "customerId")}, {"fields", field(r, "fields")},
            {"archived", field(r, "archived") == true}, {"revision", seq}};
  }
  if (kind == "merged" && field(c, "mergedInto").is_string())
    return {{"kind", "merged"}, {"customerId", field(c, "customerId")}, {"mergedInto", c["mergedInto"]}, {"revision", seq}};
  // The id must be a non-empty string here, since an erasure has nothing else to say whom it
  // concerns.
  if (kind == "erased" && field(c, "customerId").is_string() && !c["customerId"].get<std::string>().empty())
    return {{"kind", "erased"}, {"customerId", c["customerId"]}, {"revision", seq}};
  return Json();
}

// Reads the next outbox page after the given epoch and seq. The limit has to be the kPage that
// push_outbox compares with: it takes a page shorter than that as the last one.
template <class Outbox>
Json event_page(AppState& state, Outbox&& outbox, Place after) {
  return read_json(state, [&](engine::Engine& engine) { return outbox(engine, after.epoch, after.seq, kPage); },
                   "the log could not be read");
}

// The venue's own events go up before the changes come down. A Stop thrown while pushing leaves
// the pull for the next run.
void customers_feed(Run& run) {
  run.push_outbox("sync_customers_pushed",
                  [&](Place after) {
                    // The pack stands for epoch, seq and the page size, in the order event_page
                    // passes them.
                    return event_page(run.state(), [](engine::Engine& e, auto... a) { return e.feeds().customer_outbox(a...); }, after);
                  },
                  [&](const Json& event) {
                    const std::string id = text_of(field(event, "eventId"));
                    // The event id is part of the path of a PUT, so an event sent again because
                    // the run ended before its place was stored goes to the same resource. settle
                    // throws on a retryable answer, which keeps the place before this event; a
                    // refused event is passed.
                    run.settle(push_outcome(run.send("PUT", "/v2/customers/events/" + segment(id), customer_event_body(event))),
                               field(field(event, "payload"), "customerId"), "event " + id);
                  });
  run.pull_changes("sync_customers_cursor", "/v2/customers/changes", customer_change,
                   [&](const Json& changes) {
                     // The page is written as a whole: if one change cannot be decoded,
                     // write_changes returns nothing, the feed stops and the cursor stays, so the
                     // same page is asked for next time.
                     return run.write_changes<records::CustomerSyncChange>(
                         changes, [](engine::Engine& e, const auto& c) { return e.feeds().apply_customer_sync(c); });
                   },
                   "the pulled customers could not be written");
}

// Sends each due order as it reads at the moment of sending. The venue's currency and digits are
// read once per run and serve only orders that carry no stamp of their own.
void customer_orders_feed(Run& run) {
  const auto money = venue_money(run.state());
  const auto& currency = money.currency;
  // Only three capital letters A to Z count as a code: "EUR" does, "eur" and "€" do not, and
  // without a code an unstamped order goes up with a null currency.
  const bool venue_code = currency && currency->size() == 3 &&
                          std::ranges::all_of(*currency, [](char c) { return c >= 'A' && c <= 'Z'; });
  // Digits set for the venue win over the usual ones of its currency; with neither this stays
  // empty and the fallback of 2 below applies.
  std::optional<std::int64_t> venue_digits;
  if (money.digits) venue_digits = *money.digits;
  else if (venue_code) venue_digits = corvanto::config::usual_minor_digits(*currency);
  run.push_outbox("sync_customer_orders_pushed",
                  [&](Place after) {
                    return event_page(run.state(), [](engine::Engine& e, auto... a) { return e.feeds().customer_orders_due(a...); }, after);
                  },
                  [&](const Json& due) {
                    // The outbox item gives only the order's id and revision; everything else
                    // comes from the summary read here, under the runtime lock that is released
                    // again before the send.
                    const std::string order_id = text_of(field(due, "orderId"));
                    const Json summary = read_json(run.state(), [&](engine::Engine& e) { return e.feeds().customer_order_summary(order_id); },
                                                   "an order could not be read");
                    // An order without a summary is passed: nothing is sent or counted, but
                    // push_outbox still moves its place beyond the item.
                    if (!summary.is_object()) return;
                    const Json& stamped = field(summary, "currency");
                    // The currency stamped on the order comes first, because the venue may have
                    // changed its own since.
                    Json currency_out = stamped.is_string() ? stamped : venue_code ? Json(*currency) : Json();
                    Json digits_out;
                    // The digits follow the currency they belong to: the order's own, then the
                    // usual ones of its stamped currency, and the venue's only when the order has
                    // no stamp. With venue digits of 3, an order stamped "EUR" without digits
                    // takes the usual ones of EUR, not 3. The digits fix the amounts: 1250 with 2
                    // digits is 12.50.
                    if (field(summary, "currencyDigits").is_number_integer()) digits_out = summary["currencyDigits"];
                    else if (stamped.is_string()) digits_out = corvanto::config::usual_minor_digits(stamped.get<std::string>());
                    else if (venue_digits) digits_out = *venue_digits;
                    else digits_out = 2;
                    // An empty product id becomes null, so a line without a product looks the same
                    // whether the id was missing or blank.
                    Json lines = Json::array();
                    for (const Json& l : items_of(field(summary, "lines")))
                      lines.push_back(carried(l, {"name", "quantity", "lineTotalMinor"},
                                              {{"productId", field(l, "productId").is_string() && !l["productId"].get<std::string>().empty()
                                                                 ? l["productId"] : Json()}}));
                    // The revision comes from the outbox item and not from the summary; the keys
                    // carried from the summary do not overlap the ones given here, which carried()
                    // would otherwise overwrite.
                    const Json body = carried(summary,
                                              {"customerId", "businessDate", "closedAt", "channel", "status", "totalMinor",
                                               "discountMinor", "refundedMinor"},
                                              {{"currency", currency_out},
                                               {"currencyDigits", digits_out},
                                               {"revision", or_null(field(due, "revision"))},
                                               {"lines", lines}});
                    run.settle(push_outcome(run.send("PUT", "/v2/customers/orders/" + segment(order_id), body)),
                               field(summary, "customerId"), "order " + order_id);
                  });
}

// --- loyalty ---------------------------------------------------------------------------------------

std::vector<std::pair<std::string, Json>> loyalty_items(const Json& event) {
  // Maps one event to the requests it needs, in sending order: none for a type not handled here,
  // two for a member who leaves with units left, otherwise one. Membership changes are addressed
  // by the event id and unit movements by the entry id.
  const Json& p = field(event, "payload");
  const std::string type = text_of(field(event, "type"));
  const Json& stamp = field(event, "createdAt");
  const std::string member_path = "/v2/loyalty/members/" + segment(text_of(field(event, "eventId")));
  const auto entry_path = [](const Json& id) { return "/v2/loyalty/entries/" + segment(text_of(id)); };
  const Json who = {{"customerId", or_null(field(p, "customerId"))}, {"programId", or_null(field(p, "programId"))}};
  // Takes the body by value and adds the customer and program to that copy, so each request names
  // both.
  const auto with_who = [&](Json body) {
    body.update(who);
    return body;
  };
  if (type == "loyalty.member_enrolled")
    return {{member_path, with_who({{"type", "enrolled"}, {"stamp", stamp}, {"code", or_null(field(p, "code"))},
                                    {"consentMethod", or_null(field(p, "consentMethod"))}})}};
  if (type == "loyalty.member_code_set")
    return {{member_path, with_who({{"type", "code_set"}, {"stamp", stamp}, {"code", or_null(field(p, "code"))}})}};
  // Units lost on leaving go up as their own expired entry before the leaving itself: with 120
  // forfeited, an entry of -120 units and then "left". If the second request has to wait, the
  // event's place is not stored and both are sent again under the same paths.
  if (type == "loyalty.member_left") {
    std::vector<std::pair<std::string, Json>> items;
    // A missing amount reads as 0, and then only the leaving is sent.
    const std::int64_t forfeited = number_of(field(p, "forfeited"));
    if (forfeited > 0)
      items.push_back({entry_path(field(p, "entryId")),
                       with_who({{"kind", "expired"}, {"stamp", stamp}, {"units", -forfeited}, {"businessDate", or_null(field(p, "businessDate"))}})});
    items.push_back({member_path, with_who({{"type", "left"}, {"stamp", stamp}})});
    return items;
  }
  // The entry kind is the type without its first 8 characters, "loyalty.": "loyalty.earned" gives
  // "earned". A type added to this condition has to keep that prefix.
  if (type == "loyalty.earned" || type == "loyalty.reversed" || type == "loyalty.adjusted" || type == "loyalty.expired") {
    Json body = with_who({{"kind", type.substr(8)}, {"stamp", stamp}, {"units", or_null(field(p, "units"))},
                          {"businessDate", or_null(field(p, "businessDate"))}});
    // The order reference is left out, not sent as null, when the entry belongs to no order.
    if (field(p, "orderId").is_string() && !p["orderId"].get<std::string>().empty()) body["orderRef"] = p["orderId"];
    return {{entry_path(field(p, "entryId")), body}};
  }
  // An empty list means nothing to send; the loop in loyalty_feed does nothing and the outbox
  // place moves on.
  return {};
}

// The settled reward holds: a back-office hold released before anything went up is released
// there; otherwise each change of state goes up as an entry, under the hold's id the first time
// and the id, ":" and the counter after that.
void push_holds(Run& run) {
  const Json holds = read_json(run.state(), [](engine::Engine& e) { return e.feeds().loyalty_settled_holds(); },
                               "the holds could not be read");
  // The mark maps a hold id to a counter. From 0 up it is the number of entries the back office
  // accepted for the hold; odd means the last one was a redemption, even a release or nothing yet.
  // -1 means the hold was ended by a DELETE and gets no entries.
  Json stored = run.marks().get("sync_loyalty_holds");
  // A mark kept as JSON text is parsed without exceptions. Text that does not parse is no object,
  // so it counts as having no counters.
  if (stored.is_string()) stored = Json::parse(stored.get<std::string>(), nullptr, false);
  Json counters = Json::object();
  if (stored.is_object())
    for (const auto& [id, n] : stored.items())
      if (n.is_number_integer()) counters[id] = n;
  for (const Json& hold : items_of(holds)) {
    if (!field(hold, "holdId").is_string()) continue;
    const std::string id = hold["holdId"].get<std::string>();
    const std::int64_t counter = counters.contains(id) ? counters[id].get<std::int64_t>() : 0;
    const bool redeemed = field(hold, "state") == "redeemed";
    // Only a hold with no accepted entry can be taken back this way. Once an entry went up, the
    // release has to be an entry too, to balance the redemption.
    if (field(hold, "backofficeHold") == true && !redeemed && counter == 0) {
      const Answered outcome = push_outcome(run.send("DELETE", "/v2/loyalty/holds/" + segment(id)));
      // This path does not go through settle, so it changes neither the sent nor the refused
      // count. A refusal also stores -1, so the DELETE is not repeated; only a retryable answer
      // leaves the hold for the next run.
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      counters[id] = -1;
      run.marks().set("sync_loyalty_holds", counters);
      continue;
    }
    // Skips a hold whose last accepted entry already matches its state. Redeemed at 0 sends and
    // moves to 1; redeemed at 1 is skipped; released at 1 sends and moves to 2; released at 0 is
    // skipped, since nothing went up that needs undoing.
    if (counter < 0 || (counter % 2 == 1) == redeemed) continue;
    const std::int64_t cost = number_of(field(hold, "cost"));
    // Each change of state gets an entry id of its own. Hold "h" redeemed, released and redeemed
    // again uses "h", "h:1" and "h:2"; with a cost of 500 the units are -500, 500 and -500.
    const std::string entry = counter == 0 ? id : fmt::format("{}:{}", id, counter);
    const Answered outcome = push_outcome(run.send(
        "PUT", "/v2/loyalty/entries/" + segment(entry),
        Json{{"kind", redeemed ? "redeemed" : "released"}, {"customerId", or_null(field(hold, "customerId"))},
             {"programId", or_null(field(hold, "programId"))}, {"stamp", or_null(field(hold, "createdAt"))},
             {"units", redeemed ? -cost : cost}, {"businessDate", or_null(field(hold, "businessDate"))},
             {"orderRef", or_null(field(hold, "orderId"))}}));
    // A retryable answer throws here, before the counter is touched. A refused entry leaves the
    // counter as it was, so unlike a refused outbox event it is offered again on the next run.
    run.settle(outcome, field(hold, "customerId"), "hold " + entry);
    if (outcome.kind == AnswerKind::Ok) {
      // Stored after each accepted entry, so a stop at a later hold does not send this one again
      // under an id already used.
      counters[id] = counter + 1;
      run.marks().set("sync_loyalty_holds", counters);
    }
  }
}

// Gives the engine's shape of a loyalty change, or null for one to drop. Optional texts are forced
// to a string or null, so a value of another type does not make the whole page fail to decode.
Json loyalty_change(const Json& c) {
  const std::string kind = text_of(field(c, "kind"));
  const auto text_or_null = [](const Json& v) { return v.is_string() ? v : Json(); };
  if (kind == "member" && field(c, "member").is_object()) {
    const Json& m = c["member"];
    return {{"kind", "member"}, {"customerId", field(m, "customerId")}, {"programId", field(m, "programId")},
            {"code", text_or_null(field(m, "code"))}, {"enrolledAt", field(m, "enrolledAt")},
            {"leftAt", text_or_null(field(m, "leftAt"))}, {"originVenue", text_or_null(field(m, "originVenue"))},
            {"revision", field(c, "seq")}};
  }
  // An entry without whole-number units is dropped, since it could not be added to a balance. Its
  // own kind travels as entryKind because "kind" already names the sort of change.
  if (kind == "entry" && field(c, "entry").is_object() && field(c["entry"], "units").is_number_integer()) {
    const Json& e = c["entry"];
    return {{"kind", "entry"}, {"entryId", field(e, "id")}, {"customerId", field(e, "customerId")},
            {"programId", field(e, "programId")}, {"entryKind", field(e, "kind")}, {"units", e["units"]},
            {"businessDate", field(e, "businessDate")}, {"originVenue", text_or_null(field(e, "originVenue"))},
            {"revision", field(c, "seq")}};
  }
  return Json();
}

// Three steps in a fixed order: events, settled holds, then the pull. A Stop in one leaves the
// later ones for the next run.
void loyalty_feed(Run& run) {
  run.push_outbox("sync_loyalty_pushed",
                  [&](Place after) {
                    return event_page(run.state(), [](engine::Engine& e, auto... a) { return e.feeds().loyalty_outbox(a...); }, after);
                  },
                  [&](const Json& event) {
                    // Each request of an event is settled by itself: a refused first one does not
                    // keep the second back, and the sent count is of requests, not events.
                    for (const auto& [path, body] : loyalty_items(event))
                      run.settle(push_outcome(run.send("PUT", path, body)), field(field(event, "payload"), "customerId"),
                                 "event " + text_of(field(event, "eventId")));
                  });
  push_holds(run);
  run.pull_changes("sync_loyalty_cursor", "/v2/loyalty/changes", loyalty_change,
                   [&](const Json& changes) {
                     return run.write_changes<records::LoyaltySyncChange>(
                         changes, [](engine::Engine& e, const auto& c) { return e.feeds().apply_loyalty_sync(c); });
                   },
                   "the pulled loyalty could not be written");
}

// --- purchasing ----------------------------------------------------------------------------------

std::optional<std::pair<std::string, Json>> purchasing_push(const Json& item, const std::string& scope) {
  // Builds the path and body for a request, a receipt or a reversal. Whichever of order and
  // receipt the item lacks reads as null, and only the branch of its kind uses it.
  const Json& order = field(item, "order");
  const Json& receipt = field(item, "receipt");
  const std::string id = segment(text_of(field(item, "id")));
  const std::string kind = text_of(field(item, "kind"));
  if (kind == "request") {
    // The supplier's id is given only when its ownerScope is the scope being pushed; otherwise the
    // id is null and the name alone identifies the supplier.
    const Json& supplier = field(order, "supplier");
    Json lines = Json::array();
    for (const Json& l : items_of(field(order, "lines")))
      lines.push_back(carried(l, {"id", "stockUnitId", "name", "measure", "qtyMilli", "supplierSku", "packMilli",
                                  "unitCostMinor", "packCostMinor"}));
    return std::pair{"/v2/purchasing/requests/" + id,
                     carried(order, {"note", "currency", "currencyDigits"},
                             {{"supplierId", field(supplier, "ownerScope") == scope ? or_null(field(supplier, "id")) : Json()},
                              {"supplierName", or_null(field(supplier, "name"))},
                              {"staffId", or_null(field(item, "staffId"))},
                              {"staffName", text_of(field(item, "staffName"))},
                              {"businessDate", or_null(field(item, "businessDate"))},
                              {"submittedAt", or_null(field(item, "at"))},
                              {"lines", lines}})};
  }
  if (kind == "receipt") {
    Json lines = Json::array();
    for (const Json& l : items_of(field(receipt, "lines"))) {
      // Quantities, costs and the stock unit come from the nested delivery, while the purchase
      // line id is on the receipt line itself.
      const Json& d = field(l, "delivery");
      lines.push_back(carried(d, {"qtyMilli", "unitCostMinor", "packMilli", "packCostMinor"},
                              {{"purchaseLineId", or_null(field(l, "purchaseLineId"))},
                               {"stockUnitId", text_of(field(d, "stockUnitId"))}}));
    }
    return std::pair{"/v2/purchasing/receipts/" + id,
                     carried(receipt, {"purchaseOrderId", "reference", "currency", "currencyDigits"},
                             {{"purchaseOrderRevision", or_null(field(receipt, "purchaseRevision"))},
                              {"receivedAt", or_null(field(item, "at"))},
                              {"businessDate", or_null(field(item, "businessDate"))},
                              {"lines", lines}})};
  }
  if (kind == "reversal")
    return std::pair{"/v2/purchasing/reversals/" + id,
                     Json{{"receiptId", text_of(field(item, "receiptId"))},
                          {"reversedAt", or_null(field(item, "at"))},
                          {"businessDate", or_null(field(item, "businessDate"))}}};
  // Any other kind has no request; purchasing_feed then passes the item without sending.
  return std::nullopt;
}

// Checks and reshapes one pulled change; null drops it. The supplier shape is shared by supplier
// changes and the supplier inside an order.
Json purchasing_change(const Json& c) {
  const std::string kind = text_of(field(c, "kind"));
  const auto supplier_of = [](const Json& s) {
    Json ids = Json::array();
    for (const Json& i : items_of(field(s, "identifiers")))
      ids.push_back({{"country", or_null(field(i, "country"))}, {"kind", or_null(field(i, "kind"))}, {"value", or_null(field(i, "value"))}});
    return Json{{"id", field(s, "id")}, {"revision", or_null(field(s, "revision"))}, {"name", or_null(field(s, "name"))},
                {"email", or_null(field(s, "email"))}, {"phone", or_null(field(s, "phone"))},
                {"address", or_null(field(s, "address"))}, {"identifiers", ids}, {"archived", field(s, "archived") == true}};
  };
  if (kind == "supplier" && field(field(c, "supplier"), "id").is_string()) {
    Json out = supplier_of(c["supplier"]);
    out["kind"] = "supplier";
    // A supplier without a revision of its own takes the feed's seq.
    if (out["revision"].is_null()) out["revision"] = field(c, "seq");
    return out;
  }
  // Only a decided request is of use here: one in a state other than approved or declined is
  // dropped.
  const Json& request = field(c, "request");
  if (kind == "request" && field(request, "requestId").is_string() &&
      (field(request, "state") == "approved" || field(request, "state") == "declined"))
    return {{"kind", "request"}, {"requestId", request["requestId"]}, {"state", request["state"]},
            {"purchaseOrderId", field(request, "purchaseOrderId").is_string() ? request["purchaseOrderId"] : Json()},
            {"reason", field(request, "reason").is_string() ? request["reason"] : Json()}};
  const Json& o = field(c, "order");
  if (kind == "order" && field(o, "id").is_string() && field(o, "lines").is_array() && field(o, "supplier").is_object()) {
    Json supplier = supplier_of(o["supplier"]);
    // The supplier inside an order carries an explicit null ownerScope, unlike one pulled as a
    // change of its own, which lacks the member.
    supplier["ownerScope"] = nullptr;
    Json lines = Json::array();
    for (const Json& l : o["lines"]) {
      // The line itself is the base, so its other members stay, and the four named ones are added
      // as null where missing. A line that is no object becomes one holding just those four nulls.
      lines.push_back(carried(l, {"supplierSku", "packMilli", "unitCostMinor", "packCostMinor"}, l.is_object() ? l : Json::object()));
    }
    return carried(o, {"revision", "status", "number", "requestId", "buyerName", "note", "closureNote", "currency", "currencyDigits"},
                   {{"kind", "order"}, {"id", o["id"]}, {"supplier", supplier}, {"lines", lines}});
  }
  return Json();
}

// Both marks carry the scope in their key, so a venue moved to another scope starts there with its
// own place and cursor and finds the old ones again if it moves back.
void purchasing_feed(Run& run, const std::string& scope) {
  run.push_outbox("sync_purchasing_pushed:" + scope,
                  [&](Place after) {
                    return read_json(run.state(), [&](engine::Engine& e) { return e.feeds().purchasing_outbox(scope, after.epoch, after.seq, kPage); },
                                     "the log could not be read");
                  },
                  [&](const Json& item) {
                    const auto push = purchasing_push(item, scope);
                    // The place still moves past an item that has no request.
                    if (!push) return;
                    const std::string kind = text_of(field(item, "kind"));
                    const std::string id = text_of(field(item, "id"));
                    auto reply = run.send("PUT", push->first, push->second);
                    Answered outcome = push_outcome(reply);
                    // The reply is read only after an Ok outcome, which push_outcome gives only
                    // when there is a reply.
                    Json answer = outcome.kind == AnswerKind::Ok ? reply->json() : Json();
                    // The acknowledgement of a receipt needs this flag. An accepted answer without
                    // it counts as waiting, so the receipt keeps its place and is sent again next
                    // run.
                    if (kind == "receipt" && outcome.kind == AnswerKind::Ok && !field(answer, "needsReconciliation").is_boolean())
                      outcome = {AnswerKind::Retryable, "SCHEMA_MISMATCH: the receipt answer is not one", {}};
                    if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
                    if (outcome.kind != AnswerKind::Ok) {
                      // A refused item gets no acknowledgement in the engine, and its place moves
                      // on.
                      ++run.counts().refused;
                      feed_log()->info("[sync] purchasing: the backoffice refused {} {}: {}", kind, id, outcome.reason);
                      return;
                    }
                    ++run.counts().sent;
                    // Requests and receipts are acknowledged in the engine; a reversal leaves this
                    // null and is finished once sent.
                    Json ack;
                    if (kind == "request") ack = {{"kind", "request"}, {"requestId", id}};
                    if (kind == "receipt") {
                      Json reasons = Json::array();
                      for (const Json& r : items_of(field(answer, "reasons")))
                        if (r.is_string()) reasons.push_back(r);
                      ack = {{"kind", "receipt"}, {"receiveId", id}, {"needsReconciliation", answer["needsReconciliation"]}, {"reasons", reasons}};
                    }
                    if (ack.is_null()) return;
                    // Read as a list of one because purchasing_acknowledge takes a batch. A Stop
                    // from here or from the write below comes before push_outbox stores the place,
                    // so the item is sent again and its acknowledgement gets another try.
                    auto acks = records::read<std::vector<records::PurchasingAck>>(Json::array({ack}));
                    if (!acks) throw Stop{false, "the log could not be read"};
                    // Used for its error handling: it writes under the runtime lock, logs a
                    // failure and throws Stop. The returned number of events is ignored.
                    read_json(run.state(), [&](engine::Engine& e) -> engine::Result<std::int64_t> {
                      auto written = e.feeds().purchasing_acknowledge(*acks);
                      if (!written) return std::unexpected(std::move(written.error()));
                      return static_cast<std::int64_t>(written->size());
                    }, "the log could not be read");
                  });
  run.pull_changes("sync_purchasing_cursor:" + scope, "/v2/purchasing/changes", purchasing_change,
                   [&](const Json& changes) {
                     return run.write_changes<records::PurchasingSyncChange>(
                         changes, [&](engine::Engine& e, const auto& c) { return e.feeds().apply_purchasing_sync(scope, c); });
                   },
                   "the pulled purchasing could not be written");
}

// --- hours worked ----------------------------------------------------------------------------------

std::string add_days(const std::string& date, int days) {
  // The date must be YYYY-MM-DD, as its parts are cut out by position. The days are added to the
  // day of the month and timegm carries the overflow, also backwards: 2024-02-28 plus 2 is
  // February 30, which becomes 2024-03-01. Noon UTC keeps the local time zone out of it.
  std::tm at{};
  at.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  at.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  at.tm_mday = std::stoi(date.substr(8, 2)) + days;
  at.tm_hour = 12;
  const std::time_t t = timegm(&at);
  std::tm out{};
  gmtime_r(&t, &out);
  return fmt::format("{:04}-{:02}-{:02}", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday);
}

// Per business date, per staff member by id: closed minutes, the open shift, the shifts and tips.
std::map<std::string, Json> hours_by_date(const Json& hours, const Json& tips, const Json& shifts, const Json& staff) {
  // Names from the staff list, for rows that bring none, such as the tips.
  std::map<std::string, std::string> names;
  for (const Json& s : items_of(staff))
    if (field(s, "id").is_string()) names[s["id"].get<std::string>()] = text_of(field(s, "name"));
  // Ordered maps give the dates and the members in ascending order. labour_feed relies on both:
  // its history mark is a single date, and unchanged days are recognised by equal text.
  std::map<std::string, std::map<std::string, Json>> days;
  // Finds or creates the row of one member on one day, so hours, shifts and tips meet in it
  // whichever comes first. The name is set at creation and not changed afterwards. An id that is
  // not text is keyed by its JSON form, so the number 7 and "7" share a row. The returned
  // reference stays valid while other rows are added, as map elements do not move.
  const auto row = [&](const Json& date, const Json& staff_id, const Json& name) -> Json& {
    const std::string d = text_of(date, date.dump());
    const std::string id = text_of(staff_id, staff_id.dump());
    auto& day = days[d];
    auto it = day.find(id);
    if (it == day.end())
      it = day.emplace(id, Json{{"staffId", id},
                                {"staffName", name.is_string() ? name.get<std::string>() : names.count(id) ? names[id] : ""},
                                {"minutes", 0},
                                {"openShift", false},
                                {"shifts", Json::array()},
                                {"tips", Json::array()}})
               .first;
    return it->second;
  };
  for (const Json& h : items_of(hours)) {
    Json& r = row(field(h, "businessDate"), field(h, "staffId"), field(h, "staffName"));
    // Several hours rows for the same member and day add up, 240 and 215 to 455, and one open row
    // is enough to mark the day as open.
    r["minutes"] = r["minutes"].get<std::int64_t>() + number_of(field(h, "closedMinutes"));
    if (field(h, "open") == true) r["openShift"] = true;
  }
  for (const Json& s : items_of(shifts)) {
    Json reasons = Json::array();
    for (const Json& x : items_of(field(s, "reasons"))) {
      std::string reason = text_of(field(x, "reason"));
      // The first 2000 characters, never cutting one in two.
      std::size_t at = 0, count = 0;
      while (at < reason.size() && count < 2000) {
        ++count;
        // Steps over the UTF-8 continuation bytes, which have the form 10xxxxxx: "é" is 0xC3 0xA9,
        // so it moves two bytes and counts as one character.
        ++at;
        while (at < reason.size() && (static_cast<unsigned char>(reason[at]) & 0xC0) == 0x80) ++at;
      }
      reason.resize(at);
      reasons.push_back({{"kind", text_of(field(x, "kind"))}, {"reason", reason}, {"at", text_of(field(x, "at"))}});
    }
    // A shift still running has a null clockOut. A member with a shift but no hours row gets a row
    // with 0 minutes here.
    row(field(s, "businessDate"), field(s, "staffId"), field(s, "staffName"))["shifts"].push_back(
        {{"clockIn", text_of(field(s, "clockedInAt"))}, {"clockOut", or_null(field(s, "clockedOutAt"))}, {"reasons", reasons}});
  }
  for (const Json& t : items_of(tips)) {
    // Checked before row() is called, so a tip without a currency does not leave an empty row
    // behind.
    if (!field(t, "currency").is_string()) continue;
    row(field(t, "businessDate"), field(t, "staffId"), Json())["tips"].push_back(
        {{"currency", t["currency"]}, {"amountMinor", number_of(field(t, "tipsMinor"))}});
  }
  std::map<std::string, Json> out;
  for (auto& [date, day] : days) {
    Json rows = Json::array();
    for (auto& [id, r] : day) {
      auto& s = r["shifts"];
      // A fixed order of shifts and tips keeps the day's text the same when only the order of the
      // read changed; otherwise the day would be sent again. Equal keys keep the order they were
      // read in.
      std::stable_sort(s.begin(), s.end(), [](const Json& a, const Json& b) { return a["clockIn"] < b["clockIn"]; });
      auto& t = r["tips"];
      std::stable_sort(t.begin(), t.end(), [](const Json& a, const Json& b) { return a["currency"] < b["currency"]; });
      rows.push_back(std::move(r));
    }
    out.emplace(date, std::move(rows));
  }
  return out;
}

// The rows of a day as sent and remembered: members in the order the body names them.
std::string rows_text(const Json& rows) {
  // The text is both what is sent and what is compared with the last accepted version, so a change
  // to the keys or their order makes every remembered day look changed and sends the window once
  // more.
  OrderedJson out = OrderedJson::array();
  for (const Json& r : rows) {
    OrderedJson one;
    for (const char* key : {"staffId", "staffName", "minutes", "openShift", "shifts", "tips"}) one[key] = OrderedJson::parse(field(r, key).dump());
    out.push_back(std::move(one));
  }
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Works in two parts: the days before the window go up once, and the days inside it go up whenever
// their rows differ from what was last accepted. All four reads must succeed before anything is
// sent.
void labour_feed(Run& run) {
  AppState& state = run.state();
  const std::string failed = "the hours could not be read";
  auto today = on_master(state, [](engine::Engine& e) { return e.settings().current_business_date(); });
  if (!today || !*today) throw Stop{false, failed};
  // The window ends tomorrow and starts 62 days before that. With today 2024-02-29 it runs from
  // 2023-12-30 to 2024-03-01, both included.
  const std::string tomorrow = add_days(**today, 1);
  const std::string start = add_days(tomorrow, -kLabourWindowDays);
  // The reads go back to the beginning because the history part needs every older day. Dates in
  // this form compare correctly as text.
  const std::string from = "0000-01-01";
  const Json hours = query_json(state, [&](SQLite::Database& c, util::Instant now) { return queries::report_hours(c, from, tomorrow, now); }, failed);
  const Json tips = query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::report_tips_by_day(c, from, tomorrow); }, failed);
  const Json shifts = query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::labour_shifts(c, from, tomorrow); }, failed);
  const Json staff = query_json(state, [](SQLite::Database& c, util::Instant) { return queries::staff_list(c); }, failed);
  const auto days = hours_by_date(hours, tips, shifts, staff);
  // The body is parsed back from the text that is remembered, so the two cannot differ. The
  // revision is the time of sending in milliseconds, so a later version of a day carries a higher
  // one as long as the clock moves forward.
  const auto send = [&](const std::string& date, const std::string& rows) {
    return push_outcome(run.send("PUT", "/v2/labour/days/" + segment(date),
                                 Json{{"revision", now_ms()}, {"rows", Json::parse(rows)}}));
  };

  // The mark is empty before the first run, then the last date answered, and finally "done". An
  // empty text sorts before any date, so the first run begins with the oldest day.
  const Json history = run.marks().get("sync_labour_history");
  if (history != "done") {
    const std::string after = text_of(history);
    for (const auto& [date, rows] : days) {
      if (date >= start || date <= after) continue;
      const Answered outcome = send(date, rows_text(rows));
      // Thrown before the mark is written, so the next run resumes with this date. The window
      // below waits as well until the history is through.
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      if (outcome.kind == AnswerKind::Ok) {
        ++run.counts().sent;
      } else {
        ++run.counts().refused;
        feed_log()->info("[sync] labour: the backoffice refused {}: {}", date, outcome.reason);
      }
      // Also written for a refused day, which the history therefore does not offer again.
      run.marks().set("sync_labour_history", date);
    }
    run.marks().set("sync_labour_history", "done");
  }

  // Holds the accepted text of each day. Dates that have left the window are dropped here, which
  // keeps the mark from growing.
  Json kept = run.marks().get("sync_labour_sent");
  Json remembered = Json::object();
  if (kept.is_object())
    for (const auto& [date, text] : kept.items())
      if (text.is_string() && date >= start && date <= tomorrow) remembered[date] = text;
  // Joins the days that have rows now with the days remembered, so a day whose rows have all gone
  // is still visited and can be emptied at the back office.
  std::set<std::string> dates;
  for (const auto& [date, rows] : days)
    if (date >= start && date <= tomorrow) dates.insert(date);
  for (const auto& [date, text] : remembered.items()) dates.insert(date);
  std::optional<Stop> stopped;
  for (const std::string& date : dates) {
    auto found = days.find(date);
    // A day without rows is sent as an empty list, which replaces the version sent before.
    const std::string rows = found == days.end() ? "[]" : rows_text(found->second);
    if (remembered.contains(date) && remembered[date] == rows) continue;
    const Answered outcome = send(date, rows);
    if (outcome.kind == AnswerKind::Retryable) {
      // Leaves the loop instead of throwing, so the days accepted so far are stored below before
      // the run stops.
      stopped = Stop{true, outcome.reason};
      break;
    }
    if (outcome.kind == AnswerKind::Refused) {
      // A refused day is not remembered in its new form, so it still differs next time and is
      // tried again.
      feed_log()->info("[sync] labour: the backoffice refused {}: {}", date, outcome.reason);
      continue;
    }
    ++run.counts().sent;
    // An emptied day is forgotten once accepted; having neither rows nor a remembered text, it is
    // not visited again.
    if (rows != "[]") remembered[date] = rows;
    else remembered.erase(date);
  }
  // Written once for the whole window, and before the pending Stop is thrown, or the accepted days
  // would all be sent again.
  run.marks().set("sync_labour_sent", remembered);
  if (stopped) throw *stopped;
}

// The caller must have checked allowed() first, as the purchasing branch dereferences the scope.
// The feed's mutex is held for the whole run, network waits included, so a second caller waits and
// then works from the marks the first one left.
FeedRun run_one(AppState& state, const Switches& on, std::string_view feed) {
  std::lock_guard once(feed_mutex(feed));
  Run run(state, on.pairing, std::string(feed));
  return reported(run.finish([&](Run& r) {
    if (feed == "customers") customers_feed(r);
    else if (feed == "customer orders") customer_orders_feed(r);
    else if (feed == "loyalty") loyalty_feed(r);
    else if (feed == "purchasing") purchasing_feed(r, *on.purchasing);
    else if (feed == "labour") labour_feed(r);
  }));
}

// Also the list of the feeds this chain knows: any other name, "shelf labels" included, is not
// allowed here even when its switch is on.
bool allowed(const Switches& on, std::string_view feed) {
  if (feed == "customers") return on.customers;
  if (feed == "customer orders") return on.customer_orders;
  if (feed == "loyalty") return on.loyalty;
  if (feed == "purchasing") return on.purchasing.has_value();
  if (feed == "labour") return on.labour;
  return false;
}


}  // namespace
}  // namespace feed_run

nlohmann::ordered_json FeedRun::to_json() const {
  using OrderedJson = nlohmann::ordered_json;
  // waiting and error appear only when set, and finish() sets at most one of them. The time is
  // added later by remember().
  OrderedJson out = {{"feed", feed}, {"sent", sent}, {"refused", refused}, {"received", received}};
  if (waiting) out["waiting"] = *waiting;
  if (error) out["error"] = *error;
  return out;
}

// The switches are read once for the whole chain. A feed that stops ends only its own run, because
// finish() turns its Stop into a result, so the later feeds still get their turn. The list is
// empty when the venue is not paired, is in training or has no master engine.
std::vector<FeedRun> run_feed_chain(AppState& state) {
  using namespace feed_run;
  std::vector<FeedRun> runs;
  const auto on = read_switches(state);
  if (!on) return runs;
  for (std::string_view feed : {"customers", "customer orders", "loyalty", "purchasing", "labour"})
    if (allowed(*on, feed)) runs.push_back(run_one(state, *on, feed));
  // The marks go only when the pairing no longer offers labour; switching off the time clock alone
  // keeps them. If labour is offered again, history and window are sent from the start.
  if (!on->labour && !offers(on->pairing, "labour")) {
    const Marks marks(state);
    marks.remove("sync_labour_sent");
    marks.remove("sync_labour_history");
  }
  return runs;
}

namespace {
// A flag and not a counter: several requests before the next take lead to one run of the chain.
std::atomic<bool> chain_asked{false};
}  // namespace

void request_feed_chain() { chain_asked = true; }
// Reads and clears in one atomic step, so a request made at the same moment is either taken now or
// left for the next call.
bool take_feed_chain_request() { return chain_asked.exchange(false); }

// An empty result means the feed is not switched on and nothing ran. A feed that ran and stopped
// still returns a FeedRun, with waiting or error set.
std::optional<FeedRun> run_feed(AppState& state, std::string_view feed) {
  using namespace feed_run;
  const auto on = read_switches(state);
  if (!on || !allowed(*on, feed)) return std::nullopt;
  return run_one(state, *on, feed);
}

// Returns a copy made under the lock, so the caller can use it while runs go on. It holds the
// latest run under each name and lives in memory only, so it is empty after a restart.
nlohmann::ordered_json feed_state() {
  using namespace feed_run;
  std::lock_guard lock(runs_mutex());
  return last_runs();
}

}  // namespace corvanto::app::backoffice
