/*
 * Reads an order's header, lines and payments, and its customer or reservation, for commands to
 * check and build on. A header read asks the connection's nearest HeaderMemo, then the HeaderCache
 * that memo may have been given, and last the orders table; the answer is kept on the way back.
 * The cache carries headers from one command to the next, answers only between begin and end, and
 * drops entries when it is told of writes. The plain reads hand back database errors, while the
 * require and refuse functions also turn a missing or unfit row into a rejection.
 */
#include "engine/orders/order_reads.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "config/memo.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "engine/state.hpp"
#include "projection/apply.hpp"
#include "queries/order_totals.hpp"
#include "queries/stock/draws.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::engine::orders {

using records::RejectionCode;

namespace {

constexpr const char* kOrderTooLarge = "order total is too large to be money";

}  // namespace

// Puts this memo on top of the thread's chain of memos. The chain holds bare pointers, so memos
// must end on the thread that made them and in the reverse order of their making.
HeaderMemo::HeaderMemo(SQLite::Database& conn, HeaderCache* across)
    : previous_(current()), conn_(&conn), across_(across) {
  current() = this;
}

HeaderMemo::~HeaderMemo() { current() = previous_; }

HeaderMemo*& HeaderMemo::current() {
  // One chain per thread: a memo made on one thread is not seen by reads on another.
  thread_local HeaderMemo* memo = nullptr;
  return memo;
}

// Walks from the innermost memo outwards, so a memo for a second connection can be nested inside
// without hiding the outer one from reads on its own connection.
HeaderMemo* HeaderMemo::for_connection(SQLite::Database& conn) {
  for (auto* memo = current(); memo; memo = memo->previous_)
    if (memo->conn_ == &conn) return memo;
  return nullptr;
}

// A null result means the order has not been read yet. An order that was read and does not exist
// gives a pointer to a header holding an empty optional, which spares a second look in the table.
const SharedHeader* HeaderMemo::find(std::string_view order_id) {
  for (const auto& [id, header] : headers_)
    if (id == order_id) return &header;
  const SharedHeader* kept = across_ ? across_->find(order_id) : nullptr;
  if (!kept) return nullptr;
  // Held here too, for the projection of what this command stores.
  return &headers_.emplace_back(std::string(order_id), *kept).second;
}

// The rowid goes to the cache alone, which needs it to match later writes to the row; the memo
// does not store it.
void HeaderMemo::keep(std::string_view order_id, std::optional<std::int64_t> rowid,
                      SharedHeader header) {
  // The cache copies the header first, since the next line moves it away.
  if (across_) across_->keep(order_id, rowid, header);
  headers_.emplace_back(std::string(order_id), std::move(header));
}

// There are two levels of absence here: a null pointer says nobody has looked yet, while a pointer
// to an empty optional says the look found no open session.
const std::optional<OpenSession>* HeaderMemo::open_session() {
  if (!open_session_)
    if (const auto* kept = across_ ? across_->open_session() : nullptr) open_session_ = *kept;
  return open_session_ ? &*open_session_ : nullptr;
}

void HeaderMemo::keep_open_session(std::optional<OpenSession> open) {
  if (across_) across_->keep_open_session(open);
  open_session_ = std::move(open);
}

// Hands the settings memo a bare pointer to this cache, so the cache must stay at one address and
// the settings memo must outlive it.
HeaderCache::HeaderCache(config::SettingsMemo& settings) : settings_(&settings) {
  settings.also_tell(&HeaderCache::written, this);
}

// Without this the settings memo would go on calling written with a pointer to a destroyed cache.
HeaderCache::~HeaderCache() { settings_->also_tell(nullptr, nullptr); }

}  // namespace corvanto::engine::orders

namespace corvanto::engine {

void DropHeaderCache::operator()(orders::HeaderCache* cache) const { delete cache; }

}  // namespace corvanto::engine

namespace corvanto::engine::orders {

// Runs before a command's first read and decides whether what earlier commands left can still be
// used. Two counters are compared because SQLite's change total covers only this connection's
// writes, while the data version tells of commits by others. If the last command ended at a total
// of 120 and this one starts at 121, something wrote in between and everything is dropped.
void HeaderCache::begin(SQLite::Database& conn) {
  const auto& version = settings_->data_version();
  const std::int64_t changes = sqlite3_total_changes64(conn.getHandle());
  // Unwatched, another connection's commit, or a write here since the last command.
  if (!settings_->watches(conn) || !version || version != data_version_ || changes != changes_)
    clear();
  data_version_ = version;
  // While this is false the finds answer null and the keeps do nothing, so an unwatched connection
  // simply reads from the database.
  in_command_ = settings_->watches(conn) && version;
  wrote_ = false;
  session_.written = master_.written = arriving_.written = false;
}

// Must follow each begin once the outcome of the transaction is known. Recording the change total
// after a commit keeps the command's own writes from looking like foreign ones at the next begin.
void HeaderCache::end(SQLite::Database& conn, bool committed) {
  // Whatever it read may have been its own writes, now rolled back.
  if (!committed) clear();
  // No change total is negative, so after a rollback the next begin is sure to clear again.
  changes_ = committed ? sqlite3_total_changes64(conn.getHandle()) : -1;
  in_command_ = false;
}

const SharedHeader* HeaderCache::find(std::string_view order_id) const {
  if (!in_command_) return nullptr;
  const auto kept = kept_.find(order_id);
  return kept == kept_.end() ? nullptr : &kept->second.header;
}

const std::optional<OpenSession>* HeaderCache::open_session() const {
  return in_command_ && session_.value ? &*session_.value : nullptr;
}

void HeaderCache::keep_open_session(const std::optional<OpenSession>& open) {
  if (in_command_) session_.keep(open);
}

const std::optional<std::string>* HeaderCache::master_device() const {
  return in_command_ && master_.value ? &*master_.value : nullptr;
}

void HeaderCache::keep_master_device(const std::optional<std::string>& id) {
  if (in_command_) master_.keep(id);
}

// Only the finding that none are arriving is kept; there is no counterpart here for the opposite
// answer.
void HeaderCache::keep_none_arriving() {
  if (in_command_) arriving_.keep(true);
}

void HeaderCache::keep(std::string_view order_id, std::optional<std::int64_t> rowid,
                       const SharedHeader& header) {
  // Once the command has written to an order or a check, headers it reads are no longer kept for
  // later commands; begin lifts this again.
  if (!in_command_ || wrote_) return;
  // A full cache is emptied whole instead of dropping its oldest entry, so the cost is some
  // repeated reads and no record of age is needed.
  if (kept_.size() >= kCapacity) kept_.clear();
  kept_.insert_or_assign(std::string(order_id), Kept{rowid, header});
}

// Called for a row written to a table, with the table's name and the row's rowid. Each kept value
// depends on the tables named here, so a header column drawn from another table would need that
// table added as well.
void HeaderCache::written(void* self, int op, const char* table, long long rowid) {
  auto* cache = static_cast<HeaderCache*>(self);
  if (std::strcmp(table, "register_sessions") == 0) return cache->session_.wrote();
  if (std::strcmp(table, "sync_state") == 0) return cache->master_.wrote();
  if (std::strcmp(table, "arriving_orders") == 0) return cache->arriving_.wrote();
  const bool orders = std::strcmp(table, "orders") == 0;
  if (!orders && std::strcmp(table, "checks") != 0) return;
  // The header select does not read updated_at, so such a write leaves kept headers correct.
  // Returning before wrote_ is set also lets headers read later in the command be kept.
  if (orders && projection::writing_only_updated_at()) return;
  cache->wrote_ = true;
  // A new row may be an order kept as unknown; a check says whether its order has checks.
  if (!orders || op == SQLITE_INSERT) {
    cache->kept_.clear();
    return;
  }
  // An update or delete touches one order, so only the entry with its rowid goes. Orders kept as
  // unknown have no rowid and match nothing here, which is why an insert has to clear them all
  // above.
  std::erase_if(cache->kept_, [&](const auto& kept) { return kept.second.rowid == rowid; });
}

// Passes on what this command has already read, so that the projection can use it. Orders found
// not to exist are left out, and the session is set only if someone looked for it: an empty value
// then means none is open.
void HeaderMemo::add_known(projection::KnownOrders& known) const {
  for (const auto& [id, header] : headers_)
    if (*header)
      known.keep({id, (*header)->opened_by_staff_id, (*header)->business_date,
                  (*header)->parent_order_id});
  if (open_session_)
    known.open_session = *open_session_ ? std::optional((*open_session_)->id) : std::nullopt;
}

namespace {

// Both members are empty when the order does not exist. The rowid stays outside the header because
// only the cache uses it.
struct ReadHeader {
  std::optional<OrderHeader> header;
  std::optional<std::int64_t> rowid;
};

// The staff member in column 14 is the one serving, or the opener while nobody else is set; column
// 21 is the opener in either case. An unset age check reads as 0.
db::Result<ReadHeader> read_order_header(SQLite::Database& conn, std::string_view order_id) {
  return db::guard([&]() -> ReadHeader {
    db::KeptStatement q_kept(
        conn,
        "SELECT status, business_date, order_type, channel, source, parent_order_id, "
        "order_number, brand, table_id, tab_name, guest_count, price_list_id, customer_id, "
        "customer_group_id, COALESCE(served_by_staff_id, opened_by_staff_id), "
        "COALESCE(age_verified_min, 0), rush_at IS NOT NULL, vat_exemption_basis, "
        "COALESCE(vat_exemption_removes_vat, 0), COALESCE(customer_vat_exempt, 0), "
        "EXISTS (SELECT 1 FROM checks c WHERE c.order_id = orders.id), opened_by_staff_id, "
        "orders.rowid FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    if (!q.executeStep()) return {};
    // The values fill the header by position, so the select, this list and the struct's members
    // must keep the same order. The rowid comes last and is column 22.
    return {OrderHeader{q.getColumn(0).getString(),          q.getColumn(1).getString(),
                       q.getColumn(2).getString(),          q.getColumn(3).getString(),
                       q.getColumn(4).getString(),          db::optional_text(q.getColumn(5)),
                       db::optional_int64(q.getColumn(6)),  db::optional_text(q.getColumn(7)),
                       db::optional_text(q.getColumn(8)),   db::optional_text(q.getColumn(9)),
                       db::optional_int64(q.getColumn(10)), db::optional_text(q.getColumn(11)),
                       db::optional_text(q.getColumn(12)),  db::optional_text(q.getColumn(13)),
                       q.getColumn(14).getString(),         q.getColumn(15).getInt64(),
                       q.getColumn(16).getInt64() != 0,     db::optional_text(q.getColumn(17)),
                       q.getColumn(18).getInt64() != 0,     q.getColumn(19).getInt64() != 0,
                       q.getColumn(20).getInt64() != 0,     q.getColumn(21).getString()},
            q.getColumn(22).getInt64()};
  });
}

}  // namespace

// Memo, cache and callers share one constant copy, so nobody can alter a header that another still
// reads. With no memo on the connection each call goes to the database.
db::Result<SharedHeader> shared_order_header(SQLite::Database& conn, std::string_view order_id) {
  HeaderMemo* memo = HeaderMemo::for_connection(conn);
  if (memo)
    if (const SharedHeader* kept = memo->find(order_id)) return *kept;
  // A failed read returns here, before anything is kept, so the next call tries again.
  auto read = TRY(read_order_header(conn, order_id));
  auto header = std::make_shared<const std::optional<OrderHeader>>(std::move(read.header));
  if (memo) memo->keep(order_id, read.rowid, header);
  return header;
}

// Copies the whole header out for the caller to own; callers that only look at a field or two go
// through shared_order_header and avoid the copy.
db::Result<std::optional<OrderHeader>> order_header(SQLite::Database& conn,
                                                    std::string_view order_id) {
  return *TRY(shared_order_header(conn, order_id));
}

namespace {

// Both line reads select this; each then says which lines.
const std::string kOrderLineSelect =
    "SELECT oi.id, oi.order_id, oi.status, oi.catalog_item_id, oi.brand, oi.name, "
    "COALESCE(oi.name_i18n, ''), oi.qty, oi.qty_milli, COALESCE(oi.qty_milli, oi.qty * 1000), "
    "oi.unit_price_minor, oi.line_total_minor, oi.measure, oi.price_basis, oi.course, oi.seat, "
    "oi.note, oi.daypart, oi.to_go, oi.source, oi.prep_area, oi.stock_components, oi.vat_bp, "
    "oi.vat_bp_natural, oi.vat_removed_minor, oi.created_at, oi.rowid, "
    "(SELECT COALESCE(SUM(m.price_delta_minor), 0) FROM order_item_modifiers m "
    "WHERE m.order_item_id = oi.id), (SELECT COALESCE(SUM(r.qty_milli), 0) FROM return_lines r "
    "WHERE r.order_item_id = oi.id)";

// SQLite would read an empty column as 0, which would pass for a free item. Throwing inside the
// guard of the line reads makes the whole read fail instead.
std::int64_t stored_money(const SQLite::Column& column) {
  if (column.isNull())
    throw SQLite::Exception(fmt::format("order_items.{} is empty", column.getName()), 1);
  return column.getInt64();
}

// Column numbers follow kOrderLineSelect, so a column added there must go at its end and moves the
// discounts from 29 to the next place.
OrderLine line_row(const SQLite::Statement& q) {
  OrderLine l;
  l.id = q.getColumn(0).getString();
  l.order_id = q.getColumn(1).getString();
  l.status = q.getColumn(2).getString();
  l.catalog_item_id = q.getColumn(3).getString();
  l.brand = q.getColumn(4).getString();
  l.name = q.getColumn(5).getString();
  l.name_i18n = q.getColumn(6).getString();
  l.qty = q.getColumn(7).getInt64();
  l.qty_milli = db::optional_int64(q.getColumn(8));
  // The quantity in thousandths, whichever way the line was sold: a qty of 2 without a qty_milli
  // gives 2000, while a qty_milli of 1250 is taken as it is.
  l.amount_milli = q.getColumn(9).getInt64();
  l.unit_price_minor = stored_money(q.getColumn(10));
  l.line_total_minor = stored_money(q.getColumn(11));
  l.measure = db::optional_text(q.getColumn(12));
  l.price_basis = db::optional_int64(q.getColumn(13));
  l.course = db::optional_int64(q.getColumn(14));
  l.seat = db::optional_int64(q.getColumn(15));
  l.note = db::optional_text(q.getColumn(16));
  l.daypart = db::optional_text(q.getColumn(17));
  l.to_go = q.getColumn(18).getInt64() != 0;
  l.source = db::optional_text(q.getColumn(19));
  l.prep_area = db::optional_text(q.getColumn(20));
  l.stock_components = db::optional_text(q.getColumn(21));
  l.vat_bp = db::optional_int64(q.getColumn(22));
  l.vat_bp_natural = db::optional_int64(q.getColumn(23));
  l.vat_removed_minor = q.getColumn(24).getInt64();
  l.created_at = q.getColumn(25).getString();
  l.stored_seq = q.getColumn(26).getInt64();
  l.modifier_delta_minor = q.getColumn(27).getInt64();
  l.returned_milli = q.getColumn(28).getInt64();
  // Only the select with discounts has a thirtieth column; without it the field keeps its default,
  // so callers that need discounts must ask for them.
  if (q.getColumnCount() > 29) l.discounts_minor = q.getColumn(29).getInt64();
  return l;
}

}  // namespace

// Finds the line in any status, and gives an empty optional when the id is unknown. Both statement
// texts are built once and live as long as the program.
db::Result<std::optional<OrderLine>> order_line(SQLite::Database& conn,
                                                std::string_view order_item_id,
                                                WithDiscounts discounts) {
  static const std::string plain = kOrderLineSelect + " FROM order_items oi WHERE oi.id = ?1";
  static const std::string discounted = kOrderLineSelect + ", " + queries::LINE_DISCOUNTS_SQL +
                                        " FROM order_items oi WHERE oi.id = ?1";
  return db::guard([&]() -> std::optional<OrderLine> {
    db::KeptStatement kept(conn, discounts == WithDiscounts::yes ? discounted.c_str() : plain.c_str());
    auto& q = *kept;
    q.bind(1, std::string(order_item_id));
    if (!q.executeStep()) return std::nullopt;
    return line_row(q);
  });
}

// Returns the lines of every status, oldest first; an unknown order gives an empty list, the same
// as an order without lines.
db::Result<std::vector<OrderLine>> order_lines(SQLite::Database& conn, std::string_view order_id,
                                               WithDiscounts discounts) {
  // Put in order here rather than by the statement: an ORDER BY the order's index cannot serve
  // sets up a sorter, with a block of its own, on every read of a handful of lines.
  static const std::string plain =
      kOrderLineSelect + " FROM order_items oi WHERE oi.order_id = ?1";
  static const std::string discounted = kOrderLineSelect + ", " + queries::LINE_DISCOUNTS_SQL +
                                        " FROM order_items oi WHERE oi.order_id = ?1";
  return db::guard([&] {
    db::KeptStatement kept(conn, discounts == WithDiscounts::yes ? discounted.c_str() : plain.c_str());
    auto& q = *kept;
    q.bind(1, std::string(order_id));
    std::vector<OrderLine> lines;
    while (q.executeStep()) lines.push_back(line_row(q));
    // Lines created at the same moment are ordered by id, so repeated reads give the same
    // sequence.
    std::ranges::sort(lines, [](const OrderLine& a, const OrderLine& b) {
      return std::tie(a.created_at, a.id) < std::tie(b.created_at, b.id);
    });
    return lines;
  });
}

// For a line the caller counts on being there: its absence comes back as a database error, not as
// the NotFound rejection that require_order gives.
db::Result<OrderLine> stored_line(SQLite::Database& conn, std::string_view order_item_id) {
  auto line = TRY(order_line(conn, order_item_id));
  if (!line)
    return std::unexpected(db::Error::other(fmt::format("order line {} not found", order_item_id)));
  return std::move(*line);
}

// Accepts an order in any status; commands that need it open must check that as well.
Result<OrderHeader> require_order(SQLite::Database& conn, std::string_view order_id) {
  auto header = TRY(order_header(conn, order_id));
  if (!header)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", order_id)));
  return std::move(*header);
}

// Tells an unknown order (NotFound) from one that is no longer open (IllegalState, naming its
// status). It reads through the shared header, so asking again within a command need not cost a
// query.
Result<void> require_open_order(SQLite::Database& conn, std::string_view order_id) {
  const SharedHeader header = TRY(shared_order_header(conn, order_id));
  if (!*header)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", order_id)));
  if ((*header)->status != "open")
    return std::unexpected(reject(RejectionCode::IllegalState,
                                  fmt::format("order {} is {}", order_id, (*header)->status)));
  return {};
}

// The statement must take the order id as ?1 and yield a row for any id, as SELECT EXISTS does; a
// first column other than 0 means split. The refused text becomes the start of the message.
Result<void> refuse_split(SQLite::Database& conn, const char* split_sql,
                          std::string_view order_id, std::string_view refused) {
  const bool split = TRY(db::guard([&] {
    db::KeptStatement q_kept(conn, split_sql);
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
  if (!split) return {};
  return std::unexpected(reject(RejectionCode::IllegalState,
                                fmt::format("{} \u2014 undo the split first", refused)));
}

// Unknown orders and orders that are not open pass without complaint, so this does not replace
// require_open_order.
Result<void> refuse_while_split_into_checks(SQLite::Database& conn, std::string_view order_id) {
  // Read with the header, which every command that asks has read or is about to.
  const SharedHeader header = TRY(shared_order_header(conn, order_id));
  if (!*header || (*header)->status != "open" || !(*header)->split_into_checks) return {};
  return std::unexpected(reject(RejectionCode::IllegalState,
                                "an order split into checks cannot be changed \u2014 undo the split first"));
}

// EXISTS yields a row whatever it finds, so an unknown order or one without a parent answers
// false. What counts is the parent's status, not the order's own.
Result<bool> part_of_split_bill(SQLite::Database& conn, std::string_view order_id) {
  return TRY(db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT EXISTS(SELECT 1 FROM orders o JOIN orders p ON p.id = "
                           "o.parent_order_id WHERE o.id = ?1 AND p.status = 'split')");
    auto& q = *kept;
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
}

// An archived customer is still returned, with the flag set for the caller to judge; an erased one
// is refused.
Result<CustomerRow> require_customer(SQLite::Database& conn, std::string_view customer_id) {
  // Carries the erased mark out of the guarded read, so that the refusal can be made outside it
  // and CustomerRow need not hold it.
  struct Found {
    CustomerRow row;
    bool erased = false;
  };
  auto found = TRY(db::guard([&]() -> std::optional<Found> {
    SQLite::Statement q(conn,
                        "SELECT kind, display_name, legal_name, legal_name_intl, id_number, "
                        "vat_treatment, archived, group_id, erased_at\n"
                        "         FROM customers WHERE id = ?1");
    q.bind(1, std::string(customer_id));
    if (!q.executeStep()) return std::nullopt;
    Found f;
    f.row.kind = q.getColumn(0).getString();
    f.row.display_name = q.getColumn(1).getString();
    f.row.legal_name = db::optional_text(q.getColumn(2));
    f.row.legal_name_intl = db::optional_text(q.getColumn(3));
    f.row.id_number = db::optional_text(q.getColumn(4));
    f.row.vat_treatment = q.getColumn(5).getString();
    f.row.archived = q.getColumn(6).getInt64() != 0;
    f.row.group_id = db::optional_text(q.getColumn(7));
    f.erased = !q.getColumn(8).isNull();
    return f;
  }));
  if (!found)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("customer {} not found", customer_id)));
  if (found->erased) return std::unexpected(invariant("this guest's details were erased"));
  return std::move(found->row);
}

// Checks only that the reservation exists; whether its status suits the command is left to the
// caller.
Result<ReservationRow> require_reservation(SQLite::Database& conn,
                                           std::string_view reservation_id) {
  auto row = TRY(db::guard([&]() -> std::optional<ReservationRow> {
    SQLite::Statement q(conn, "SELECT status FROM reservations WHERE id = ?1");
    q.bind(1, std::string(reservation_id));
    if (!q.executeStep()) return std::nullopt;
    return ReservationRow{q.getColumn(0).getString()};
  }));
  if (!row)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("reservation {} not found", reservation_id)));
  return std::move(*row);
}

namespace {
// Adds amounts that may themselves have failed: the first failure in list order is returned as it
// is, and a sum that overflows becomes an invariant error. Amounts of 1200, 350 and -50 give 1500,
// and an empty list gives 0.
template <class Range>
Result<std::int64_t> sum_results(const Range& amounts) {
  std::int64_t sum = 0;
  for (const Result<std::int64_t>& amount : amounts) {
    if (!amount) return std::unexpected(amount.error());
    auto next = util::money::checked_add(sum, *amount);
    if (!next) return std::unexpected(invariant(kOrderTooLarge));
    sum = *next;
  }
  return sum;
}
}  // namespace

Result<std::int64_t> checked_sum(std::span<const Result<std::int64_t>> amounts) {
  return sum_results(amounts);
}

Result<std::int64_t> checked_sum(std::initializer_list<Result<std::int64_t>> amounts) {
  return sum_results(amounts);
}

Result<std::int64_t> checked_sum(std::span<const std::int64_t> amounts) {
  auto sum = util::money::checked_sum(amounts);
  if (!sum) return std::unexpected(invariant(kOrderTooLarge));
  return *sum;
}

// A refund gives back what was asked of it: its amount less its own cash rounding.
std::string tenders_paid_sql(std::string_view where) {
  // The condition is pasted in as it stands, so it must be fixed SQL over the alias t with its
  // values bound as parameters. A tender of 5000 net with a refund of 1203, of which 3 is
  // rounding, counts as 3800. The inner COALESCE matters for tenders without refunds: their
  // difference would otherwise be NULL and SUM would skip them.
  return "SELECT COALESCE(SUM(" + queries::tender_net_sql("t") + " - COALESCE(("
         "SELECT SUM(r.amount_minor - r.rounding_minor) FROM refunds r WHERE "
         "r.original_tender_id = t.id), 0)), 0) FROM tenders t WHERE " +
         std::string(where);
}

// An aggregate without GROUP BY always yields one row, so an order with no tenders, or an unknown
// one, has paid 0.
db::Result<std::int64_t> order_paid(SQLite::Database& conn, std::string_view order_id) {
  static const std::string sql = tenders_paid_sql("t.order_id = ?1");
  return db::guard([&] {
    db::KeptStatement q_kept(conn, sql.c_str());
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

// An unknown order counts as to go, as does every order type other than dine_in.
Result<bool> order_is_to_go(SQLite::Database& conn, std::string_view order_id) {
  const SharedHeader header = TRY(shared_order_header(conn, order_id));
  return !*header || (*header)->order_type != "dine_in";
}

// With costing off the list is empty and the stock is not read, so an empty list does not mean
// that the lines cost nothing.
Result<std::vector<records::LineCost>> costs_at_close(SQLite::Database& conn,
                                                      std::string_view order_id) {
  // Only the JSON value true switches costing on: "1" or a quoted "true" do not.
  if (!TRY(config::read(conn, config::row::costing_enabled)))
    return std::vector<records::LineCost>{};
  return TRY(stock::line_costs(conn, std::string(order_id)));
}

}  // namespace corvanto::engine::orders
